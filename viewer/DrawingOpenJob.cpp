/*
 * Runs one drawing open on a worker thread. The steps are: post the file's preview picture, read
 * the file, resolve the drawing and its layouts, turn an Ok result into Cancelled if a cancel was
 * asked for, then decode a picture-only result. The result members are written only on the worker
 * thread, before finished_ is set. Both signals are posted as queued calls, so they are emitted in
 * the thread of this object.
 */
#include "DrawingOpenJob.h"

#include <QMetaObject>

#include "cad/io/DrawingLoader.h"
#include "cad/io/EmbeddedPicture.h"
#include "cad/render/Layouts.h"
#include "cad/render/Resolve.h"

namespace {
// Reading the file and its objects is most of the work; resolving the rest.
constexpr double kReadShare = 0.85;
}  // namespace

DrawingOpenJob::DrawingOpenJob(std::string path, cad::render::ResolveOptions options, QObject* parent)
    : QObject(parent), path_(std::move(path)), options_(std::move(options)) {}

// The thread is always joined before destruction, because destroying a joinable std::thread
// terminates the program.
DrawingOpenJob::~DrawingOpenJob() {
    cancel();
    if (worker_.joinable()) worker_.join();
}

void DrawingOpenJob::start() {
    // A second call to start is ignored while a thread exists.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { run(); });
}

void DrawingOpenJob::run() {
    // A DWG's preview is a few reads away: show it while the drawing loads.
    const std::vector<std::uint8_t> picture = cad::dwgPreviewPictureOfFile(path_);
    if (!picture.empty()) {
        QImage image = QImage::fromData(picture.data(), int(picture.size()));
        if (!image.isNull())
            QMetaObject::invokeMethod(
                this, [this, image] { emit pictureReady(image); }, Qt::QueuedConnection);
    }
    cad::ReadContext context;
    context.cancel = &cancel_;
    // Reading fills 0..850 permille, so a read share of 0.5 shows as 425. Out-of-range shares are
    // clamped first.
    context.progress = [this](double share) {
        progress_.store(int(1000 * kReadShare * std::clamp(share, 0.0, 1.0)), std::memory_order_relaxed);
    };
    result_ = cad::loadDrawingFile(path_, context);
    if (result_.status == cad::LoadStatus::Ok && result_.drawing && !cancelled()) {
        progress_.store(int(1000 * kReadShare));
        resolved_ = cad::render::resolveDrawing(*result_.drawing, options_);
        result_.diagnostics.merge(resolved_->diagnostics);
        layouts_ = cad::render::resolveLayouts(*result_.drawing, resolved_, result_.diagnostics, options_);
    }
    // Only an Ok result becomes Cancelled. A load that failed keeps its own status.
    if (cancelled() && result_.status == cad::LoadStatus::Ok) {
        result_ = cad::failedLoad(cad::LoadStatus::Cancelled, result_.format);
        resolved_.reset();
        layouts_.reset();
    }
    // Decoded here, not on the GUI thread.
    if (result_.pictureOnly())
        picture_ = QImage::fromData(result_.picture.data(), int(result_.picture.size()));
    progress_.store(1000);
    finished_.store(true);
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}
