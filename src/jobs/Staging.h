#pragma once
// A private folder beside a destination, for a program that writes several files at once (a
// split's parts). The program writes into it, on the destination's own file system; only a run
// that ended well moves its files into place, each with one rename, and then takes away the files
// the user agreed to lose. Until then nothing in the destination's folder changes, and a run that
// fails or is cancelled leaves that folder exactly as it was.
//
// The last step (commit) is safe against a crash at any instant: it is planned whole and written to
// a journal in the staging folder, on disk, before its first rename. A start after a crash finishes
// a journal it finds (clearStagingFolder), so that the folder is either as it was before the split
// or as a successful split leaves it; a staging folder without a journal has moved nothing and just
// goes. The job that uses one lists it in its folder notes, and a note in the user's cache folder
// names it too while it exists (ProcessGuard.h), so that the next start finds it even when the
// temporary folder was emptied meanwhile.
#include "platform/Files.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace jobs {

// A file of the destination's folder that the user agreed to lose (replaced by a part, or taken
// away), as it was when the user was asked: the last step takes it only while it is still that
// entry (same identity), never another file that took its name meanwhile.
struct Earlier {
    QString path;
    files::Identity id;
};
using EarlierFiles = QList<Earlier>;
// The files at `paths` as they are now (a path with nothing at it is left out).
EarlierFiles identify(const QStringList& paths);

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

    // Moves the files `staged` (paths in the staging folder), each written to disk first, into the
    // folder under their own names, each replacing what has that name there, then takes away those
    // of `others` (paths in the folder) that no file replaced. A folder is never replaced nor taken
    // away: one at a part's name refuses the commit before anything moved. All or nothing: a step
    // that fails undoes the steps before it. What is replaced or taken away waits in the staging
    // folder until the end, and goes with it. "" when done, else what failed, naming the files in
    // the folder.
    QString commit(const QStringList& staged, const EarlierFiles& others);

    // Removes the staging folder with what it holds, never following a link; harmless twice.
    void remove();

private:
    QString folder_, path_, error_, note_;
    bool keep_ = false;   // a file of the user's could not be put back: the folder stays for it
};
using StagingPtr = QSharedPointer<Staging>;

// Whether a file name is one a staging folder takes.
bool isStagingName(const QString& fileName);
// What a start does with the staging folder `path` of a program that is gone (only a real folder of
// this user's with a staging folder's name; nothing else is touched): a journal in it is finished,
// forwards, or backwards where it was being undone or a step can no longer be made; then the folder
// goes. Where a file of the user's cannot be put back the folder stays, renamed
// ".vistrelle_kept_XXXXXX". True when the folder is gone.
bool clearStagingFolder(const QString& path);

// For tests: called at each point of a commit where a crash may come (0: before the journal is
// written; then before each rename, counting on through an undo; last, after the renames, before
// the journal goes) with the point's number. A non-zero errno makes that rename fail as if the
// system had refused it. A test's helper process may end itself there.
void setStagingHook(const std::function<int(int point)>& hook);

} // namespace jobs
