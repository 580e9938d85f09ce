#include "tools/split/ProgressBar4K.h"

#include "platform/Media.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/ToolWindow.h"
#include "tools/split/Window4k.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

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

void SplitThread::run()
{
    media::Cutter cutter(plan_.movie, &stop_);
    for (int i = 0; i < plan_.clips.size(); ++i) {
        if (stop_) return;
        emit clipStarting(i + 1);
        // The last clip runs to the movie's end, whatever the movie's length as it was read.
        const bool last = i == plan_.clips.size() - 1;
        const bool written = cutter.cut(plan_.clipSeconds * i, last ? HUGE_VAL : plan_.clipSeconds, plan_.clips.at(i));
        if (stop_) return;
        if (!written) {
            emit clipFailed(plan_.clips.at(i));
            return;
        }
        emit clipWritten(i + 1);
    }
    // The clips must add up to the movie: read here, off the window's thread.
    const QStringList& clips = plan_.clips;
    const QString problem = partsCheck(plan_.movie, [&clips](int n) { return clips.value(n - 1); })(&stop_);
    if (!stop_) emit allWritten(problem);
}

} // namespace tools

jobs::ClientLink<tools::ClipClient> ProgressBar4K::link = jobs::linkTo<Window4k, tools::ClipClient>();

ProgressBar4K::ProgressBar4K() : ProgressWindow(QStringLiteral("ProgressBar4K"), nullptr, tools::panelRect, 250, true)
{
    setMaximum(999);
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
    setMaximum(100);
    Thread1 = new tools::SplitThread(plan, this);
    // A report already on its way when the user cancelled is dropped (closing_).
    auto bar = [this](int n) {
        if (!closing_) setValue(int(double(n) / count_ * 100.0));
    };
    connect(Thread1, &tools::SplitThread::clipStarting, this, bar);
    connect(Thread1, &tools::SplitThread::clipWritten, this, [bar](int i) { bar(i + 1); });
    connect(Thread1, &tools::SplitThread::allWritten, this, [this, clips = plan.clips](const QString& problem) {
        if (closing_) return;
        if (!problem.isEmpty()) {
            // Clips that do not add up to the movie are no split: they go, as a failed job's parts do.
            for (const QString& clip : clips) QFile::remove(clip);
            endWindow();
            msg::show(problem);
            return;
        }
        if (tools::ClipClient* c = link.get()) c->jobDone();
        endWindow();
    });
    connect(Thread1, &tools::SplitThread::clipFailed, this, [this](const QString& clip) {
        if (closing_) return;
        endWindow();
        msg::show(QStringLiteral("The clip \"%1\" could not be written.").arg(QFileInfo(clip).fileName()));
    });
    Thread1->start();
}

namespace {
// Cutting threads told to stop that have not ended yet; Quit waits for them (each ends within a
// packet's reading and removes its unfinished clip).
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

// A cancel never waits for the cutting thread: it may be opening a long movie, whose index the
// libraries read without looking at the stop. The thread is told to stop and left to end by
// itself; it deletes itself then, and Quit waits for it.
void ProgressBar4K::stopWorker()
{
    if (!Thread1) return;
    tools::SplitThread* t = Thread1;
    Thread1 = nullptr;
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
    static const bool quitWaits = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { waitForWorkers(); });
        return true;
    }();
    (void)quitWaits;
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
