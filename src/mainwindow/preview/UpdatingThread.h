#pragma once
// The grid's rendering worker: renders the previews of the cells on screen first (each cell repainted as
// soon as its item is ready), then every other item, skipping items already rendered at the cell size.
// It never touches a widget or an item: it decodes files into the preview cache and reports each item
// back to the grid through queued signals; the grid hands the result to the item on its own thread.
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <deque>

// What the grid and its worker share, always under the mutex.
struct RenderShared {
    QMutex mutex;
    std::deque<int> visibleQueue;   // cells on screen in drawing order, refilled by every paint
    QSet<int> lastUpdated;          // items rendered at the current cell size
};

class UpdatingThread : public QThread {
    Q_OBJECT
public:
    UpdatingThread(RenderShared* shared, QObject* parent = nullptr);
    ~UpdatingThread() override;

    // Starts a run over the given item files (empty text: an item the grid renders itself) for a cell of w x h.
    // The caller stops a previous run first.
    void Update(const QStringList& files, int w, int h, int generation);
    // Asks a run to stop and waits until it has; returns at once when none runs.
    void abort();
    bool isRunning() const { return running_.load(); }

signals:
    // Item index was rendered for a cell of w x h; visible: it was on screen, repaint its cell.
    void rendered(int generation, int index, int w, int h, bool visible);
    void working();                       // time for one frame of the busy indicator (at most every 100 ms)
    void aborted(int generation);

protected:
    void run() override;

private:
    bool renderOne(int index, bool visible);
    void drawWorking();

    RenderShared* shared_;
    QStringList files_;
    int w_ = 0;
    int h_ = 0;
    int generation_ = 0;
    std::atomic<bool> shouldAbort_{false};
    std::atomic<bool> running_{false};
    QElapsedTimer lastTick_;
};
