#include "core/CatalogueLock.h"

#include "platform/Files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";
const QByteArray kNoWindow = "no-window\n";

// A lock that only a dead program's leftover can take from its holder: a running program's lock
// never ages into a stale one.
std::unique_ptr<QLockFile> makeLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

// A lock file, and the one beside it that guards the taking over of a stale one, are read to see
// whose they are: only while each is a plain file or absent, never a pipe that would keep a start
// waiting for a writer (nor a link to one).
bool lockIsReadable(const QString& path)
{
    for (const QString& p : {path, path + QStringLiteral(".rmlock")}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return false;
    }
    return true;
}

// A lock that the framework could not take over although its program has gone: a folder that
// takes no new files lets nobody remove the old lock file.
bool leftByAGoneProgram(const QLockFile& lock, const QString& path)
{
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app))   // unreadable: being written now, or long ago
        return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) > 10;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
    if (pid <= 0) return true;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    // A running process of another program has its number now.
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
    return !exe.isEmpty() && !app.isEmpty() && QFileInfo(exe).fileName() != QFileInfo(app).fileName();
}
// One request to the program listening at `name`: true when it answered that it brought its
// window forward. Every wait ends at the one deadline: a program that took the request answers
// when its event loop gets to it, however loaded the machine, so the answer is awaited on this
// connection until then rather than asked for again. Plain system calls, each wait a poll bounded
// by the deadline: it needs no event loop nor application object, so that a later start asks
// before it reaches the window system.
bool askOne(const QString& name, const QDeadlineTimer& deadline)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    sockaddr_un addr {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const struct Socket {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ~Socket() { if (fd >= 0) ::close(fd); }
    } sock;
    const int fd = sock.fd;
    if (fd < 0) return false;
    auto remainingMs = [&] { return int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000000)); };
    // Until the socket is ready for `events` (or hung up), or the deadline.
    auto ready = [&](short events) {
        for (;;) {
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, remainingMs());
            if (n > 0) return true;
            if (n == 0 || errno != EINTR || deadline.hasExpired()) return false;
        }
    };
    // A program starved of time whose queue of connections is full refuses with EAGAIN until it
    // takes them: asked again, a little later, until the deadline.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) return false;
        ::poll(nullptr, 0, std::min(remainingMs(), 20));
    }
    for (qsizetype sent = 0; sent < kRaise.size();) {
        if (!ready(POLLOUT)) return false;
        const ssize_t n = ::send(fd, kRaise.constData() + sent, size_t(kRaise.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) sent += n;
    }
    QByteArray reply;
    while (!reply.endsWith('\n') && reply.size() <= kNoWindow.size() && ready(POLLIN)) {
        char buf[16];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;   // closed, or refused
        if (n > 0) reply.append(buf, n);
    }
    return reply == kRaised;
}

// The few bytes of path a socket's address holds (108 with its end, and one more for the
// framework's abstract names), with room to spare.
constexpr int kAddressRoom = 100;
const char* const kSocketEnding = ".socket";
// More than any path the note holds (PATH_MAX and its end).
constexpr qint64 kNoteRoom = 4097;
} // namespace

