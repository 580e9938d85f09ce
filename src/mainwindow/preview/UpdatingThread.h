#pragma once
// The grid's rendering workers: a few threads that decode previews into the preview cache in the order the
// grid wants them (the cells on screen first, then outward row by row) and report each item back through
// queued signals. They never touch a widget or an item: the grid hands each result to its item on its own
// thread. Work the grid no longer wants (another cell size, other items, a stop) is dropped unreported.
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

// What the grid and its workers share, always under the mutex.
struct RenderShared {
    QMutex mutex;
    QWaitCondition wake;            // new work, or the end of the workers
    QWaitCondition settled;         // a worker finished a picture
    QStringList files;              // item i's picture file; empty text: an item the grid renders itself
    int w = 0;                      // the cell size the work is for
    int h = 0;
    int generation = 0;             // changes when the items are replaced
    int ticket = 0;                 // changes whenever work in hand stops counting (cell size, items, stop)
    std::deque<int> queue;          // items wanted, most wanted first
    int visibleLeft = 0;            // how many of the first queue entries are cells on screen
    int nearLeft = 0;               // how many are on screen or on the next or previous screen
    QSet<int> lastUpdated;          // items rendered at the current cell size
    QSet<int> inFlight;             // items being decoded right now
    bool passActive = false;        // a pass after a size change runs: it renders beyond the neighbouring screens
    qint64 passSpentNs = 0;         // decoding time the pass has spent so far (all workers)
    bool stop = false;
};

class UpdatingThread : public QObject {
    Q_OBJECT
public:
    // How much decoding time a pass after a size change may spend: beyond it, only cells on screen are rendered
    // (and, once the user scrolls, the screens next to the view).
    static constexpr qint64 kPassBudgetNs = 1'500'000'000;

    explicit UpdatingThread(RenderShared* shared, QObject* parent = nullptr);
    ~UpdatingThread() override;

    // Replaces the work in hand: the items in order, the first visibleCount of them on screen, the first
    // nearCount on screen or on the neighbouring screens (rendered; the rest only within a pass, which ends when
    // its work is done or its time is spent).
    void want(const std::vector<int>& order, int visibleCount, int nearCount);
    // Drops the work in hand and waits for the pictures being decoded; returns at once when none is.
    void abort();
    bool isRunning() const;
    int workerCount() const { return int(workers_.size()); }

signals:
    // Item index was rendered for a cell of w x h: its picture is in the preview cache.
    void rendered(int generation, int index, int w, int h);
    void working();   // time for one frame of the busy indicator (at most every 100 ms)

private:
    void work();
    void tick();

    RenderShared* shared_;
    std::vector<std::thread> workers_;
    std::atomic<qint64> lastTickMs_{0};
    std::atomic<int> decodedSinceTrim_{0};
};
