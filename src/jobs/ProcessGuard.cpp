#include "jobs/ProcessGuard.h"

#include "jobs/Job.h"
#include "jobs/Staging.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

namespace {

const QString kOwnerFile = QStringLiteral("owner");
const QString kTemporariesFile = QStringLiteral("temporaries");
// A folder without an owner note is left alone for this long after its last change.
constexpr time_t kOwnerlessAge = 24 * 60 * 60;
// The names of staging folders' notes, whole and being written.
const QString kNote = QStringLiteral("split-");
const QString kPendingNote = QStringLiteral("pending-");

// A process's start time (clock ticks since boot, /proc/PID/stat field 22): with the PID it names
// one process, even after the PID is used again. "" when there is no such process.
QByteArray startTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = f.readAll();
    const int close = int(stat.lastIndexOf(')'));   // the command name may hold blanks and parentheses
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');   // from field 3 on
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// The owner line of a note ("PID START"): 1 when that process runs, 0 when it is gone, -1 when the
// line names none.
int ownerRuns(const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    bool ok = false;
    const qint64 pid = words.value(0).toLongLong(&ok);
    if (!ok || pid <= 0) return -1;
    const QByteArray started = startTime(pid);
    return !started.isEmpty() && started == words.value(1) ? 1 : 0;
}

QByteArray ownerLine()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QByteArray::number(pid) + ' ' + startTime(pid) + '\n';
}

// A job folder that only its owner may still need: its owner process runs, or it has no owner note
// (being made right now, or the note could not be written) and something in it changed within a day.
bool stillInUse(const QString& jobDir)
{
    QFile f(QDir(jobDir).filePath(kOwnerFile));
    if (f.open(QIODevice::ReadOnly)) {
        const int runs = ownerRuns(f.readAll());
        if (runs >= 0) return runs == 1;
    }
    // The folder and what is in it (a running job's log grows) when last changed.
    struct stat st {};
    if (::lstat(QFile::encodeName(jobDir).constData(), &st) != 0) return true;
    time_t newest = st.st_mtime;
    const QFileInfoList entries =
        QDir(jobDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries)
        if (::lstat(QFile::encodeName(e.filePath()).constData(), &st) == 0) newest = std::max(newest, st.st_mtime);
    return ::time(nullptr) - newest < kOwnerlessAge;
}

int signalPipe[2] = {-1, -1};
pid_t ourPid = 0;
int quitRequests = 0;

void onSignal(int sig)
{
    // A child between fork and exec (of a program started elsewhere than a Job, which blocks these
    // signals until the child has reset them) still runs this handler and holds the socket: there
    // the signal ends the child alone, with nothing else done in memory it may share with us.
    if (::getpid() != ourPid) {
        ::_exit(128 + sig);
    }
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

} // namespace

void recordOwner(const QString& jobDir)
{
    QFile f(QDir(jobDir).filePath(kOwnerFile));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(ownerLine());
}

QString stagingNotesFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/vistrelle-splits");
}

QString noteStagingFolder(const QString& staging)
{
    const QString folder = stagingNotesFolder();
    if (folder.isEmpty()) return {};
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    unsigned mode = 0;
    if (!files::isOwnFolder(folder, &mode) || (mode & 077) != 0) return {};
    // Written whole under another name first: a start reads only whole notes.
    QByteArray pending = QFile::encodeName(folder + QLatin1Char('/') + kPendingNote) + "XXXXXX";
    const int fd = ::mkostemp(pending.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const QByteArray note = ownerLine() + QFile::encodeName(QFileInfo(staging).absoluteFilePath()) + '\n';
    bool written = ::write(fd, note.constData(), size_t(note.size())) == note.size() && ::fsync(fd) == 0;
    ::close(fd);
    const QString name = folder + QLatin1Char('/') + kNote + QFile::decodeName(pending.right(6));
    written = written && files::renameNoReplace(QFile::decodeName(pending), name) == 0 && files::syncFolder(folder) == 0;
    if (!written) {
        ::unlink(pending.constData());
        QFile::remove(name);
    }
    return written ? name : QString();
}

void dropStagingNote(const QString& note)
{
    if (!note.isEmpty()) QFile::remove(note);
}

void recordTemporary(const QString& jobDir, const QString& temporary)
{
    QFile f(QDir(jobDir).filePath(kTemporariesFile));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(QFileInfo(temporary).absoluteFilePath().toUtf8() + '\n');
}

int removeLeftovers(const QString& tempDir, const QString& notesDir)
{
    const QDir temp(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    int removed = 0;
    const QStringList dirs = temp.entryList({QStringLiteral("vistrelle-job-*")},
                                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : dirs) {
        const QString dir = temp.filePath(name);
        // Only a real folder of this user's: never a link to elsewhere, nor another user's folder.
        if (!files::isOwnFolder(dir) || stillInUse(dir)) continue;
        QFile list(QDir(dir).filePath(kTemporariesFile));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QString t = QString::fromUtf8(line);
                // Only the names temporaryBeside() and Staging make: the list cannot lead us to anything else.
                if (isTemporaryName(QFileInfo(t).fileName()) && QFileInfo(t).isFile()) QFile::remove(t);
                else if (isStagingName(QFileInfo(t).fileName())) clearStagingFolder(t);
            }
        }
        if (QDir(dir).removeRecursively()) ++removed;
    }

    // The staging folders' own notes, for those whose job folder is gone with the temporary folder.
    const QString notes = notesDir.isEmpty() ? stagingNotesFolder() : notesDir;
    if (notes.isEmpty() || !files::isOwnFolder(notes)) return removed;
    // A note a crash stopped while it was being written named no folder yet that anything was moved to.
    for (const QFileInfo& pending : QDir(notes).entryInfoList({kPendingNote + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        if (pending.lastModified().secsTo(QDateTime::currentDateTime()) > kOwnerlessAge) QFile::remove(pending.filePath());
    const QStringList names = QDir(notes).entryList({kNote + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile note(QDir(notes).filePath(name));
        if (!note.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = note.readAll();
        const qsizetype eol = bytes.indexOf('\n');
        if (eol >= 0 && ownerRuns(bytes.left(eol)) == 1) continue;
        if (eol >= 0 && bytes.endsWith('\n') && bytes.size() > eol + 2) {
            // Only a staging folder: the note cannot lead us to anything else.
            const QString staging = QFile::decodeName(bytes.mid(eol + 1).chopped(1));
            if (isStagingName(QFileInfo(staging).fileName()) && !clearStagingFolder(staging) && files::isOwnFolder(staging))
                continue;   // still there: tried again at the next start
        }
        note.remove();   // done, or a note that names nothing
    }
    return removed;
}

void quitOnSignals()
{
    if (signalPipe[0] >= 0 || !QCoreApplication::instance()) return;
    // Close-on-exec: no program we start holds it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    ourPid = ::getpid();
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        for (ssize_t n; (n = ::read(signalPipe[0], buf, sizeof buf)) > 0;) quitRequests += int(n);
        // As Quit does: the windows close, then aboutToQuit ends every job and removes its files.
        // A window that will not close does not keep us alive.
        QCoreApplication::quit();
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;   // ignored from the start
        ::sigaction(sig, &sa, nullptr);
    }
}

int signalsReceived() { return quitRequests; }

void installProcessGuards()
{
    removeLeftovers();
    quitOnSignals();
}

} // namespace jobs