// The name under which a socket's path is reached. A path too long for a socket's address is
// reached through the folder's short name /proc/self/fd/N, of a descriptor held open on the folder
// while the name is in use: the system follows it into the folder itself, so the socket lives
// where the lock does, in the user's private folder, whatever the length of its path.
class CatalogueLock::SocketPath {
public:
    explicit SocketPath(const QString& path)
    {
        if (path.isEmpty()) return;
        if (QFile::encodeName(path).size() < kAddressRoom) {
            name_ = path;
            return;
        }
        const QFileInfo info(path);
        folder_ = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return;
        const QString viaFolder = QStringLiteral("/proc/self/fd/%1/%2").arg(folder_).arg(info.fileName());
        struct stat st {};
        // Only where the system offers the short name, and it leads to the folder itself.
        if (QFile::encodeName(viaFolder).size() < kAddressRoom
            && ::stat(QFile::encodeName(QFileInfo(viaFolder).path()).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            name_ = viaFolder;
    }
    ~SocketPath()
    {
        if (folder_ >= 0) ::close(folder_);
    }
    SocketPath(const SocketPath&) = delete;
    SocketPath& operator=(const SocketPath&) = delete;
    // "" when the path cannot be reached under a name that fits.
    const QString& name() const { return name_; }

private:
    int folder_ = -1;
    QString name_;
};

CatalogueLock::CatalogueLock(const QString& dataFolder, QObject* parent) : QObject(parent), dataFolder_(dataFolder) {}

CatalogueLock::~CatalogueLock() { release(); }

QString CatalogueLock::lockFileName() { return QStringLiteral(".vistrelle.lock"); }

QString CatalogueLock::noteFileName() { return QStringLiteral(".vistrelle.socket-folder"); }

QString CatalogueLock::key(const QString& dataFolder)
{
    // The canonical path, also before the folder exists: its nearest existing folder made
    // canonical, and the missing names after it.
    QFileInfo info(QFileInfo(dataFolder).absoluteFilePath());
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString canonical = info.canonicalFilePath();
    for (const QString& name : missing) canonical += QLatin1Char('/') + name;
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

QString CatalogueLock::runtimeFolder()
{
    // XDG_RUNTIME_DIR, while it is a real folder of the user's that nobody else may enter. Else a
    // folder of the user's alone in the temporary folder: a name there that another user made first
    // (or a link, or a folder others may enter) is not taken, and the user's cache folder serves
    // instead.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && closedToOthers(xdg) && ::access(QFile::encodeName(xdg).constData(), W_OK | X_OK) == 0)
        return xdg;
    const QString name = ownFolderName();
    const QString inTemp = QDir(QDir::tempPath()).filePath(name);
    if (privateFolder(inTemp)) return inTemp;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString inCache = QDir(cache).filePath(name);
        if (privateFolder(inCache)) return inCache;
    }
    return {};
}

QString CatalogueLock::ownFolderName() { return QStringLiteral("vistrelle-%1").arg(::getuid()); }

bool CatalogueLock::closedToOthers(const QString& folder)
{
    unsigned mode = 0;
    return files::isOwnFolder(folder, &mode) && (mode & 077) == 0;
}

QString CatalogueLock::nameIn(const QString& folder, const QString& dataFolder, const char* ending)
{
    return QDir(folder).filePath(QStringLiteral("vistrelle-%1-%2%3").arg(::getuid()).arg(key(dataFolder), QLatin1String(ending)));
}

QString CatalogueLock::noteFolder(const QString& dataFolder)
{
    // Only a file of the user's own is read (never a pipe that would keep this start waiting).
    const QString path = QDir(dataFolder).filePath(noteFileName());
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = f.read(kNoteRoom);
    if (!line.endsWith('\n') || line.count('\n') != 1) return {};
    return QFile::decodeName(line.chopped(1));
}

QStringList CatalogueLock::answeringFolders(const QString& dataFolder)
{
    // A later start may have another TMPDIR, XDG_RUNTIME_DIR or cache folder than the running
    // program: it looks where the running program's note says, then in every folder that a
    // program started another way would have chosen. A folder is asked only while nobody else may
    // enter it, so that the socket in it can only be the user's own; never a bare name in a
    // shared folder.
    const QString name = ownFolderName();
    QStringList candidates{noteFolder(dataFolder), qEnvironmentVariable("XDG_RUNTIME_DIR"),
                           QStringLiteral("/run/user/%1").arg(::getuid()), QDir(QDir::tempPath()).filePath(name),
                           QStringLiteral("/tmp/") + name};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) candidates << QDir(cache).filePath(name);
    QStringList folders, seen;
    for (const QString& c : std::as_const(candidates)) {
        if (!QDir::isAbsolutePath(c) || !closedToOthers(c)) continue;
        const QString real = QFileInfo(c).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real)) continue;
        seen << real;
        folders << c;
    }
    return folders;
}

bool CatalogueLock::privateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) ::chmod(native.constData(), 0700);   // whatever the umask
    unsigned mode = 0;
    return files::isOwnFolder(path, &mode) && mode == 0700;
}

QString CatalogueLock::serverName(const QString& dataFolder)
{
    // Only ever in the user's private folder (its length does not matter: see SocketPath); without
    // one there is no socket.
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : nameIn(folder, dataFolder, kSocketEnding);
}

