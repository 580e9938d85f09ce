#include "jobs/ProcessGuard.h"

#include "jobs/Job.h"
#include "jobs/Owner.h"
#include "jobs/Staging.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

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

// A job folder that only its owner may still need: its owner process runs, or it has no owner note
// (being made right now, or the note could not be written) and something in it changed within a day.
bool stillInUse(const QString& jobDir)
{
    QFile f(QDir(jobDir).filePath(kOwnerFile));
    if (f.open(QIODevice::ReadOnly)) {
        const int runs = owner::runs(f.readAll());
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
volatile sig_atomic_t quitAsked = 0;

void onSignal(int sig)
{
    // A child between fork and exec (of a program started elsewhere than a Job, which blocks these
    // signals until the child has reset them) still runs this handler and holds the socket: there
    // the signal ends the child alone, with nothing else done in memory it may share with us.
    if (::getpid() != ourPid) {
        ::_exit(128 + sig);
    }
    quitAsked = 1;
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
    f.write(owner::line());
}

void recordTemporary(const QString& jobDir, const QString& temporary)
{
    QFile f(QDir(jobDir).filePath(kTemporariesFile));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(QFileInfo(temporary).absoluteFilePath().toUtf8() + '\n');
}

int removeLeftovers(const QString& tempDir, const QString& notesDir)
{
    // One recovery at a time: another start may be cleaning up the same folders right now.
    StagingRecovery recovery(notesDir);
    const QDir temp(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    int removed = 0;
    const QStringList dirs = temp.entryList({QStringLiteral("vistrelle-job-*")},
                                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : dirs) {
        const QString dir = temp.filePath(name);
        // Only a real folder of this user's: never a link to elsewhere, nor another user's folder.
        if (!files::isOwnFolder(dir) || stillInUse(dir)) continue;
        bool waits = false;
        QFile list(QDir(dir).filePath(kTemporariesFile));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QString t = QString::fromUtf8(line);
                // Only the names temporaryBeside() and Staging make: the list cannot lead us to anything else.
                if (isTemporaryName(QFileInfo(t).fileName()) && QFileInfo(t).isFile()) QFile::remove(t);
                else if (isStagingName(QFileInfo(t).fileName()) && !recovery.clear(t)) waits = true;
            }
        }
        // A staging folder that could not go yet keeps the notes that name it for a later start.
        if (!waits && QDir(dir).removeRecursively()) ++removed;
    }
    // The staging folders' own notes, for those whose job folder is gone with the temporary folder.
    recovery.clearNoted();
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

bool quitRequested() { return quitAsked != 0; }

} // namespace jobs
