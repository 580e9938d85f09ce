#include "tools/split/ProgressBar4K.h"

#include "jobs/Reasons.h"
#include "platform/Files.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/ToolWindow.h"
#include "tools/common/parts/Words.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4k.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <cmath>

namespace tools {

QString clipPath(const QString& destination, int number)
{
    const QFileInfo fi(destination);
    const QString name = fi.fileName();
    return QDir(fi.absolutePath()).filePath(name.left(qMax(0, int(name.size()) - 4)) + QLatin1Char('_')
                                            + QString::number(number) + QStringLiteral(".mov"));
}

SplitThread::SplitThread(const SplitPlan& plan, QObject* parent) : QThread(parent), plan_(plan)
{
    setObjectName(QStringLiteral("Thread1"));
}

QString SplitThread::staged(int index) const
{
    return QDir(plan_.staging->path()).filePath(QFileInfo(plan_.clips.at(index)).fileName());
}

namespace {
std::function<void(SplitStep, const QString&)>& splitHook()
{
    static std::function<void(SplitStep, const QString&)> hook;
    return hook;
}
void reach(SplitStep step, const QString& answer = QString())
{
    if (splitHook()) splitHook()(step, answer);
}
} // namespace

void setSplitHook(const std::function<void(SplitStep, const QString&)>& hook) { splitHook() = hook; }

namespace {
// Why clip `number` could not be cut, as a sentence: the system's reason where the writing failed
// (the libraries leave it in errno), told as every split tells a fault in its own files, never by
// the clip's name, which is the name of the user's file it is to replace; else whether the movie
// can be read at all.
QString cutFailure(int number, const QString& movie, const QString& clip, int err)
{
    switch (err) {
    case ENOSPC:
        return jobs::sentences({jobs::ownFilesUnwritten({files::systemReason(err)}),
                                jobs::fullDriveSentence({clip, jobs::mountPointOf(clip), {}})});
    case EDQUOT: case EFBIG: case EIO: case EROFS: case EACCES: case EPERM: case ENAMETOOLONG:
        return jobs::ownFilesUnwritten({files::systemReason(err)});
    default:
        break;
    }
    const QString notCut = QStringLiteral("Clip %1 could not be cut").arg(number);
    if (!media::streams(movie, media::Lengths::Skipped).readable)
        return notCut + QStringLiteral(": the movie \"%1\" cannot be read.").arg(QFileInfo(movie).fileName());
    return notCut + QLatin1Char('.');
}

// A movie that could not be read to its end (a part of the file that cannot be read): the clips
// would stop where the reading did, so none is put in place. `why` is the system's reason.
QString movieUnread(const QString& movie, const QString& why)
{
    return QStringLiteral("The movie \"%1\" could not be read to its end: %2.").arg(QFileInfo(movie).fileName(), why);
}

// A clip that no lead-in makes show the movie's pictures as the movie shows them: which clip, and
// which of the movie's pictures players would lose.
QString cutRefusal(int number, const media::Cutter::Refusal& refused)
{
    return QStringLiteral("Clip %1 cannot be cut whole: players would not show the movie's pictures from %2 to %3 as the movie shows them.")
        .arg(number)
        .arg(parts::clock(refused.from, 2), parts::clock(refused.to, 2));
}
} // namespace

void SplitThread::stop()
{
    stop_ = true;
    const std::lock_guard<std::mutex> lock(answer_);
    if (!answered_) checkStop_ = true;
}

// Cuts the clips, then checks them; *whole: how many were written whole; *problem: what is wrong
// when they failed.
SplitThread::Verdict SplitThread::cutAndCheck(int* whole, QString* problem)
{
    media::Cutter cutter(plan_.movie, &stop_);
    // A clip counts as written once it is in place, its opening proved where it had to be: the
    // proofs go on beside the next cuts.
    const auto placed = [&] {
        while (*whole < cutter.inPlace() && !stop_) {
            ++*whole;
            emit clipWritten(*whole);
            reach(SplitStep::ClipWritten, QString::number(*whole));
        }
    };
    const auto failed = [&] {
        const int err = errno;
        if (stop_) return Verdict::CutStopped;
        int i = 0;
        while (i < plan_.clips.size() - 1 && staged(i) != cutter.failedClip()) ++i;
        const media::Cutter::Refusal refused = cutter.refusal();
        const QString unread = cutter.unreadable();
        *problem = refused.refused      ? cutRefusal(i + 1, refused)
                   : !unread.isEmpty() ? movieUnread(plan_.movie, unread)
                                       : cutFailure(i + 1, plan_.movie, staged(i), err);
        return Verdict::Failed;
    };
    QStringList written;
    for (int i = 0; i < plan_.clips.size(); ++i) {
        if (stop_) return Verdict::CutStopped;
        emit clipStarting(i + 1);
        // The last clip runs to the movie's end, whatever the movie's length as it was read.
        const bool last = i == plan_.clips.size() - 1;
        errno = 0;
        if (!cutter.cutAhead(plan_.clipSeconds * i, last ? HUGE_VAL : plan_.clipSeconds, staged(i))) return failed();
        written << staged(i);
        placed();
    }
    errno = 0;
    if (!cutter.settle()) return failed();
    placed();
    // The clips must add up to the movie: read here, off the window's thread. A stop from now on
    // stops the check's reading, whose answer then says nothing.
    reach(SplitStep::Written);
    QString answer = plan_.check ? plan_.check(written, &checkStop_)
                                 : partsCheck(plan_.movie, [&written](int n) { return written.value(n - 1); }, CutLoss::None)(&checkStop_);
    {
        // From here on the answer stands, whatever stop() comes.
        const std::lock_guard<std::mutex> lock(answer_);
        answered_ = true;
        if (checkStop_) return Verdict::CheckStopped;
    }
    reach(SplitStep::Checked, answer);
    *problem = answer;
    return answer.isEmpty() ? Verdict::Passed : Verdict::Failed;
}

// The first `whole` clips into their places, replacing the agreed files at their names only.
QString SplitThread::putInPlace(int whole)
{
    if (whole == 0) return {};
    QStringList clips;
    QSet<QString> names;
    for (int i = 0; i < whole; ++i) {
        clips << staged(i);
        names.insert(QFileInfo(plan_.clips.at(i)).fileName());
    }
    jobs::EarlierFiles replaced;
    for (const jobs::Earlier& e : plan_.agreed)
        if (names.contains(QFileInfo(e.path).fileName())) replaced << e;
    return plan_.staging->commit(clips, replaced);
}

// What the user hears of a split whose clips are not all in their places: what happened and why (as
// the check or the last step said it), and, where nothing of the folder changed, that it is as it
// was (a failed last step's own words say what became of the folder).
QString SplitThread::told(Verdict verdict, const QString& why) const
{
    const QString folder = plan_.staging->folder();
    switch (verdict) {
    case Verdict::CutStopped:
        return jobs::sentences({QStringLiteral("The split was cancelled, and the clips written until then could not take their places."), why});
    case Verdict::Passed:
        return jobs::failedSplit(why);
    case Verdict::Failed:
        return jobs::failedSplit(why, folder);
    case Verdict::CheckStopped:
        break;
    }
    return QStringLiteral("The split was cancelled while its clips were being checked, so none of them was put in place. "
                          "The folder \"%1\" is as it was.").arg(folder);
}

void SplitThread::run()
{
    int whole = 0;
    QString why;
    const Verdict verdict = cutAndCheck(&whole, &why);
    if (verdict == Verdict::Passed && !stop_) emit clipsChecked();
    // The whole clips take their places when they passed the check, and when the cut was stopped (a
    // cancel, Quit), as if the split had ended there: all or nothing.
    if (verdict == Verdict::Passed || verdict == Verdict::CutStopped) why = putInPlace(whole);
    const QString problem = why.isEmpty() && verdict != Verdict::CheckStopped ? QString() : told(verdict, why);
    plan_.staging->remove();
    if (!stop_) emit splitEnded(problem);
    else if (!problem.isEmpty()) emit stoppedUnplaced(problem);
}

} // namespace tools

