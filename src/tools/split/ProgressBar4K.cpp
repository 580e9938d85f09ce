#include "tools/split/ProgressBar4K.h"

#include "platform/Media.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/ToolWindow.h"
#include "tools/split/Window4k.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    for (int i = 0; i < plan_.clips.size(); ++i) {
        if (stop_) return;
        emit clipStarting(i + 1);
        const bool written = media::cut(plan_.movie, plan_.clipSeconds * i, plan_.clipSeconds, plan_.clips.at(i), &stop_);
        if (stop_) return;
        if (!written) {
            emit clipFailed(plan_.clips.at(i));
            return;
        }
        emit clipWritten(i + 1);
    }
    // The clips must add up to the movie: read here, off the window's thread.
    const QStringList& clips = plan_.clips;
    emit allWritten(partsCheck(plan_.movie, [&clips](int n) { return clips.value(n - 1); })(&stop_));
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

void ProgressBar4K::stopWorker()
{
    if (!Thread1) return;
    Thread1->stop();
    Thread1->wait();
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
