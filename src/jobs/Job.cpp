#include "jobs/Job.h"

#include "jobs/ProcessGuard.h"
#include "jobs/Reasons.h"
#include "platform/Files.h"
#include "platform/Programs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

namespace {
QSet<Job*>& liveJobs()
{
    static QSet<Job*> jobs;
    return jobs;
}

const QLatin1String kTemporaryPrefix(".vistrelle_job_");

void signalGroup(qint64 pid, int sig)
{
    if (pid <= 0) return;
    // A child that has not reached setpgid() yet has no group of its own: it gets the signal alone.
    if (::kill(-pid_t(pid), sig) != 0 && errno == ESRCH) ::kill(pid_t(pid), sig);
}

// How long a new child waits between its set-up and exec (VISTRELLE_TEST_EXEC_DELAY_MS): widens the
// moment in which a cancel reaches the child before it runs its program, for the tests.
unsigned execDelayMicroseconds()
{
    static const unsigned us = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("VISTRELLE_TEST_EXEC_DELAY_MS", &ok);
        return ok && ms > 0 ? unsigned(qMin(ms, 10000)) * 1000u : 0u;
    }();
    return us;
}

QString resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo fi(program);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return programs::find(program);
}
} // namespace

namespace {
// What every part name has before and after its number: the longest text that the names of 1, 2
// and the powers of ten (up to `last`) share at their start and at their end. Part names differ
// only in the digits of their number (padded or not), so that this is exactly the text around the
// number, and a padding that every part up to the last one a name is given for carries.
struct PartShape {
    QString before, after;
    bool known = false;   // two names at least told it
};
PartShape partShape(const PartNames& nameOf, int last)
{
    QStringList probes;
    for (qint64 n : {qint64(1), qint64(2)})
        if (n <= last) probes << nameOf(int(n));
    for (qint64 n = 10; n <= last && n <= 1000000000; n *= 10) probes << nameOf(int(n));
    probes.removeAll(QString());
    PartShape shape;
    if (probes.size() < 2) return shape;
    qsizetype head = probes.first().size();
    for (const QString& p : std::as_const(probes)) {
        qsizetype i = 0;
        while (i < head && i < p.size() && p.at(i) == probes.first().at(i)) ++i;
        head = i;
    }
    qsizetype tail = probes.first().size() - head;
    for (const QString& p : std::as_const(probes)) {
        qsizetype i = 0;
        while (i < tail && i < p.size() - head && p.at(p.size() - 1 - i) == probes.first().at(probes.first().size() - 1 - i)) ++i;
        tail = i;
    }
    shape.before = probes.first().left(head);
    shape.after = probes.first().right(tail);
    shape.known = true;
    return shape;
}

// The number a name between a part's `before` and `after` texts spells (digits after any blanks
// of a padding), 0 when it spells none.
qint64 spelledNumber(QStringView middle)
{
    while (!middle.isEmpty() && middle.front() == QLatin1Char(' ')) middle = middle.mid(1);
    if (middle.isEmpty() || middle.size() > 12) return 0;
    qint64 n = 0;
    for (QChar c : middle) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}
} // namespace

namespace {
std::function<int(const QString&)>& listingHook()
{
    static std::function<int(const QString&)> hook;
    return hook;
}

// The parts found by looking up their names: 1 to `last`; with no last number, 1 to `expected`
// and then on while the names are taken.
QStringList partsByName(const PartNames& nameOf, int last, int expected, QStringList* folders)
{
    QStringList parts;
    struct stat st {};
    for (qint64 n = 1; n <= last; ++n) {
        const QString path = nameOf(int(n));
        const bool there = !path.isEmpty() && files::lstatOf(path, &st) == 0;
        if (!there) {
            if (last == kAllParts && n > expected) break;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) parts << path;
        else if (folders) *folders << path;
    }
    return parts;
}
} // namespace

void setListingHook(const std::function<int(const QString& folder)>& hook) { listingHook() = hook; }