jobs::ClientLink<tools::ClipClient> ProgressBar4K::link = jobs::linkTo<Window4k, tools::ClipClient>();

ProgressBar4K::ProgressBar4K() : ProgressWindow(QStringLiteral("ProgressBar4K"), nullptr, tools::panelRect, 250, true)
{
    setMaximum(999);
    // Quit, however it comes (the menu, SIGTERM), stops the cut of a window that is still open and
    // waits for every cutting thread.
    static const bool quitStops = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { stopForQuit(); });
        return true;
    }();
    (void)quitStops;
    GoButton1 = new QPushButton(QStringLiteral("Go"), Content);
    GoButton1->setObjectName(QStringLiteral("GoButton1"));
    GoButton1->setGeometry(430, 20, 60, 20);
    GoButton1->hide();
    connect(GoButton1, &QPushButton::clicked, this, [this] { GoButton1_Action(); });
}

ProgressBar4K::~ProgressBar4K() { stopWorker(); }

void ProgressBar4K::GoButton1_Action()
{
    if (Thread1) return;   // one split per window
    // The tool window's fields, read once here; the worker gets its own copy.
    tools::ClipClient* tool = link.get();
    const tools::ClipRequest asked = tool ? tool->clipRequest() : tools::ClipRequest();
    tools::SplitPlan plan;
    plan.movie = tools::fileReference(asked.movie);
    plan.clipSeconds = text::Val(asked.clipSeconds);
    count_ = int(text::Val(asked.count));
    const QString destination = tools::fileReference(asked.destination);
    if (plan.movie.isEmpty() || destination.isEmpty() || count_ < 1 || plan.clipSeconds <= 0) {
        endWindow();
        return;
    }
    for (int i = 1; i <= count_; ++i) {
        plan.clips << tools::clipPath(destination, i);
        if (!tools::ToolWindow::destinationIsNotMovie(plan.clips.last(), plan.movie)) {
            endWindow();
            return;
        }
    }
    // The clips are written and checked in a staging folder beside their places, and take their
    // names only at the end: until then no file of the folder changes.
    plan.staging = split::stagingIn(QFileInfo(destination).absolutePath());
    if (!plan.staging) {
        endWindow();
        return;
    }
    plan.agreed = asked.agreed;
    setMaximum(100);
    Thread1 = new tools::SplitThread(plan, this);
    // A report already on its way when the user cancelled is dropped (closing_).
    auto bar = [this](int n) {
        if (!closing_) setValue(int(double(n) / count_ * 100.0));
    };
    connect(Thread1, &tools::SplitThread::clipStarting, this, bar);
    connect(Thread1, &tools::SplitThread::clipWritten, this, [bar](int i) { bar(i + 1); });
    connect(Thread1, &tools::SplitThread::splitEnded, this, [this](const QString& problem) {
        if (closing_) return;
        if (problem.isEmpty()) {
            if (tools::ClipClient* c = link.get()) c->jobDone();
            endWindow();
            return;
        }
        endWindow();
        msg::show(problem);
    });
    Thread1->start();
}

