#include "mainwindow/preview/UpdatingThread.h"

#include "mainwindow/preview/PreviewableObject.h"

#include <QMutexLocker>

UpdatingThread::UpdatingThread(RenderShared* shared, QObject* parent) : QThread(parent), shared_(shared) {}

UpdatingThread::~UpdatingThread() { abort(); }

void UpdatingThread::Update(const QStringList& files, int w, int h, int generation)
{
    abort();
    files_ = files;
    w_ = w;
    h_ = h;
    generation_ = generation;
    shouldAbort_ = false;   // cleared before the start, so an abort asked for right after is never lost
    running_ = true;
    start();
}

void UpdatingThread::abort()
{
    shouldAbort_ = true;
    if (QThread::isRunning()) wait();
    running_ = false;
}

bool UpdatingThread::renderOne(int index, bool visible)
{
    {
        QMutexLocker lock(&shared_->mutex);
        if (index < 0 || index >= files_.size() || shared_->lastUpdated.contains(index)) return false;
    }
    const QString& file = files_.at(index);
    if (!file.isEmpty()) previews::render(file, w_, h_);
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->lastUpdated.insert(index);
    }
    emit rendered(generation_, index, w_, h_, visible);
    return true;
}

void UpdatingThread::drawWorking()
{
    if (lastTick_.isValid() && lastTick_.elapsed() <= 100) return;
    lastTick_.start();
    emit working();
}

void UpdatingThread::run()
{
    const int n = int(files_.size()) - 1;
    for (int i = 0; i <= n && !shouldAbort_; ++i) {
        drawWorking();
        // The cells on screen first: the grid refills the queue whenever it paints.
        while (!shouldAbort_) {
            int k = -1;
            {
                QMutexLocker lock(&shared_->mutex);
                if (shared_->visibleQueue.empty()) break;
                k = shared_->visibleQueue.front();
                shared_->visibleQueue.pop_front();
            }
            renderOne(k, true);
            drawWorking();
        }
        renderOne(i, false);
    }
    if (shouldAbort_) emit aborted(generation_);
    running_ = false;
}