QStringList existingParts(const PartNames& nameOf, int last, QStringList* folders, int expected)
{
    if (!nameOf || last < 1) return {};
    const QString first = nameOf(1);
    if (first.isEmpty()) return {};
    const qsizetype slash = first.lastIndexOf(QLatin1Char('/'));
    const QString inFolder = first.left(slash + 1);   // the folder as the names spell it, with its "/"
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : first.left(slash);
    const PartShape shape = partShape(nameOf, last);
    struct stat st {};
    if (!shape.known) {
        // One name only (the last number is 1, or no other number has one): that name is the part.
        if (files::lstatOf(first, &st) != 0) return {};
        if (!S_ISDIR(st.st_mode)) return {first};
        if (folders) *folders << first;
        return {};
    }

    struct Found {
        qint64 number;
        QString path;
        bool folder;
    };
    QList<Found> found;
    DIR* dir = nullptr;
    if (const int refused = listingHook() ? listingHook()(folder) : 0) errno = refused;
    else dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // A folder the user may write in but not list (mode 0300): the parts are looked up by
        // name, one number after the other.
        if (errno != EACCES && errno != EPERM) return {};
        return partsByName(nameOf, last, expected, folders);
    }
    while (const dirent* e = ::readdir(dir)) {
        const QString path = inFolder + QFile::decodeName(e->d_name);
        if (path.size() <= shape.before.size() + shape.after.size() || !path.startsWith(shape.before) || !path.endsWith(shape.after))
            continue;
        const qint64 n = spelledNumber(QStringView(path).mid(shape.before.size(), path.size() - shape.before.size() - shape.after.size()));
        if (n < 1 || n > last || nameOf(int(n)) != path) continue;
        if (files::lstatOf(path, &st) != 0) continue;   // gone meanwhile
        found.append({n, path, S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
    QStringList parts;
    for (const Found& f : std::as_const(found)) {
        if (!f.folder) parts << f.path;
        else if (folders) *folders << f.path;
    }
    return parts;
}

Outcome decideEnd(const EndFacts& f)
{
    if (f.cancelled) return Outcome::Cancelled;
    if (!f.started || !f.normalExit) return Outcome::Failure;
    if (!f.successCodes.contains(f.exitCode)) return Outcome::Failure;
    if (!f.outputPresent || !f.writtenByJob || !f.nonEmpty) return Outcome::Failure;
    return Outcome::Success;
}

QString temporaryBeside(const QString& destination)
{
    const QFileInfo fi(destination);
    QString ext;
    for (QChar c : fi.suffix())
        if (c.isLetterOrNumber() && c.unicode() < 128) ext += c;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QString name = kTemporaryPrefix;
        for (int i = 0; i < 10; ++i) name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
        if (!ext.isEmpty()) name += QLatin1Char('.') + ext;
        const QString path = QDir(fi.absolutePath()).filePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    }
}

bool isTemporaryName(const QString& fileName) { return fileName.startsWith(kTemporaryPrefix); }

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString partName(const QString& first, int number)
{
    const QFileInfo fi(first);
    const QString name = fi.fileName();
    const int at = name.lastIndexOf(QLatin1String("001"));
    if (at < 0) return {};
    QString n = name;
    n.replace(at, 3, QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')));
    return fi.path() == QLatin1String(".") && !first.startsWith(QLatin1String("./")) ? n : QDir(fi.path()).filePath(n);
}

PrivateDir makePrivateDir()
{
    auto dir = PrivateDir(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vistrelle-job-XXXXXX")));
    if (!dir->isValid()) return {};
    recordOwner(dir->path());
    return dir;
}

Job::Job(const QStringList& args, QObject* parent) : QObject(parent), args_(args)
{
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { Job::killAll(); });
    }
    liveJobs().insert(this);
}

Job::~Job()
{
    liveJobs().remove(this);
    if (proc_ && proc_->state() != QProcess::NotRunning) {
        proc_->disconnect(this);
        signalGroup(pid_, SIGKILL);
        proc_->waitForFinished(3000);
        if (!ended_) cleanUp(false);
    } else if (checking_ && !ended_) {
        // Gone during the output check: the outputs were never accepted. The check's worker stops
        // reading and ends without us.
        cleanUp(false);
    }
    stopCheck();
}

void Job::stopCheck()
{
    if (checkStop_) checkStop_->store(true);
}

void Job::setWorkingDirectory(const QString& dir) { workDir_ = dir; }
void Job::setPrivateDir(const PrivateDir& dir) { dir_ = dir; }
void Job::setSuccessExitCodes(const QList<int>& codes) { successCodes_ = codes; }

void Job::expectOutput(const QString& temporary, const QString& destination, qint64 minBytes)
{
    outputs_.append({temporary, destination, minBytes, false});
}

void Job::expectOwnFile(const QString& path, const QString& forFile, qint64 minBytes)
{
    outputs_.append({path, QString(), minBytes, false, forFile});
}

void Job::expectParts(const QString& firstPart)
{
    expectParts(firstPart.isEmpty() ? PartNames() : PartNames([firstPart](int n) { return partName(firstPart, n); }));
}

void Job::expectParts(const PartNames& nameOf)
{
    partNames_ = nameOf;
    firstPart_ = nameOf ? nameOf(1) : QString();
}

void Job::setOutputCheck(const OutputCheck& check) { check_ = check; }

void Job::stageParts(const StagingPtr& staging, const EarlierFiles& others)
{
    staging_ = staging;
    stagedOthers_ = others;
}

QString Job::privateDirPath() const { return dir_ ? dir_->path() : QString(); }

QString Job::programName() const { return args_.isEmpty() ? QString() : QFileInfo(args_.first()).fileName(); }

bool Job::running() const { return proc_ && proc_->state() != QProcess::NotRunning; }

void Job::start()
{
    if (proc_ || ended_) return;
    auto failSoon = [this](const QString& why) {
        QTimer::singleShot(0, this, [this, why] { finish(Outcome::Failure, why); });
    };
    const QString program = args_.isEmpty() ? QString() : resolveProgram(args_.first());
    if (program.isEmpty()) {
        failSoon(QStringLiteral("The program %1 cannot be found.").arg(programName()));
        return;
    }
    if (!workDir_.isEmpty() && !QFileInfo(workDir_).isDir()) {
        failSoon(QStringLiteral("The folder %1 does not exist.").arg(workDir_));
        return;
    }
    if (!dir_) dir_ = makePrivateDir();
    if (!dir_) {
        failSoon(QStringLiteral("No temporary folder could be made for the job."));
        return;
    }
    for (Expected& e : outputs_) {
        e.existedBefore = QFileInfo::exists(e.temporary) || QFileInfo(e.temporary).isSymLink();
        if (!e.existedBefore && !e.destination.isEmpty()) recordTemporary(dir_->path(), e.temporary);
    }
    if (staging_) {
        recordTemporary(dir_->path(), staging_->path());
        stagingSpellings_ = QStringList{staging_->path(), QFileInfo(staging_->path()).canonicalFilePath()};
        stagingSpellings_.removeAll(QString());
        stagingSpellings_.removeDuplicates();
    }
    partsBefore_ = existingParts(partNames_);

    logPath_ = QDir(dir_->path()).filePath(QStringLiteral("output-%1.log").arg(QDateTime::currentMSecsSinceEpoch()));
    proc_ = new QProcess(this);
    proc_->setProgram(program);
    proc_->setArguments(args_.mid(1));
    proc_->setWorkingDirectory(workDir_.isEmpty() ? dir_->path() : workDir_);
    proc_->setStandardInputFile(QProcess::nullDevice());
    proc_->setProcessChannelMode(QProcess::MergedChannels);
    proc_->setStandardOutputFile(logPath_, QIODevice::Truncate);
    proc_->setProcessEnvironment(programs::childEnvironment());
    // In the child, before exec: the default actions for the signals we catch (until exec the
    // child would run our handler, which tells the program itself to quit; one ignored from our
    // start stays ignored), then no signal blocked,
    // a process group of its own (cancel ends the whole group), and a kill from the kernel when we
    // die, however we die (the kernel goes by the thread that started the child: jobs start from
    // the GUI thread). Had we died before the prctl, the child now has another parent: it goes at
    // once.
    const pid_t parent = ::getpid();
    const unsigned delay = execDelayMicroseconds();
    proc_->setChildProcessModifier([parent, delay] {
        for (int sig : kQuitSignals) {
            struct sigaction now {};
            if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) ::signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (delay) ::usleep(delay);
    });
    connect(proc_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus st) { onFinished(code, st == QProcess::NormalExit); });
    connect(proc_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) onStartFailed();
    });
    // The signals we catch stay blocked while the child is made: it shares our memory until exec
    // (Qt starts it with vfork) and must never run our handler on its small stack. It unblocks them
    // once their default actions are back.
    sigset_t caught, before;
    sigemptyset(&caught);
    for (int sig : kQuitSignals) sigaddset(&caught, sig);
    ::pthread_sigmask(SIG_BLOCK, &caught, &before);
    proc_->start();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pid_ = proc_->processId();
}