namespace {
// Cutting threads told to stop that have not ended yet; Quit waits for them (each ends within a
// packet's reading, removes its unfinished clip and puts its whole ones in place).
QList<QPointer<tools::SplitThread>>& stopping()
{
    static QList<QPointer<tools::SplitThread>> threads;
    return threads;
}
} // namespace

void ProgressBar4K::waitForWorkers()
{
    for (const QPointer<tools::SplitThread>& t : std::as_const(stopping()))
        if (t) t->wait();
    stopping().clear();
}

void ProgressBar4K::stopForQuit()
{
    if (ProgressBar4K* w = existing()) w->cancel();
    waitForWorkers();
}

// A cancel never waits for the cutting thread: it may be opening a long movie, whose index the
// libraries read without looking at the stop. The thread is told to stop and left to end by
// itself; it deletes itself then, and Quit waits for it.
void ProgressBar4K::stopWorker()
{
    if (!Thread1) return;
    tools::SplitThread* t = Thread1;
    Thread1 = nullptr;
    // The window goes at once; the user still hears of clips that could not take their places.
    QObject::connect(t, &tools::SplitThread::stoppedUnplaced, QCoreApplication::instance(), [](const QString& why) { msg::show(why); });
    t->stop();
    t->disconnect(this);
    if (t->isFinished()) {
        delete t;
        return;
    }
    t->setParent(nullptr);
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    stopping().removeAll(nullptr);
    stopping() << t;
}

void ProgressBar4K::endWindow()
{
    closing_ = true;
    Timer1->stop();
    close();
}

void ProgressBar4K::cancel()
{
    stopWorker();
    endWindow();
}
