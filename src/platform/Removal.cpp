/*
 * Checks whether entries can be removed without changing anything, and removes them. blocker looks
 * at the folder holding an entry (its immutable and append-only marks, write and search rights,
 * sticky bit) and then at the entry's own marks. firstBlocked walks a tree asking blocker of each
 * entry. removeTree deletes deepest entries first through removeEntry. removeTree stops at the
 * first failure and leaves already removed entries gone, so asking firstBlocked first is what lets
 * a caller refuse before anything goes.
 */
#include "platform/Removal.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace removal {
namespace {

// Converts to the file system's byte encoding for the POSIX calls below.
QByteArray local(const QString& path) { return QFile::encodeName(path); }

// The immutable and append-only marks of a file or folder; 0 when they cannot be read (a link, a
// device, a file we may not open, a file system without them).
int attributeFlags(const QString& path, const struct stat& st)
{
    // Only regular files and folders are opened for the ioctl; any other kind reports no marks.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
    // O_NOFOLLOW makes a link fail to open and so report no marks. O_NONBLOCK keeps the open from
    // waiting.
    const int fd = ::open(local(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    int flags = 0;
    // A file system without these marks fails the ioctl, which counts as no marks.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    ::close(fd);
    return flags;
}

QString parentOf(const QString& path) { return QFileInfo(path).absolutePath(); }

} // namespace

QString blocker(const QString& path)
{
    struct stat st {};
    // lstat, so a link is judged as itself and not as its target.
    if (::lstat(local(path).constData(), &st) != 0) return QString();   // nothing left to remove
    const QString parent = parentOf(path);
    struct stat pst {};
    if (::lstat(local(parent).constData(), &pst) != 0) return files::systemReason(errno);

    const int parentFlags = attributeFlags(parent, pst);
    if (parentFlags & FS_IMMUTABLE_FL) return QStringLiteral("The folder holding it is marked immutable.");
    if (parentFlags & FS_APPEND_FL) return QStringLiteral("The folder holding it is marked append-only.");
    // Removing a name needs write and search rights on the folder that holds it.
    if (::access(local(parent).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("The folder holding it cannot be changed: ") + files::systemReason(errno);
    // In a sticky folder only the owner of the entry or of the folder may remove it.
    const uid_t me = ::geteuid();
    // Root passes the sticky check. For example, uid 1000 cannot remove a file of uid 1001 from a
    // sticky folder owned by uid 0.
    if ((pst.st_mode & S_ISVTX) && me != 0 && me != st.st_uid && me != pst.st_uid)
        return QStringLiteral("The folder holding it is sticky, and neither it nor the file belongs to you.");

    // The entry's own marks come last, so a reason about the folder wins when both apply.
    const int flags = attributeFlags(path, st);
    if (flags & FS_IMMUTABLE_FL) return QStringLiteral("It is marked immutable.");
    if (flags & FS_APPEND_FL) return QStringLiteral("It is marked append-only.");
    return QString();
}

// Breadth-first, with pending as a queue: the folder itself, then its entries in name order, then
// what they hold. reason is left untouched when "" is returned.
QString firstBlocked(const QString& folder, QString* reason)
{
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString path = pending.takeFirst();
        const QString why = blocker(path);
        if (!why.isEmpty()) {
            if (reason) *reason = why;
            return path;
        }
        const QFileInfo fi(path);
        // Files and links end here; a link to a folder is judged only as a link.
        if (fi.isSymLink() || !fi.isDir()) continue;
        // A folder whose list cannot be read hides what it holds: that alone keeps it.
        if (::access(local(path).constData(), R_OK | X_OK) != 0) {
            if (reason) *reason = QStringLiteral("Its contents cannot be read: ") + files::systemReason(errno);
            return path;
        }
        // Hidden and System bring in dot files and special entries. NoDotAndDotDot keeps the walk
        // from revisiting the folder or climbing to its parent.
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& e : entries) pending << e.absoluteFilePath();
    }
    return QString();
}

// A missing entry counts as removed, so removing the same path twice succeeds.
bool removeEntry(const QString& path, QString* reason)
{
    struct stat st {};
    const QByteArray p = local(path);
    if (::lstat(p.constData(), &st) != 0) {
        if (errno == ENOENT) return true;   // gone already
        if (reason) *reason = files::systemReason(errno);
        return false;
    }
    // The lstat mode picks the call, so a link to a folder is unlinked; rmdir refuses a folder
    // that still holds entries.
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(p.constData()) : ::unlink(p.constData());
    if (rc == 0) return true;
    if (reason) *reason = files::systemReason(errno);
    return false;
}

// Depth-first: each child subtree in name order, then the folder itself. On failure, failedPath is
// set by the innermost call and is not overwritten on the way out.
bool removeTree(const QString& folder, QStringList* removed, QString* failedPath, QString* reason)
{
    const QFileInfo top(folder);
    // A link to a folder is not entered; removeEntry unlinks it.
    if (!top.isSymLink() && top.isDir()) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& e : entries) {
            const QString path = e.absoluteFilePath();
            if (!removeTree(path, removed, failedPath, reason)) return false;
        }
    }
    if (!removeEntry(folder, reason)) {
        if (failedPath) *failedPath = folder;
        return false;
    }
    // removed grows in the order entries went: deepest first, the top folder last.
    if (removed) removed->append(folder);
    return true;
}

} // namespace removal