QByteArray Job::readNew()
{
    if (logPath_.isEmpty()) return {};
    QFile f(logPath_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() <= logPos_) return {};
    f.seek(logPos_);
    const QByteArray bytes = f.readAll();
    logPos_ += bytes.size();
    return bytes;
}

void Job::cancel()
{
    if (ended_) return;
    cancelled_ = true;
    stopCheck();
    if (!running()) {
        finish(Outcome::Cancelled, QString());
        return;
    }
    signalGroup(pid_, SIGTERM);
    if (!killTimer_) {
        killTimer_ = new QTimer(this);
        killTimer_->setSingleShot(true);
        connect(killTimer_, &QTimer::timeout, this, [this] { signalGroup(pid_, SIGKILL); });
    }
    killTimer_->start(2000);
}

void Job::onStartFailed()
{
    if (ended_) return;
    if (cancelled_) {   // ended before it could run its program
        finish(Outcome::Cancelled, QString());
        return;
    }
    finish(Outcome::Failure, QStringLiteral("The program %1 cannot be found.").arg(programName()));
}

EndFacts Job::outputFacts() const
{
    EndFacts f;
    f.successCodes = successCodes_;
    for (const Expected& e : outputs_) {
        const QFileInfo fi(e.temporary);
        f.outputPresent = f.outputPresent && fi.isFile();
        f.writtenByJob = f.writtenByJob && !e.existedBefore;
        f.nonEmpty = f.nonEmpty && fi.isFile() && fi.size() >= e.minBytes;
    }
    if (!firstPart_.isEmpty()) {
        const QFileInfo first(firstPart_);
        f.outputPresent = f.outputPresent && first.isFile();
        f.writtenByJob = f.writtenByJob && !partsBefore_.contains(firstPart_);
        f.nonEmpty = f.nonEmpty && first.isFile() && first.size() > 0;
    }
    return f;
}

