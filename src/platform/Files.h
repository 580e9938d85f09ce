#pragma once
// Files and folders: making folders with the system's own reason when it refuses (and the text that
// names both), what an entry is (its identity), and the renames and flushes to disk the jobs build on.
#include <QString>

#include <functional>
#include <limits>
#include <sys/stat.h>

namespace files {

// The system's text for an errno value ("Permission denied").
QString systemReason(int errnum);
// Makes the folder (with `withParents`, also the missing folders above it); false with the
// system's reason, also when the name is taken already.
bool makeFolder(const QString& path, QString* reason, bool withParents = true);
// A path and its reason as a message shows them: the path on one line, the reason on the next.
QString pathAndReason(const QString& path, const QString& reason);

// lstat: 0 with *st filled (a link is looked at, never followed), else the errno.
int lstatOf(const QString& path, struct stat* st);
// Gives `from` the name `to`, replacing what has that name; 0 or the errno.
int renameReplacing(const QString& from, const QString& to);
// Makes a new folder named `prefix` and six random characters in `inFolder`, with mode 0700
// (mkdtemp): its path, or "" with *err the errno.
QString makeTemporaryFolder(const QString& inFolder, const QString& prefix, int* err);
// Gives `from` the name `to` unless `to` exists: an existing file is never replaced.
// 0 on success, else the errno (EEXIST when `to` is taken). Where the file system has no rename
// that refuses to replace (network file systems), a hard link takes the name `to`, then `from` is
// moved with a plain rename to a name of its own beside `to` (".vistrelle_moving_XXXXXX"), where
// it is removed only while it is the entry linked at `to` (sameEntry): a file another program saved
// at `from` in between goes back to that name. A folder (which takes no hard link) is renamed
// plainly there, while `to` is free.
int renameNoReplace(const QString& from, const QString& to);
// Makes a folder's entries (a new or renamed file) durable; 0 or the errno. A folder that this
// user may write but not read (mode 0300) cannot be opened to be flushed: its opening refused
// (EACCES, EPERM) gives 0, its entries reaching the disk with the file system's own next commit
// (the files in it are flushed each on its own). The flush itself is never passed over: any errno
// it gives, EACCES and EPERM included, is returned.
int syncFolder(const QString& folder);
// Makes the folder `path` with `mode` where it is missing, and the missing folders above it (with
// the same mode), each new one's entry on disk (its parent flushed) before the next is made: a
// note written in it then outlasts a power cut. 0 when it is a folder now, else the errno.
int makeFolderDurably(const QString& path, unsigned mode);
// What an entry of a folder is, whatever name it has now: its device, inode and kind (lstat: a link
// is itself), when it was made, and for a file or a link what it holds as far as the system tells:
// its size and its last modification. Folders carry neither (their contents change while a split
// works in them).
struct Identity {
    static constexpr qint64 kUnknownTime = std::numeric_limits<qint64>::min();
    quint64 device = 0, inode = 0;
    unsigned kind = 0;                 // the S_IFMT bits; 0: nothing there
    qint64 born = 0;                   // birth time in nanoseconds; 0 where the file system does not keep it
    qint64 size = -1;                  // a file's or a link's size in bytes; -1 for a folder, or where not known
    qint64 modified = kUnknownTime;    // a file's or a link's modification time in nanoseconds; kUnknownTime likewise
    bool exists() const { return kind != 0; }
    bool isFolder() const { return kind == S_IFDIR; }
};
Identity identityOf(const QString& path);
// Whether `now` is the entry `recorded` names, with what it held then: the one comparison of
// identities. The inode, the kind and the birth time name the entry (a file made anew at the name
// is another, even where the file system gave it the old inode: its birth time, or where there is
// none its size or time, tell them apart); for a file or a link the size and the modification time
// to the nanosecond tell that its contents cannot have changed (rewritten in place, appended to,
// truncated or touched, it is not the one recorded). A rename keeps all of them. A side that does
// not know one of them (an older record, a file system without birth times) makes no difference.
// The device number is not compared: a drive plugged in again (a USB drive, btrfs or a network
// file system mounted again) comes back under another one. For entries found by their path in a
// folder already known to be the recorded one; it never tells two drives apart.
bool sameEntry(const Identity& recorded, const Identity& now);

// For tests: a number added to every device number identityOf reads (the drive plugged in again
// under another number), and a switch that makes renameNoReplace take its fallback, as on a file
// system without a rename that refuses to replace; `between`, when given, is called in the
// fallback after the link is made (step 1) and after `from` was moved to its own name (step 2).
void setDeviceOffsetForTests(quint64 offset);
void setNoReplaceFallbackForTests(bool on, const std::function<void(int step, const QString& from, const QString& to)>& between = {});

// Makes a file's data durable (fsync), never following a link; 0 or the errno.
int syncFile(const QString& path);
// Whether `path` is a real folder (not a link) of this user's; *mode gets its permission bits.
bool isOwnFolder(const QString& path, unsigned* mode = nullptr);
// Whether new files can be made in the folder: a file is made in it and removed at once. False
// with the errno (a folder without write and search rights gives the rights' errno first).
bool folderTakesNewFiles(const QString& folder, int* err = nullptr);

} // namespace files
