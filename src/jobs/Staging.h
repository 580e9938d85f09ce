#pragma once
// A private folder beside a destination, for a program that writes several files at once (a
// split's parts). The program writes into it, on the destination's own file system; only a run
// that ended well moves its files into place, each with one rename, and then takes away the files
// the user agreed to lose. Until then nothing in the destination's folder changes, and a run that
// fails or is cancelled leaves that folder exactly as it was.
//
// The job that uses one lists it in its folder notes, so that a start after a crash removes it
// (ProcessGuard.h).
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace jobs {

class Staging {
public:
    // Makes a new folder ".vistrelle_split_XXXXXX" (mode 0700) in `folder`; valid() tells whether
    // it could, error() why not.
    explicit Staging(const QString& folder);
    ~Staging();   // remove()
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bool valid() const { return !path_.isEmpty(); }
    QString error() const { return error_; }     // the system's reason
    QString path() const { return path_; }       // the staging folder
    QString folder() const { return folder_; }   // the folder it stands in

    // Moves the files `staged` (paths in the staging folder) into the folder under their own
    // names, each replacing what has that name there, then takes away those of `others` (paths
    // in the folder) that no file replaced. A folder is never replaced nor taken away. All or
    // nothing: a step that fails undoes the steps before it. "" when done, else what failed.
    QString commit(const QStringList& staged, const QStringList& others);

    // Removes the staging folder with what it holds, never following a link; harmless twice.
    void remove();

private:
    QString folder_, path_, error_;
    bool keep_ = false;   // a file of the user's could not be put back: the folder stays for it
};
using StagingPtr = QSharedPointer<Staging>;

// Whether a file name is one a staging folder takes.
bool isStagingName(const QString& fileName);
// Removes `path` with what it holds when it is a real folder (not a link) of this user with a
// staging folder's name; nothing else. True when it is gone.
bool removeStagingFolder(const QString& path);

} // namespace jobs