namespace {
// mkvmerge's words for a full drive (a name was to follow them, none does).
const QLatin1String kFullDrive("No space left to write to");
} // namespace

QString Job::inUsersTerms(const QString& text) const
{
    if (!staging_) {
        QList<Renamed> renamed;
        for (const Expected& e : outputs_) renamed.append({e.temporary, e.destination});
        return withFullDrive(withDestinations(text, renamed));
    }
    // A failed last step's own words name what it touched and say what became of the folder.
    if (commitFailed_) return failedSplit(text);
    QString words = programWords(text);
    // The split's programs write only into the staging folder: a full drive they tell of is its drive,
    // though room may have come back once they removed what they had written.
    if (!fullDrive_.name.isEmpty() || tellsFullDrive(words)) {
        if (!tellsFullDrive(words)) words = sentences({words, ownFilesUnwritten({files::systemReason(ENOSPC)})});
        const FullDrive full = fullDrive_.name.isEmpty() ? FullDrive{staging_->folder(), mountPointOf(staging_->folder()), {}} : fullDrive_;
        words = sentences({words, fullDriveSentence(full)});
    }
    return failedSplit(words, staging_->folder());
}

FullDrive Job::findFullDrive() const
{
    for (const Expected& e : outputs_) {
        if (!driveFull(e.temporary)) continue;
        if (!e.forFile.isEmpty()) return {e.forFile, mountPointOf(e.temporary), QDir::tempPath()};
        return {e.destination.isEmpty() ? e.temporary : e.destination, mountPointOf(e.temporary), {}};
    }
    if (staging_) return driveFull(staging_->path()) ? FullDrive{staging_->folder(), mountPointOf(staging_->path()), {}} : FullDrive();
    if (!firstPart_.isEmpty() && driveFull(firstPart_)) return {firstPart_, mountPointOf(firstPart_), {}};
    return {};
}

QString Job::withFullDrive(const QString& text) const
{
    // The full drive leads, naming the file the user chose and the drive, whatever the program's
    // own words say of it (they name neither the drive nor, for its own file, the user's file).
    if (fullDrive_.name.isEmpty()) return text;
    const QString full = notWrittenWhole(fullDrive_);
    if (text.startsWith(full)) return text;
    return text.isEmpty() ? full : full + QStringLiteral("\n\n") + text;
}

