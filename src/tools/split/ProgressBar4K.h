#pragma once
// The progress window of sQTime (Window4k), which does the job itself: a worker thread cuts the
// movie into clips of a fixed length through the movie layer, the bar moves before and after
// each clip, and at the end the tool window hears of it (jobDone()).
#include "jobs/ProgressWindow.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace tools {

// Clip `number` of a split towards `destination`: in the destination's folder, its file name less
// the last four characters (the extension, as a rule), "_", the number, ".mov".
QString clipPath(const QString& destination, int number);

// What the cut asks of its tool window as it starts: the window's fields as they stand (the movie's
// path, the clip length in seconds, the count of clips and the destination), read once, and the
// files at clips' names that the user agreed to have replaced, as they were when asked.
struct ClipRequest {
    QString movie, clipSeconds, count, destination;
    jobs::EarlierFiles agreed;
};
class ClipClient : public virtual jobs::JobClient {
public:
    virtual ClipRequest clipRequest() const = 0;
};

// What one split needs, copied from the tool window when it starts.
struct SplitPlan {
    QString movie;
    double clipSeconds = 0;
    QStringList clips;           // clip i + 1 covers clipSeconds * i .. clipSeconds * (i + 1): its path
    jobs::StagingPtr staging;    // in the clips' folder: where they are written and checked
    jobs::EarlierFiles agreed;   // the files at clips' names the user agreed to have replaced
    // The check of the clips written (paths in the staging folder): "" when they add up to the
    // movie, else what is wrong. None: partsCheck's.
    std::function<QString(const QStringList& written, const std::atomic_bool* stop)> check;
};

// The points of a split that a test may stop it at (setSplitHook), on the cutting thread: a clip
// is written whole (the answer: its number), the next not begun; every clip is written and the
// check has not begun; the check has answered ("" when the clips passed) and nothing has been done
// with its answer yet.
enum class SplitStep { ClipWritten, Written, Checked };
void setSplitHook(const std::function<void(SplitStep step, const QString& answer)>& hook);

// Cuts the clips one after the other into the staging folder, checks that they add up to the
// movie, then moves them into place (Staging::commit, all or nothing), replacing the files the
// user agreed to lose at their names: a split that fails changes no file of the folder. stop()
// during the cut ends it between clips or within one (the unfinished clip is removed): the clips
// written whole until then move into place as they would have, taking only the agreed files at
// their own names. Once every clip is written the check decides: stop() before it has answered
// stops its reading, and nothing moves into place (the clips were not passed); a stop() after it
// has answered changes nothing of what it decided (passed: the clips move into place; failed:
// nothing does). The staging folder goes before the thread ends. It never touches a widget: it
// reports through signals.
class SplitThread : public QThread {
    Q_OBJECT
public:
    SplitThread(const SplitPlan& plan, QObject* parent);
    void stop();
    bool stopRequested() const { return stop_; }

signals:
    void clipStarting(int number);
    void clipWritten(int number);
    // Every clip is written and they add up to the movie: they move into place now.
    void clipsChecked();
    // The split has ended by itself (not stopped): "" when every clip is in its place, else what
    // went wrong (and nothing of the folder changed).
    void splitEnded(const QString& problem);
    // Stopped (a cancel), and its clips were not put in place: why (the check was stopped or had
    // failed, or the clips could not take their places), and what became of the folder.
    void stoppedUnplaced(const QString& problem);

protected:
    void run() override;

private:
    // How the cut and the check ended.
    enum class Verdict { CutStopped, Passed, Failed, CheckStopped };
    QString staged(int index) const;
    Verdict cutAndCheck(int* whole, QString* problem);
    QString putInPlace(int whole);
    QString told(Verdict verdict, const QString& why) const;

    const SplitPlan plan_;
    std::atomic_bool stop_{false};
    // The check's own stop: set by stop() only until the check has answered, so that an answer is
    // known to come from a whole reading or from a stopped one.
    std::atomic_bool checkStop_{false};
    std::mutex answer_;
    bool answered_ = false;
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
    // Waits until the cutting threads told to stop have ended.
    static void waitForWorkers();
    // What Quit (and SIGTERM, which quits the same way) does: the running cut is cancelled, and
    // every cutting thread ends before the program does, its whole clips in place and no temporary
    // of its left.
    static void stopForQuit();

protected:
    void Timer1_Action() override {}

private:
    void GoButton1_Action();
    void stopWorker();
    void endWindow();
    int count_ = 0;
};
