#include "mainwindow/preview/UpdatingThread.h"

#include "mainwindow/preview/PreviewableObject.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QThread>
#include <ctime>

namespace {
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Handing freed memory back costs page faults later: worth it after a good many pictures only.
constexpr int kTrimAfter = 256;

// Enough threads to use more than one core, few enough to leave the rest of the machine alone.
int workersFor(int cores) { return qBound(2, cores / 2, 4); }
} // namespace

UpdatingThread::UpdatingThread(RenderShared* shared, QObject* parent) : QObject(parent), shared_(shared)
{
    previews::boundMemory();
    const int n = workersFor(QThread::idealThreadCount());
    for (int i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
}

UpdatingThread::~UpdatingThread()
{
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->stop = true;
        ++shared_->ticket;
        shared_->queue.clear();
        shared_->wake.wakeAll();
    }
    for (std::thread& t : workers_) t.join();
}

void UpdatingThread::want(const std::vector<int>& order, int visibleCount, int nearCount)
{
    QMutexLocker lock(&shared_->mutex);
    shared_->queue.assign(order.begin(), order.end());
    shared_->visibleLeft = visibleCount;
    shared_->nearLeft = nearCount;
    if (!order.empty()) shared_->wake.wakeAll();
}

void UpdatingThread::abort()
{
    QMutexLocker lock(&shared_->mutex);
    ++shared_->ticket;
    shared_->queue.clear();
    shared_->visibleLeft = 0;
    shared_->nearLeft = 0;
    shared_->passActive = false;
    while (!shared_->inFlight.isEmpty()) shared_->settled.wait(&shared_->mutex);
}

bool UpdatingThread::isRunning() const
{
    QMutexLocker lock(&shared_->mutex);
    return !shared_->queue.empty() || !shared_->inFlight.isEmpty();
}

void UpdatingThread::tick()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = lastTickMs_.load();
    if (now - last > 100 && lastTickMs_.compare_exchange_strong(last, now)) emit working();
}

void UpdatingThread::work()
{
    RenderShared& s = *shared_;
    QMutexLocker lock(&s.mutex);
    for (;;) {
        if (s.queue.empty() && s.inFlight.isEmpty()) s.passActive = false;   // the pass is complete
        while (!s.stop && s.queue.empty()) s.wake.wait(&s.mutex);
        if (s.stop) return;
        if (s.passActive && s.passSpentNs >= kPassBudgetNs && s.visibleLeft < int(s.queue.size())) {
            // The pass has spent its time: what is on screen still gets its pictures, the rest waits until
            // it comes near the view.
            s.queue.resize(size_t(s.visibleLeft));
            s.nearLeft = s.visibleLeft;
            s.passActive = false;
            if (s.queue.empty()) continue;
        }
        const int k = s.queue.front();
        s.queue.pop_front();
        const bool wanted = s.nearLeft > 0 || s.passActive;
        s.visibleLeft = qMax(0, s.visibleLeft - 1);
        s.nearLeft = qMax(0, s.nearLeft - 1);
        if (!wanted || k < 0 || k >= s.files.size() || s.files.at(k).isEmpty() || s.lastUpdated.contains(k)
            || s.inFlight.contains(k))
            continue;
        const QString file = s.files.at(k);
        const int w = s.w;
        const int h = s.h;
        const int ticket = s.ticket;
        const int generation = s.generation;
        s.inFlight.insert(k);
        lock.unlock();

        tick();
        const qint64 started = threadCpuNs();
        previews::render(file, w, h);
        const qint64 spent = threadCpuNs() - started;
        const int decoded = decodedSinceTrim_.fetch_add(1) + 1;

        lock.relock();
        s.inFlight.remove(k);
        s.settled.wakeAll();
        if (ticket == s.ticket) {
            s.passSpentNs += spent;
            s.lastUpdated.insert(k);
            emit rendered(generation, k, w, h);
        }
        if (s.queue.empty() && s.inFlight.isEmpty() && decoded >= kTrimAfter) {
            // All done for now: hand the memory freed by dropped previews back to the system.
            decodedSinceTrim_ = 0;
            lock.unlock();
            previews::releaseFreeMemory();
            lock.relock();
        }
    }
}