QString Job::withDestinationUnwritten(const QString& finding) const
{
    if (staging_) return finding;   // a split's message says what became of the folder
    for (const Expected& e : outputs_)
        if (!e.destination.isEmpty()) return QStringLiteral("\"%1\" was not written. %2").arg(e.destination, finding);
    return finding;
}

QString Job::programWords(const QString& text) const
{
    QStringList said, reasons;
    qsizetype reasonAt = -1;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        QString reason;
        if (line.contains(kFullDrive)) {
            reason = files::systemReason(ENOSPC);
        } else if (const qsizetype end = stagedMentionEnd(line); end >= 0) {
            // The system's reason follows the name, after its last ": ".
            const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
            if (colon < end) continue;
            reason = line.mid(colon + 2).trimmed();
            while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
            if (reason.isEmpty()) continue;
        } else {
            said << line;
            continue;
        }
        if (reasonAt < 0) {
            reasonAt = said.size();
            said << QString();
        }
        if (!reasons.contains(reason)) reasons << reason;
    }
    if (reasonAt >= 0) said[reasonAt] = ownFilesUnwritten(reasons);
    return sentences(said);
}

qsizetype Job::stagedMentionEnd(const QString& line) const
{
    qsizetype end = -1;
    for (const QString& spelt : stagingSpellings_) {
        for (qsizetype at = line.indexOf(spelt); at >= 0; at = line.indexOf(spelt, at + 1)) {
            const qsizetype after = at + spelt.size();
            end = std::max(end, after < line.size() && line.at(after) == QLatin1Char('/') ? stagedNameEnd(line, after + 1) : after);
        }
    }
    // A program that runs in the staging folder names its files there "./NAME" (never "../NAME").
    if (!workDir_.isEmpty() && stagingSpellings_.contains(QFileInfo(workDir_).absoluteFilePath())) {
        static const QString before = QStringLiteral(" \t'\"`(");
        for (qsizetype at = line.indexOf(QLatin1String("./")); at >= 0; at = line.indexOf(QLatin1String("./"), at + 1))
            if (at == 0 || before.contains(line.at(at - 1))) end = std::max(end, stagedNameEnd(line, at + 2));
    }
    return end;
}

qsizetype Job::stagedNameEnd(const QString& line, qsizetype at) const
{
    // A part's name: its text before the number, the number (padded or not), its text after.
    const PartShape shape = partShape(partNames_, kAllParts);
    const QString head = shape.before.mid(shape.before.lastIndexOf(QLatin1Char('/')) + 1);
    if (shape.known && QStringView(line).mid(at).startsWith(head)) {
        qsizetype i = at + head.size();
        while (i < line.size() && (line.at(i).isDigit() || line.at(i) == QLatin1Char(' '))) ++i;
        if (i > at + head.size() && QStringView(line).mid(i).startsWith(shape.after)) return i + shape.after.size();
    }
    // Another name runs to a quote, a ": " or the line's end.
    static const QRegularExpression stop(QStringLiteral("['\"`]|: "));
    const qsizetype s = line.indexOf(stop, at);
    return s < 0 ? line.size() : s;
}

QString Job::firstUnwritten(bool* ownFile) const
{
    for (const Expected& e : outputs_) {
        const QFileInfo fi(e.temporary);
        if (ownFile) *ownFile = !e.forFile.isEmpty();
        if (!fi.isFile() || e.existedBefore || fi.size() < e.minBytes)
            return QFileInfo(!e.forFile.isEmpty() ? e.forFile : e.destination.isEmpty() ? e.temporary : e.destination).fileName();
    }
    if (ownFile) *ownFile = false;
    if (!firstPart_.isEmpty()) {
        // A staged part keeps its name when it moves into place.
        const QFileInfo first(firstPart_);
        if (!first.isFile() || partsBefore_.contains(firstPart_) || first.size() == 0) return first.fileName();
    }
    return {};
}

