#pragma once
// Reads and resolves one drawing on a worker thread, so that the window keeps
// painting while a large file opens. Progress is a number the GUI polls; a
// cancel asks the readers to stop at their next check.

#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "cad/io/LoadResult.h"
#include "cad/render/Resolve.h"

namespace cad::render {
struct ResolvedLayouts;
}

class DrawingOpenJob : public QObject {
    Q_OBJECT
public:
    // `path` holds the file name's bytes (see EncodePath); `options` say how
    // to resolve it (the font folder among them).
    explicit DrawingOpenJob(std::string path, cad::render::ResolveOptions options = {},
                            QObject* parent = nullptr);
    // Cancels a running job and waits for its thread.
    ~DrawingOpenJob() override;

    void start();
    void cancel() { cancel_.store(true); }
    bool cancelled() const { return cancel_.load(); }
    bool isFinished() const { return finished_.load(); }
    // Share of the work done, 0..1000.
    int progressPermille() const { return progress_.load(std::memory_order_relaxed); }

    // Valid once finished() was emitted.
    cad::LoadResult& result() { return result_; }
    std::shared_ptr<cad::render::ResolvedDrawing> resolved() const { return resolved_; }
    // The model and the sheets, each tab ready to draw.
    std::shared_ptr<cad::render::ResolvedLayouts> layouts() const { return layouts_; }
    // The file's own picture, decoded here, when only that can be shown.
    const QImage& picture() const { return picture_; }

signals:
    // The file's own picture, found before the drawing is read (DWG previews).
    void pictureReady(const QImage& picture);
    void finished();

private:
    void run();

    std::string path_;
    cad::render::ResolveOptions options_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> progress_{0};
    cad::LoadResult result_;
    std::shared_ptr<cad::render::ResolvedDrawing> resolved_;
    std::shared_ptr<cad::render::ResolvedLayouts> layouts_;
    QImage picture_;
};
