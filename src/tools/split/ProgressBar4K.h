#pragma once
// The progress window of sQTime (Window4k), which does the job itself: a worker thread cuts the
// movie into clips of a fixed length through the movie layer, the bar moves before and after
// each clip, and at the end the tool window hears of it (jobDone()).
#include "jobs/ProgressWindow.h"

#include <QStringList>
#include <QThread>
#include <atomic>

namespace tools {

// Clip `number` of a split towards `destination`: in the destination's folder, its file name less
// the last four characters (the extension, as a rule), "_", the number, ".mov".
QString clipPath(const QString& destination, int number);

// What the cut asks of its tool window as it starts: the window's fields as they stand (the movie's
// path, the clip length in seconds, the count of clips and the destination), read once.
struct ClipRequest {
    QString movie, clipSeconds, count, destination;
};
class ClipClient : public virtual jobs::JobClient {
public:
    virtual ClipRequest clipRequest() const = 0;
};

// What one split needs, copied from the tool window when it starts.
struct SplitPlan {
    QString movie;
    double clipSeconds = 0;
    QStringList clips;     // clip i + 1 covers clipSeconds * i .. clipSeconds * (i + 1)
};

// Cuts the clips one after the other, then checks that they add up to the movie; stop() ends it
// between clips or within one (the unfinished clip is removed, finished ones stay). It never
// touches a widget: it reports through signals.
class SplitThread : public QThread {
    Q_OBJECT
public:
    SplitThread(const SplitPlan& plan, QObject* parent);
    void stop() { stop_ = true; }

signals:
    void clipStarting(int number);
    void clipWritten(int number);
    void clipFailed(const QString& clip);
    // Every clip is written; `problem` is "" when they add up to the movie, else what is wrong.
    void allWritten(const QString& problem);

protected:
    void run() override;

private:
    const SplitPlan plan_;
    std::atomic_bool stop_{false};
};

} // namespace tools

class ProgressBar4K : public jobs::ProgressWindow, public SingleWindow<ProgressBar4K> {
    Q_OBJECT
public:
    ProgressBar4K();
    ~ProgressBar4K() override;
    static jobs::ClientLink<tools::ClipClient> link;   // the window it cuts for and reports to

    QPushButton* GoButton1 = nullptr;
    tools::SplitThread* Thread1 = nullptr;

    // The cancel icon and the close box: the worker is told to stop and the window closes at once.
    void cancel() override;
    // Waits until the cutting threads told to stop have ended (Quit does).
    static void waitForWorkers();

protected:
    void Timer1_Action() override {}

private:
    void GoButton1_Action();
    void stopWorker();
    void endWindow();
    int count_ = 0;
};
