#include "ThumbRenderPool.h"

#include "DrawingThumbnail.h"
#include "ThumbnailCache.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

QImage CachedDrawingThumbnail(const QString& path, int side) {
    const TThumbnailSize size = ThumbnailSizeFor(side);
    // Opaque, as the grid shows them: the cache's RGBA and a new drawing then
    // scale to the same pixels.
    const QImage cached = LoadCachedThumbnail(path, size);
    if (!cached.isNull()) return cached.convertToFormat(QImage::Format_RGB32);
    if (HasThumbnailFailure(path)) return {};
    const TDrawingThumbnail made = MakeDrawingThumbnail(path, int(size));
    if (made.Image.isNull()) {
        SaveThumbnailFailure(path);
        return {};
    }
    SaveCachedThumbnail(path, size, made.Image);
    return made.Image.convertToFormat(QImage::Format_RGB32);
}

TThumbRenderPool::TThumbRenderPool(int threads, QObject* parent)
    : QObject(parent), threads_(threads > 0 ? threads : std::clamp(QThread::idealThreadCount(), 1, 2)) {}

TThumbRenderPool::~TThumbRenderPool() {
    {
        std::lock_guard l(m_);
        stopping_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void TThumbRenderPool::Request(int index, const QString& path, int side) {
    // Workers start with the first request: a folder of DWGs with previews
    // never needs them.
    if (workers_.empty())
        for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    {
        std::lock_guard l(m_);
        jobs_.push_back({index, path, side});
    }
    cv_.notify_one();
}

QList<int> TThumbRenderPool::Withdraw(const std::function<bool(int, const QString&)>& keep) {
    QList<int> dropped;
    std::lock_guard l(m_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (keep(it->index, it->path)) {
            ++it;
        } else {
            dropped.append(it->index);
            it = jobs_.erase(it);
        }
    }
    return dropped;
}

int TThumbRenderPool::Waiting() const {
    std::lock_guard l(m_);
    return int(jobs_.size());
}

void TThumbRenderPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock l(m_);
            cv_.wait(l, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        QImage picture;
        try {
            picture = CachedDrawingThumbnail(job.path, job.side);
        } catch (...) {
            // A file that breaks the reader costs its own thumbnail only.
        }
        // Dropped unread when the pool is gone by the time it arrives.
        QMetaObject::invokeMethod(
            this, [this, job, picture] { emit thumbnailReady(job.index, job.path, picture); },
            Qt::QueuedConnection);
    }
}
