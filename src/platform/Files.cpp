#include "platform/Files.h"

#include <QFile>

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

Identity identityOf(const QString& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return {};
    const qint64 born = (st.stx_mask & STATX_BTIME) ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec : 0;
    return {makedev(st.stx_dev_major, st.stx_dev_minor), quint64(st.stx_ino), unsigned(st.stx_mode & S_IFMT), born};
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

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the no-replace rename: a hard link refuses an existing name just the same.
    if (::link(f.constData(), t.constData()) != 0) return errno;
    ::unlink(f.constData());
    return 0;
}

namespace {
// Opens `path` with `flags` and flushes it to disk; 0 or the errno.
int syncOpened(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}
} // namespace

int syncFolder(const QString& folder) { return syncOpened(folder, O_DIRECTORY); }

int syncFile(const QString& path) { return syncOpened(path, O_NOFOLLOW); }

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
