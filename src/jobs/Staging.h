#pragma once
// A private folder beside a destination, for a program that writes several files at once (a split's
// parts). The program writes into it, on the destination's own file system; only a run that ended
// well moves its files into place, each with one rename, and then takes away the files the user
// agreed to lose. Until then nothing in the destination's folder changes, and a run that fails or
// is cancelled leaves that folder exactly as it was.
//
// The last step (commit) is safe against a crash at any instant and against other programs that
// write in the same folder meanwhile: it is planned whole, each file with its identity (device,
// inode, kind, birth time, size, modification time), and written to a journal in the staging
// folder, on disk, before its first rename. A step acts on an entry only while it is still the one
// the plan names, and never on a folder; an entry that changed undoes the whole step. A start after
// a crash finishes a journal it finds (StagingRecovery), so that the folder is either as it was
// before the split or as a successful split leaves it; a staging folder without a journal has moved
// nothing and just goes. Entries are compared by files::sameEntry: a file rewritten in place,
// appended to, truncated or touched is not the one recorded, and a drive plugged in again under
// another device number is the same drive. The job that uses one lists it in its folder notes
// (ProcessGuard.h), and a note in the user's cache folder names it too while it exists, so that the
// next start finds it even when the temporary folder was emptied meanwhile. Notes and recovery live
// here; nothing here knows a window, so a commit may run on a worker thread.
#include "platform/Files.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace jobs {

// A file of the destination's folder that the user agreed to lose (replaced by a part, or taken
// away), as it was when the user was asked: the last step takes it only while it is still that
// entry with the same contents (files::sameEntry), never another file that took its name meanwhile
// nor the same file changed since.
struct Earlier {
    QString path;
    files::Identity id;
};
using EarlierFiles = QList<Earlier>;
// The files at `paths` as they are now (a path with nothing at it is left out).
EarlierFiles identify(const QStringList& paths);

class Staging {
public:
    // Makes a new folder ".vistrelle_split_XXXXXX" (mode 0700) in `folder`, once its note names it;
    // valid() tells whether it could, error() why not. A note that cannot be written (the cache
    // folder full, or a file) makes no folder: nothing changes in `folder`.
    explicit Staging(const QString& folder);
    ~Staging();   // remove()
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bool valid() const { return !path_.isEmpty(); }
    // The system's reason ("No space left on device"); where the note could not be written, what
    // could not be noted where, with the system's reason.
    QString error() const { return error_; }
    QString path() const { return path_; }       // the staging folder
    QString folder() const { return folder_; }   // the folder it stands in

    // Moves the files `staged` (paths in the staging folder), each written to disk first, into the
    // folder under their own names, then takes away those of `earlier` (files of the folder) that
    // no part replaced. A part's name may be taken only by one of `earlier`, still the same entry;
    // a folder is never replaced nor taken away. An entry that is not what the plan says (a file
    // written at a part's name after the question, an earlier file replaced by another) undoes the
    // step: the folder is as it was before. All or nothing: a step that fails undoes the steps
    // before it, and leaves no journal that a later clean-up could finish. What is replaced or
    // taken away waits in the staging folder until the end, and goes with it. "" when done, else
    // what failed (the system's reason) and that the folder is as it was, naming a file of the
    // folder only where the step acted on it. Only a file of the user's that could not be put back
    // keeps the staging folder (".vistrelle_kept_XXXXXX"): the message then says where, and what it
    // holds with the sizes, and so does a note that the next start tells; otherwise the parts go
    // with it.
    QString commit(const QStringList& staged, const EarlierFiles& earlier);

    // Removes the staging folder with what it holds, never following a link; harmless twice.
    void remove();

private:
    QString folder_, path_, error_, note_;
    bool keep_ = false;   // a file of the user's could not be put back: the folder stays for it
};
using StagingPtr = QSharedPointer<Staging>;

// Whether a file name is one a staging folder takes.
bool isStagingName(const QString& fileName);

