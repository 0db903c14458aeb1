#pragma once
// A small pool of worker threads that makes thumbnails of drawings the grid
// cannot take from a preview (DXF, DWF, DWG without one). A worker first looks
// in the shared freedesktop cache, else draws the thumbnail (QImage only) and
// stores it there. Finished pictures reach the GUI thread as queued signals,
// so the GUI thread's part is only to place them.

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThumbRenderPool : public QObject {
    Q_OBJECT
public:
    // `threads` workers, started by the first request; 0 picks two, or one
    // on a single processor. Call from the GUI thread.
    explicit TThumbRenderPool(int threads = 0, QObject* parent = nullptr);
    // Drops what is still waiting and waits for the pictures being drawn.
    ~TThumbRenderPool() override;

    // Queues the thumbnail of `path` for grid entry `index`, drawn to fit a
    // square of `side` pixels (the cache's normal or large size above it).
    void Request(int index, const QString& path, int side);
    // Removes the waiting requests that `keep` rejects and returns their
    // indices, e.g. entries scrolled out of sight or gone with a rebuild.
    QList<int> Withdraw(const std::function<bool(int index, const QString& path)>& keep);
    int Waiting() const;
    int Threads() const { return threads_; }

signals:
    // On the GUI thread: the picture for `index`, null when none could be made.
    void thumbnailReady(int index, const QString& path, const QImage& picture);

private:
    struct Job {
        int index;
        QString path;
        int side;
    };
    void work();

    const int threads_;
    std::vector<std::thread> workers_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
};

// What one worker does for one file: the cached thumbnail when it is still
// valid, else a new one, stored in the cache (or the failure remembered).
QImage CachedDrawingThumbnail(const QString& path, int side);
