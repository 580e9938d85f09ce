#include "platform/Files.h"

#include <QFile>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace files {

QString systemReason(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

bool makeFolder(const QString& path, QString* reason, bool withParents)
{
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    bool made = withParents ? std::filesystem::create_directories(p, ec) : std::filesystem::create_directory(p, ec);
    if (!ec && withParents) made = std::filesystem::is_directory(p, ec);
    if (!ec && made) return true;
    if (!ec) ec = std::make_error_code(withParents ? std::errc::not_a_directory : std::errc::file_exists);
    if (reason) *reason = QString::fromLocal8Bit(ec.message().c_str());
    return false;
}

QString pathAndReason(const QString& path, const QString& reason) { return path + QLatin1Char('\n') + reason; }

int lstatOf(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0 ? 0 : errno;
}

namespace {
std::atomic<quint64> deviceOffset{0};
std::atomic<bool> noReplaceFallback{false};
std::function<void(int, const QString&, const QString&)>& fallbackBetween()
{
    static std::function<void(int, const QString&, const QString&)> between;
    return between;
}
} // namespace

Identity identityOf(const QString& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return {};
    auto nanoseconds = [](const struct statx_timestamp& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    Identity id;
    id.device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor)) + deviceOffset.load();
    id.inode = quint64(st.stx_ino);
    id.kind = unsigned(st.stx_mode & S_IFMT);
    if (st.stx_mask & STATX_BTIME) id.born = nanoseconds(st.stx_btime);
    if (id.isFolder()) return id;   // its contents change while it is worked in
    if (st.stx_mask & STATX_SIZE) id.size = qint64(st.stx_size);
    if (st.stx_mask & STATX_MTIME) id.modified = nanoseconds(st.stx_mtime);
    return id;
}

bool sameEntry(const Identity& recorded, const Identity& now)
{
    // A value that one side does not know is no difference.
    auto agree = [](qint64 a, qint64 b, qint64 unknown) { return a == unknown || b == unknown || a == b; };
    return recorded.exists() && recorded.inode == now.inode && recorded.kind == now.kind && agree(recorded.born, now.born, 0)
           && (recorded.isFolder()
               || (agree(recorded.size, now.size, -1) && agree(recorded.modified, now.modified, Identity::kUnknownTime)));
}

void setDeviceOffsetForTests(quint64 offset) { deviceOffset = offset; }

void setNoReplaceFallbackForTests(bool on, const std::function<void(int, const QString&, const QString&)>& between)
{
    fallbackBetween() = between;
    noReplaceFallback = on;
}

int renameReplacing(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

QString makeTemporaryFolder(const QString& inFolder, const QString& prefix, int* err)
{
    QByteArray pattern = QFile::encodeName(inFolder + QLatin1Char('/') + prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (err) *err = errno;
        return {};
    }
    return QFile::decodeName(pattern);
}

namespace {
// Whether two names in one file system are of one entry now (links are not followed).
bool oneEntry(const QByteArray& a, const QByteArray& b)
{
    return sameEntry(identityOf(QFile::decodeName(a)), identityOf(QFile::decodeName(b)));
}

// renameNoReplace where the file system has no rename that refuses to replace. A hard link refuses
// an existing name just the same; then `from` has to go, but another program may have saved a file
// at that name since the link: `from` is moved (a plain rename, one step) to a name of our own
// beside `to`, and removed there only while the entry it holds is the one linked at `to` (it stays
// there, nothing is lost). Anything else goes back to `from`.
int renameByLink(const QByteArray& f, const QByteArray& t, const QString& from, const QString& to)
{
    if (::link(f.constData(), t.constData()) != 0) {
        const int err = errno;
        // A folder has no second name: a plain rename, while `to` is free (it would replace at
        // most an empty folder made there in between, never a file).
        struct stat st {};
        if (err != EPERM || ::lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return err;
        if (::lstat(t.constData(), &st) == 0) return EEXIST;
        return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
    }
    if (fallbackBetween()) fallbackBetween()(1, from, to);
    const qsizetype slash = t.lastIndexOf('/');
    QByteArray own = (slash >= 0 ? t.left(slash + 1) : QByteArray()) + ".vistrelle_moving_XXXXXX";
    const int fd = ::mkostemp(own.data(), O_CLOEXEC);
    if (fd < 0) {
        // No name of our own: the one entry that may still go is the one at `to` as well.
        if (oneEntry(f, t)) ::unlink(f.constData());
        return 0;
    }
    ::close(fd);
    if (::rename(f.constData(), own.constData()) != 0) {
        // `from` is gone already, or is a folder now: not ours either way.
        ::unlink(own.constData());
        return 0;
    }
    if (fallbackBetween()) fallbackBetween()(2, from, to);
    if (oneEntry(own, t)) {
        ::unlink(own.constData());
        return 0;
    }
    // Another program's file: back to its name, unless a newer one took it meanwhile (then it
    // stays where it is, never removed).
    if (::link(own.constData(), f.constData()) == 0) ::unlink(own.constData());
    return 0;
}
} // namespace

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (!noReplaceFallback) {
        if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    }
    return renameByLink(f, t, from, to);
}

namespace {
// Opens `path` with `flags` and flushes it to disk; 0 or the errno. With `unopenableIsDone`, an
// opening refused for want of rights (EACCES, EPERM) gives 0: there is nothing to flush. Whatever
// the flush itself gives is returned.
int syncOpened(const QString& path, int flags, bool unopenableIsDone)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return unopenableIsDone && (errno == EACCES || errno == EPERM) ? 0 : errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}
} // namespace

// A folder with write and search rights but no read (0300) cannot be opened, so there is nothing
// of it to flush here; a flush that fails is told, EACCES and EPERM too.
int syncFolder(const QString& folder) { return syncOpened(folder, O_DIRECTORY, true); }

int syncFile(const QString& path) { return syncOpened(path, O_NOFOLLOW, false); }

int makeFolderDurably(const QString& path, unsigned mode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? path.left(slash) : QStringLiteral("/");
    if (slash < 0 || parent == path) return ENOENT;
    if (const int err = makeFolderDurably(parent, mode)) return err;
    if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && errno != EEXIST) return errno;
    return syncFolder(parent);
}

bool isOwnFolder(const QString& path, unsigned* mode)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if (mode) *mode = st.st_mode & 07777;
    return true;
}

bool folderTakesNewFiles(const QString& folder, int* err)
{
    auto refused = [err](int e) {
        if (err) *err = e;
        return false;
    };
    const QByteArray native = QFile::encodeName(folder);
    if (::access(native.constData(), W_OK | X_OK) != 0) return refused(errno);
    // The rights do not tell everything (the super-user passes them all, and read-only, network and
    // special file systems have their own say): a file made and removed at once does.
    QByteArray name = native + "/.vistrelle_write_XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return refused(errno);
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

} // namespace files