void Job::onFinished(int exitCode, bool normalExit)
{
    if (ended_) return;
    exitCode_ = exitCode;
    // For a program ended by a signal QProcess gives the signal's number as its exit code.
    if (!normalExit) endSignal_ = exitCode;
    if (killTimer_) killTimer_->stop();
    if (cancelled_) {
        signalGroup(pid_, SIGKILL);   // anything the program left behind in its group
        finish(Outcome::Cancelled, QString());
        return;
    }
    exited_ = true;
    EndFacts f = outputFacts();
    f.normalExit = normalExit;
    f.exitCode = exitCode;
    if (normalExit && successCodes_.contains(exitCode)) unwritten_ = firstUnwritten(&unwrittenOwn_);
    finish(decideEnd(f), QString());
}

void Job::finish(Outcome o, const QString& detail)
{
    // While the check runs only a cancel ends the job.
    if (ended_ || (checking_ && o != Outcome::Cancelled)) return;
    // A program that ended well on a full drive may have lost writes it never told of (ffmpeg may
    // exit 0 after them): where the output check finds the file short, its message says
    // why; a job without a check cannot tell a whole file from a cut one, and fails.
    if (o == Outcome::Success && !staging_) fullDrive_ = findFullDrive();
    if (o == Outcome::Success && check_) {
        // The check reads whole files where their ends say nothing (a long movie whose sound stops
        // early): it runs on a worker, and the job goes on here with its answer. The worker holds
        // its own copy of the check and of its stop flag and nothing of the job, which may be gone
        // when it answers.
        checking_ = true;
        checkStop_ = std::make_shared<std::atomic_bool>(false);
        auto* watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
            watcher->deleteLater();
            if (ended_) return;   // cancelled, or ended by killAll, meanwhile
            // A file the check finds whole is whole, however little room is left beside it.
            const QString found = watcher->result();
            const QString why = found.isEmpty()                ? found
                                : fullDrive_.name.isEmpty() ? withDestinationUnwritten(found)
                                                            : withFullDrive(found);
            complete(why.isEmpty() ? Outcome::Success : Outcome::Failure, why);
        });
        watcher->setFuture(QtConcurrent::run([check = check_, stop = checkStop_] { return check(stop.get()); }));
        return;
    }
    if (o == Outcome::Success && !fullDrive_.name.isEmpty()) return complete(Outcome::Failure, withFullDrive(QString()));
    complete(o, detail);
}

void Job::complete(Outcome o, const QString& detail)
{
    ended_ = true;
    checking_ = false;
    // Whether the program ran out of room, asked before its outputs go.
    if (o == Outcome::Failure && exited_ && fullDrive_.name.isEmpty()) fullDrive_ = findFullDrive();
    QString why = detail;
    if (o == Outcome::Success) {
        for (const Expected& e : outputs_) {
            if (e.destination.isEmpty()) continue;
            if (::rename(QFile::encodeName(e.temporary).constData(), QFile::encodeName(e.destination).constData()) != 0) {
                why = QStringLiteral("%1 could not be written: %2").arg(e.destination, QString::fromLocal8Bit(std::strerror(errno)));
                o = Outcome::Failure;
                break;
            }
        }
    }
    if (o == Outcome::Success && staging_) {
        why = staging_->commit(existingParts(partNames_), stagedOthers_);
        if (!why.isEmpty()) o = Outcome::Failure;
        commitFailed_ = o == Outcome::Failure;
    }
    cleanUp(o == Outcome::Success);
    emit ended(o, why);
    if (!parent()) deleteLater();
}

void Job::cleanUp(bool success)
{
    if (staging_) staging_->remove();
    if (success) return;
    for (const Expected& e : outputs_)
        if (!e.existedBefore) QFile::remove(e.temporary);
    for (const QString& p : existingParts(partNames_))
        if (!partsBefore_.contains(p)) QFile::remove(p);
}

void Job::killAll()
{
    const QList<Job*> all = liveJobs().values();
    for (Job* j : all) {
        // A job whose output check runs ends here too: the check's answer finds it ended.
        const bool checking = j->checking_ && !j->ended_;
        if (!j->running() && !checking) continue;
        j->disconnect();
        if (j->running()) {
            j->proc_->disconnect(j);
            signalGroup(j->pid_, SIGKILL);
            j->proc_->waitForFinished(3000);
        }
        j->ended_ = true;
        j->stopCheck();   // its worker must not keep the program from ending
        j->cleanUp(false);
    }
    // Nothing of ours stays in the temporary folder either, though the windows holding the
    // folders are never deleted at the end.
    for (Job* j : all)
        if (j->dir_) j->dir_->remove();
}

} // namespace jobs