bool CatalogueLock::tryLock()
{
    cannotTell_.clear();
    // The user's own lock first: it needs no data folder, so a first start makes the folder only
    // once it holds it.
    if (!userTried_) {
        const QString folder = runtimeFolder();
        const QString userLockPath = folder.isEmpty() ? QString() : nameIn(folder, dataFolder_, ".lock");
        if (!folder.isEmpty() && lockIsReadable(userLockPath)) userLock_ = makeLock(userLockPath);
        if (userLock_ && !userLock_->tryLock(0)) {
            const bool held = userLock_->error() == QLockFile::LockFailedError;
            userLock_.reset();
            if (held) return false;
            // No runtime folder to lock in: the data folder's lock stands alone.
        }
        userTried_ = true;
    }
    if (!folderTried_ && QFileInfo(dataFolder_).isDir()) {
        // The folder itself first: another program that holds it holds the catalogue, whatever
        // its runtime folder and whatever stands at the lock file's name.
        int holdErr = 0;
        const int fd = ::open(QFile::encodeName(dataFolder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            holdErr = errno;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            folderHold_ = fd;
        } else {
            holdErr = errno;
            ::close(fd);
        }
        if (holdErr == EWOULDBLOCK) {
            release();
            return false;
        }
        // The lock file says which program holds the folder, and stands alone where the folder
        // cannot be locked (a folder this user may not read, a drive that keeps no flock).
        const QString folderLockPath = QDir(dataFolder_).filePath(lockFileName());
        const bool plain = lockIsReadable(folderLockPath);
        if (plain) folderLock_ = makeLock(folderLockPath);
        if (folderLock_ && !folderLock_->tryLock(0)) {
            const bool held = folderLock_->error() == QLockFile::LockFailedError
                              && !leftByAGoneProgram(*folderLock_, folderLockPath);
            folderLock_.reset();
            if (held) {
                release();
                return false;
            }
            // The folder takes no new file (read-only, full), or keeps the lock of a program that has
            // gone where nobody may remove it. So too where something other than a lock file stands
            // at its name. The folder's own lock holds it then.
        }
        if (folderHold_ < 0 && !folderLock_) {
            // Neither: whether another program holds the catalogue cannot be known, and taking it
            // all the same could make two programs of one catalogue.
            int fileErr = 0;
            QString fileReason;
            if (!plain) fileReason = QStringLiteral("Something other than a lock file stands at this name.");
            else if (!files::folderTakesNewFiles(dataFolder_, &fileErr) && fileErr) fileReason = files::systemReason(fileErr);
            else fileReason = QStringLiteral("The lock file cannot be made or read.");
            const bool noLocks = holdErr == ENOLCK || holdErr == EBADF || holdErr == EINVAL || holdErr == EOPNOTSUPP;
            release();
            cannotTell_ = files::pathAndReason(dataFolder_, files::systemReason(noLocks ? ENOLCK : holdErr))
                          + QStringLiteral("\n\n") + files::pathAndReason(folderLockPath, fileReason);
            return false;
        }
        folderTried_ = true;
    }
    return true;
}

void CatalogueLock::release()
{
    if (server_) {
        server_->close();   // removes the socket, through its name
        delete server_;
        server_ = nullptr;
    }
    socketPath_.reset();
    // The note goes while this program still holds the folder: a program that takes it over
    // afterwards writes its own.
    if (!notePath_.isEmpty()) ::unlink(QFile::encodeName(notePath_).constData());
    notePath_.clear();
    userLock_.reset();
    folderLock_.reset();
    if (folderHold_ >= 0) ::close(folderHold_);   // the system lets the flock go with it
    folderHold_ = -1;
    userTried_ = folderTried_ = false;
}

bool CatalogueLock::listen(std::function<bool()> raise)
{
    if (!userTried_) return false;
    raise_ = std::move(raise);
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) return false;
    socketPath_ = std::make_unique<SocketPath>(nameIn(folder, dataFolder_, kSocketEnding));
    const QString name = socketPath_->name();
    if (name.isEmpty()) return false;
    // Whoever holds the lock owns the name: a socket left behind by a program that died goes.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            auto answer = [this, s] {
                if (!s->canReadLine()) return;
                const QByteArray line = s->readLine(64);
                s->write(line == kRaise && raise_ && raise_() ? kRaised : kNoWindow);
                s->flush();
                s->disconnectFromServer();
            };
            connect(s, &QLocalSocket::readyRead, s, answer);
            answer();   // the request may have come with the connection
        }
    });
    if (!server_->listen(name)) return false;
    leaveNote(folder);
    return true;
}

void CatalogueLock::leaveNote(const QString& folder)
{
    // Only the holder of the data folder writes it, over nothing or over an earlier note (a file of
    // ours); a folder that takes no new files goes without, and later starts look in the usual
    // folders.
    if (folderHold_ < 0 && !folderLock_) return;
    const QString path = QDir(dataFolder_).filePath(noteFileName());
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(QFile::encodeName(QFileInfo(folder).absoluteFilePath()) + '\n') > 0
        && f.commit())
        notePath_ = path;
}

bool CatalogueLock::askToRaise(const QString& dataFolder, int timeoutMs)
{
    return askToRaise(dataFolder, QDeadlineTimer(timeoutMs));
}

bool CatalogueLock::askToRaise(const QString& dataFolder, const QDeadlineTimer& deadline)
{
    for (const QString& folder : answeringFolders(dataFolder)) {
        const SocketPath path(nameIn(folder, dataFolder, kSocketEnding));
        if (!path.name().isEmpty() && askOne(path.name(), deadline)) return true;
        if (deadline.hasExpired()) break;
    }
    return false;
}