// The messages of the three splits hold to one rule: a file of the destination's folder is named
// only where the split acted on it. Its own files (the parts in the staging folder, the record of
// its last step) bear the names of the user's files they are to replace, so a fault in them is told
// by the system's reason alone, and the message says what became of the folder. Sentences follow
// one another one space apart, each with its full stop.

// `said` as sentences: each trimmed, given a full stop where it ends without one, one space apart;
// empty ones left out.
QString sentences(const QStringList& said);
// That the split's own files could not be written, with the system's `reasons` (one or more).
QString ownFilesUnwritten(const QStringList& reasons);
// A failed split's message: that it failed and `why`; with `unchangedFolder`, that this folder,
// where its parts were to go, is as it was (a failed last step's own words say what became of the
// folder instead).
QString failedSplit(const QString& why, const QString& unchangedFolder = QString());

// The notes of staging folders: one a folder, naming it, its owner (this process) and the identity
// of the folder it stands in, on disk, in a folder of the user's that lasts where the temporary
// folder may not (the system empties that at boot, after a power cut): "vistrelle-splits" in the
// user's cache folder, mode 0700. It also holds what a recovery has to tell the user.
QString stagingNotesFolder();
// Writes the note of a staging folder (made right after, or already there); its path, "" when none
// could be written, with *err (when given) the errno.
QString noteStagingFolder(const QString& staging, int* err = nullptr);
// Removes a note; harmless for "".
void dropStagingNote(const QString& note);

// The start-up's recovery of staging folders whose program is gone, one at a time: while one lives
// it holds a lock on the notes folder (`notesDir`, default stagingNotesFolder()), so that two
// starts (or a start and a test) never work on one folder at once. For each folder (only a real
// folder of this user's with a staging folder's name; nothing else is touched): a journal in it is
// finished, forwards, or backwards where it was being undone or a step can no longer be made
// (an entry changed); then the folder goes. Where a file of the user's cannot be put back, or the
// journal cannot be used, the folder stays, renamed ".vistrelle_kept_XXXXXX", and the user is told
// where (tellStagingNews). A folder whose destination folder is not there (a drive not mounted)
// waits for a later start.
class StagingRecovery {
public:
    explicit StagingRecovery(const QString& notesDir = QString());
    ~StagingRecovery();
    StagingRecovery(const StagingRecovery&) = delete;
    StagingRecovery& operator=(const StagingRecovery&) = delete;

    // A staging folder that a job folder of a gone program lists. False when it stays for a later
    // start.
    bool clear(const QString& staging);
    // The staging folders that the notes of gone owners name; their notes go once they are done.
    void clearNoted();

private:
    QString notes_;
    int lock_ = -1;
};

// Hands each thing a recovery has to tell the user (files kept aside and where, a journal it
// refused, a split it could not finish or that waits for its folder) to `tell`, oldest first; one
// that `tell` took (true) is not told again.
void tellStagingNews(const std::function<bool(const QString& text)>& tell, const QString& notesDir = QString());

// What a start does with one staging folder, outside a StagingRecovery (as clear()). True when the
// folder is gone.
bool clearStagingFolder(const QString& path);

// For tests: called at each point of a commit or recovery where a crash may come (0: before the
// journal is written; then before each rename, counting on through an undo; last, after the
// renames, before the journal says they are done) with the point's number. A non-zero errno makes
// that rename fail as if the system had refused it. A test's helper process may end itself there.
// `flush`, when given, is called before each flush to disk a commit makes (a part, the journal,
// a folder) with the path flushed; a non-zero errno makes that flush fail.
void setStagingHook(const std::function<int(int point)>& hook, const std::function<int(const QString& path)>& flush = {});
// For tests: called while a Staging is made, with 0 before its note is written, 1 once the note
// names the folder, 2 once the folder is made. A test's helper process may end itself there.
void setStagingMakeHook(const std::function<void(int step)>& hook);

} // namespace jobs
