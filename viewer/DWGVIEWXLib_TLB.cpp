/*
 * Implements the drawing viewer widget. setDrawingFile runs a DrawingOpenJob while waiting in a
 * local event loop, then keeps one of three results: the read drawing with its resolved model and
 * layouts, only an embedded picture with a note, or an error text. view_ maps world coordinates to
 * widget pixels, and each tab keeps its own transform in tabViews_ while another tab is shown.
 * Painting goes through the cached frame_: invalidate marks it dirty and schedules a paint,
 * renderFrame draws the sheet, model or picture into it, and paintEvent adds the preview note and
 * the rubber band on top. The toolbar and the context menu share one set of actions that trigger
 * the public commands, and each command emits commandRun.
 */
#include "DWGVIEWXLib_TLB.h"

#include "PathBytes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>

#include "DrawingOpenJob.h"
#include "InputHoldOff.h"
#include "LayerDialog.h"
#include "LayoutBar.h"
#include "PrintDialog.h"
#include "PrintJob.h"
#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/DrawSheet.h"
#include "cad/render/Layouts.h"
#include "cad/render/Resolve.h"

using cad::render::Box2;
using cad::render::Vec2;

namespace {

using cad::render::kZoomAllMargin;
// wheelEvent raises this to the number of notches, which may be fractional. Two notches (240
// eighths of a degree) give 1.25^2 = 1.5625, and a touchpad delta of 60 gives about 1.118.
constexpr double kWheelStep = 1.25;  // zoom per notch of the wheel

// The first note is used when the load gave no note of its own. The second is shown instead for as
// long as a load is still running.
const QString kPreviewNote = QStringLiteral("仅显示预览图");
const QString kPreviewWhileLoadingNote = QStringLiteral("预览图（正在打开图形...）");

// Fonts are registered once per process, whichever control asks.
void addFontsFrom(const QString& folder) {
    // Paths already handed to the font database are kept for the whole process. A second control,
    // or a second setFontPath with the same folder, therefore registers those files again at no
    // point.
    static QSet<QString> loaded;
    // The folder itself and both spellings of a fonts subfolder are tried, and any of them that
    // does not exist is skipped.
    for (const QString& dir :
         {folder, folder + QStringLiteral("/Fonts"), folder + QStringLiteral("/fonts")}) {
        const QDir d(dir);
        if (!d.exists()) continue;
        const QStringList files =
            d.entryList({"*.ttf", "*.ttc", "*.otf", "*.TTF", "*.TTC", "*.OTF"}, QDir::Files);
        for (const QString& f : files) {
            const QString path = d.absoluteFilePath(f);
            if (loaded.contains(path)) continue;
            loaded.insert(path);
            // The path is marked before it is added, so each file is tried at most once per
            // process, whatever addApplicationFont returns.
            QFontDatabase::addApplicationFont(path);
        }
    }
}

}  // namespace

// Starts with no drawing: the viewport takes the widget's size, the toolbar lists the commands in
// a fixed order, and the layout bar stays hidden until a drawing with more than one tab arrives.
TDwgViewX::TDwgViewX(QWidget* parent) : QWidget(parent) {
    cad::render::registerCadFontSubstitutes();
    // paintEvent draws the whole widget from the frame every time, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves without a pressed button; mouseMoveEvent ignores them unless a pan
    // or a rubber band is under way.
    setMouseTracking(true);
    setMinimumSize(16, 16);
    view_.setViewportSize(width(), height());

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("DwgViewToolbar"));
    toolbar_->setAutoFillBackground(true);
    // Each entry pairs a label with the command its action triggers. buildMenu later reuses these
    // same actions, so the context menu shows them in this order.
    const struct {
        const char* text;
        void (TDwgViewX::*slot)();
    } tools[] = {
        {"移动", &TDwgViewX::Pan},          {"窗口缩放", &TDwgViewX::ZoomWindow},
        {"完整视图", &TDwgViewX::ZoomAll},  {"放大", &TDwgViewX::ZoomIn},
        {"缩小", &TDwgViewX::ZoomOut},      {"图层", &TDwgViewX::ShowLayers},
        {"打印", &TDwgViewX::PrintDrawing},
    };
    for (const auto& t : tools) {
        QAction* a = toolbar_->addAction(QString::fromUtf8(t.text));
        connect(a, &QAction::triggered, this, t.slot);
    }
    toolbar_->adjustSize();
    toolbar_->move(0, 0);
    toolbar_->setVisible(showToolbar_);

    layoutBar_ = new LayoutBar(this);
    layoutBar_->hide();
    // A tab picked on the bar goes through setCurrentLayout, exactly as a call from code does.
    connect(layoutBar_, &LayoutBar::layoutChosen, this, &TDwgViewX::setCurrentLayout);
}

TDwgViewX::~TDwgViewX() = default;

// True for a drawing that was read, or for one shown only by its picture. This includes the early
// picture that arrives during a load. False after a failed open.
bool TDwgViewX::hasDrawing() const {
    return resolved_ || !preview_.isNull();
}

// Drops everything of the previous drawing, including its diagnostics and the kept tab views. With
// layouts_ now null, placeLayoutBar hides the bar. The view itself is left for the caller to
// refit.
void TDwgViewX::clearDrawing() {
    drawing_.reset();
    resolved_.reset();
    layouts_.reset();
    tab_ = 0;
    tabViews_.clear();
    layoutBar_->clearLayouts();
    placeLayoutBar();
    preview_ = QImage();
    previewNote_.clear();
    errorText_.clear();
    diagnostics_ = {};
    setMode(Mode::Normal);
}

void TDwgViewX::setDrawingFile(const QString& path) {
    // An open started while another runs (only code can do that: input is held
    // off) supersedes it.
    if (job_) job_->cancel();
    clearDrawing();
    drawingFile_ = path;
    if (path.isEmpty()) {
        errorText_ = QStringLiteral("没有指定图纸文件。");
        zoomAllView();
        invalidate();
        return;
    }
    // Each open gets a new generation number. The picture callback and the code after the wait
    // compare against it, so results of an open that a later one superseded are dropped.
    const int generation = ++loadGeneration_;
    auto job = std::make_shared<DrawingOpenJob>(EncodePath(path).toStdString(), resolveOptions());
    job_ = job;
    // The embedded picture may arrive before the full read ends. It is shown at once, fitted at
    // one world unit per pixel, so the window is not blank during a slow load.
    connect(job.get(), &DrawingOpenJob::pictureReady, this, [this, generation](const QImage& picture) {
        if (generation != loadGeneration_) return;
        preview_ = picture;
        zoomAllView();
        invalidate();
    });
    // The window keeps painting while the drawing loads; the caller still
    // gets control back only once it has.
    QEventLoop wait;
    connect(job.get(), &DrawingOpenJob::finished, &wait, &QEventLoop::quit);
    QTimer progress;
    connect(&progress, &QTimer::timeout, this, [this, job] { emit loadProgress(job->progressPermille()); });
    // The load's progress is polled every 50 ms while the loop runs, and polling stops before any
    // result is looked at.
    progress.start(50);
    emit loadStarted();
    {
        // Input is held off for as long as this scope lasts, and the callback cancels the job when
        // the user asks to stop. Leaving the scope gives input back.
        InputHoldOff holdOff([job] { job->cancel(); });
        job->start();
        wait.exec();  // `finished` is queued, so it arrives here even for a quick load
    }
    progress.stop();
    // A later open has already cleared this state and now owns job_, so nothing of this result may
    // be applied.
    if (generation != loadGeneration_) return;  // a later open took over
    job_.reset();

    cad::LoadResult& r = job->result();
    // The early picture is dropped. It is shown again only when the read fails but the picture
    // survives.
    preview_ = QImage();
    if (r.status == cad::LoadStatus::Ok && r.drawing) {
        drawing_ = r.drawing;
        resolved_ = job->resolved();
        layouts_ = job->layouts();
    } else if (r.pictureOnly()) {
        // Versions the reader does not know, and files whose objects it
        // cannot follow, often still carry an intact picture of the drawing.
        preview_ = job->picture();
        previewNote_ = r.pictureNote.empty() ? kPreviewNote : QString::fromStdString(r.pictureNote);
    }
    diagnostics_ = std::move(r.diagnostics);
    // An error text is built only when nothing can be shown. It starts from the loader's message,
    // gains an extra line for an unsupported version, falls back to a default when it is still
    // empty, and has the file name put in front.
    if (!hasDrawing()) {
        errorText_ = QString::fromStdString(r.message);
        if (r.status == cad::LoadStatus::UnsupportedVersion)
            errorText_ = (errorText_.isEmpty() ? QString() : errorText_ + QLatin1Char('\n')) +
                         QStringLiteral("该文件暂时无法显示。");
        if (errorText_.isEmpty()) errorText_ = QStringLiteral("文件无法打开。");
        // A folder of drawings is opened one after another: say which one.
        const QString name = DisplayNameOfBytes(EncodePath(path.mid(path.lastIndexOf(u'/') + 1)));
        errorText_ = QStringLiteral("“%1”\n").arg(name) + errorText_;
    }
    // tab_ starts at the drawing's current layout, and every tab starts with no kept view, so its
    // first visit computes an opening view.
    if (layouts_) {
        tab_ = layouts_->current;
        tabViews_.assign(std::size_t(layouts_->count()), std::nullopt);
        layoutBar_->setLayouts(layouts_->names, tab_);
    }
    // The bar is placed before the views are computed, because drawingArea loses the bar's height
    // when the bar is shown.
    placeLayoutBar();
    openingViews();
    invalidate();
    emit loadFinished();
}

void TDwgViewX::cancelLoad() {
    if (job_) job_->cancel();
}

// The viewport size is refreshed first, since the area may have changed since the last fit.
void TDwgViewX::showWorldBox(const Box2& world, double margin) {
    const QRect area = drawingArea();
    view_.setViewportSize(area.width(), area.height());
    view_.fit(world, margin);
    invalidate();
}

// A new path re-resolves an open drawing with the new fonts. The user's layer switches are carried
// over by layer name, and the layouts are rebuilt on the new model and given the same switches.
void TDwgViewX::setFontPath(const QString& path) {
    fontPath_ = path;
    if (!path.isEmpty()) addFontsFrom(path);
    // Shape fonts are looked for there too: a drawing already open is set
    // again in the fonts now at hand.
    if (drawing_) {
        auto again = cad::render::resolveDrawing(*drawing_, resolveOptions());
        if (resolved_)
            for (const auto& l : resolved_->layers) again->setLayerOn(l.name, l.on);
        resolved_ = std::move(again);
        cad::Diagnostics unused;  // the load's own were kept; these are the same
        if (layouts_) {
            layouts_ = cad::render::resolveLayouts(*drawing_, resolved_, unused, resolveOptions());
            layouts_->copyLayerSwitches(*resolved_);
        }
    }
    invalidate();
}

// The font folder goes through EncodePath, so its bytes reach the resolver as they are on disk.
cad::render::ResolveOptions TDwgViewX::resolveOptions() const {
    cad::render::ResolveOptions o;
    o.fontPath = EncodePath(fontPath_).toStdString();
    return o;
}

void TDwgViewX::setShowToobar(bool show) {
    showToolbar_ = show;
    toolbar_->setVisible(show);
}

void TDwgViewX::setEnableContextMenu(bool enable) {
    contextMenu_ = enable;
}

void TDwgViewX::setBackground(short index) {
    background_ = index;
    invalidate();
}

// Decides what zoom to extents fits. That is the shown tab's extents when layouts exist, otherwise
// the model's, otherwise the picture's pixel rectangle (a 400x300 picture gives (0,0)-(400,300)).
// With nothing open it is an empty box.
Box2 TDwgViewX::contentExtents() const {
    if (layouts_) return layouts_->extents(tab_);
    if (resolved_) return resolved_->extents;
    if (!preview_.isNull()) return Box2::of({0, 0}, {double(preview_.width()), double(preview_.height())});
    return {};
}

// Fits into drawingArea rather than the whole widget, so nothing lands under the layout bar. It
// does not repaint; callers invalidate.
void TDwgViewX::zoomAllView() {
    const QRect area = drawingArea();
    view_.setViewportSize(area.width(), area.height());
    view_.fit(contentExtents(), kZoomAllMargin);
}

// A tab opens at the view it was saved with, unless zoom to extents on
// opening is asked for or that view shows nothing.
void TDwgViewX::openingViews() {
    // A picture or an empty control has no saved view, so its content is simply fitted.
    if (!layouts_) {
        zoomAllView();
        return;
    }
    const QRect area = drawingArea();
    view_ = cad::render::openingView(*layouts_, tab_, area.width(), area.height(), openZoomExtend_);
}

std::shared_ptr<cad::render::ResolvedDrawing> TDwgViewX::resolvedDrawing() const {
    if (layouts_ && layouts_->isSheet(tab_)) return layouts_->sheets[std::size_t(tab_)]->paper;
    return resolved_;
}

std::shared_ptr<const cad::render::ResolvedSheet> TDwgViewX::shownSheet() const {
    if (layouts_ && layouts_->isSheet(tab_)) return layouts_->sheets[std::size_t(tab_)];
    return nullptr;
}

int TDwgViewX::layoutCount() const {
    return layouts_ ? layouts_->count() : 0;
}

// Indices out of range and the tab already shown are ignored. The view of the tab being left is
// kept. The new tab gets back its kept view, sized to the current area because the widget may have
// been resized meanwhile, or its opening view on a first visit. Going 0, 2, then 0 returns the
// model to exactly where it was.
void TDwgViewX::setCurrentLayout(int index) {
    if (!layouts_ || index < 0 || index >= layouts_->count() || index == tab_) return;
    tabViews_[std::size_t(tab_)] = view_;
    tab_ = index;
    const QRect area = drawingArea();
    if (const auto& kept = tabViews_[std::size_t(index)]) {
        view_ = *kept;
        view_.setViewportSize(area.width(), area.height());
    } else {
        view_ = cad::render::openingView(*layouts_, tab_, area.width(), area.height(), openZoomExtend_);
    }
    layoutBar_->setCurrentIndex(index);
    setMode(Mode::Normal);
    invalidate();
    emit layoutChanged(index);
}

// The bar sits at the bottom, so the area ends one row above it: an 800x600 widget with a bar at
// y=576 gives rows 0 to 575. A rectangle that is not valid becomes 1x1, which keeps the viewport
// and frame sizes nonzero.
QRect TDwgViewX::drawingArea() const {
    QRect r = rect();
    if (layoutBar_->isVisible()) r.setBottom(layoutBar_->geometry().top() - 1);
    return r.isValid() ? r : QRect(0, 0, 1, 1);
}

void TDwgViewX::placeLayoutBar() {
    // A drawing with no sheets has nothing to switch to.
    const bool show = showLayoutBar_ && layouts_ && layouts_->count() > 1;
    if (show) {
        const int h = layoutBar_->sizeHint().height();
        // The bar spans the full width along the bottom edge, at its preferred height.
        layoutBar_->setGeometry(0, height() - h, width(), h);
    }
    layoutBar_->setVisible(show);
    const QRect area = drawingArea();
    // The viewport follows the area, because showing or hiding the bar changes its height. The
    // frame is only marked dirty; no paint is scheduled here.
    view_.setViewportSize(area.width(), area.height());
    frameDirty_ = true;
}

void TDwgViewX::setShowLayoutBar(bool show) {
    showLayoutBar_ = show;
    placeLayoutBar();
    update();
}

void TDwgViewX::setBlackAndWhite(bool on) {
    blackAndWhite_ = on;
    invalidate();
}

// Values that are not finite, or not above zero, leave the previous scale in place.
void TDwgViewX::setPrintScale(double n) {
    if (std::isfinite(n) && n > 0) print_.scale = n;
}

// Every change to what is drawn goes through here. The cached frame is marked for redraw, a paint
// is scheduled, and viewChanged is emitted. A plain update(), as used for the rubber band, reuses
// the frame.
void TDwgViewX::invalidate() {
    frameDirty_ = true;
    update();
    emit viewChanged();
}

// Changing mode drops any half-drawn rubber band, but a pan already in progress is left alone.
void TDwgViewX::setMode(Mode m) {
    mode_ = m;
    rubberBand_ = false;
    setCursor(m == Mode::Pan          ? Qt::OpenHandCursor
              : m == Mode::ZoomWindow ? Qt::CrossCursor
                                      : Qt::ArrowCursor);
}

void TDwgViewX::ZoomAll() {
    zoomAllView();
    invalidate();
    emit commandRun(QStringLiteral("ZoomAll"));
}

void TDwgViewX::ZoomIn() {
    view_.zoom(2);
    invalidate();
    emit commandRun(QStringLiteral("ZoomIn"));
}

void TDwgViewX::ZoomOut() {
    view_.zoom(0.5);
    invalidate();
    emit commandRun(QStringLiteral("ZoomOut"));
}

// This only arms the mode; the zoom itself happens on the next left-button drag and release.
void TDwgViewX::ZoomWindow() {
    setMode(Mode::ZoomWindow);
    emit commandRun(QStringLiteral("ZoomWindow"));
}

void TDwgViewX::Pan() {
    setMode(Mode::Pan);
    emit commandRun(QStringLiteral("Pan"));
}

// The dialog works on the model's layer table. On each change its callback copies the switches to
// every sheet and calls repaint() to draw at once, so the change shows while the modal dialog is
// still open.
void TDwgViewX::ShowLayers() {
    LayerDialog dialog(
        resolved_.get(), cad::render::backgroundColour(background_),
        [this] {
            // One layer table for every tab.
            if (layouts_ && resolved_) layouts_->copyLayerSwitches(*resolved_);
            invalidate();
            repaint();
        },
        this);
    dialog.exec();
    emit commandRun(QStringLiteral("ShowLayers"));
}

// Returns the text of the last failed open. It is empty after a successful one, because
// clearDrawing empties it.
QString TDwgViewX::OpenErrorText() {
    const QString text = errorText_;
    emit commandRun(QStringLiteral("OpenErrorText"));
    return text;
}

// There are three paths. With noWindow set, printTo prints straight away. With a read drawing, the
// control's own dialog opens, prefilled from the print properties. For a picture, the system
// dialog opens. With nothing open, the method only emits commandRun.
void TDwgViewX::PrintDrawing() {
    if (hasDrawing()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QFileInfo(drawingFile_).fileName());
        if (print_.noWindow) {
            printTo(printer);
        } else if (layouts_ && drawing_) {
            const PrintChoice initial = initialPrintChoice(print_, *layouts_, tab_, drawing_->header);
            const QFileInfo file(drawingFile_);
            // The suggested PDF goes beside the drawing: /d/plan.v2.dwg gives /d/plan.v2.pdf,
            // because completeBaseName drops only the last suffix.
            const QString pdf = file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
            TPrintDialog dialog(*layouts_, tab_, drawing_->header, initial, view_.visibleWorld(), pdf, this);
            if (dialog.exec() == QDialog::Accepted) {
                // An empty printer name means the dialog chose to write the PDF file.
                if (dialog.printerName().isEmpty()) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(dialog.pdfFile());
                } else {
                    printer.setPrinterName(dialog.printerName());
                }
                if (!printTab(printer, dialog.choice(), *layouts_, tab_, drawing_->header,
                              view_.visibleWorld()))
                    QMessageBox::warning(
                        this, QStringLiteral("打印"),
                        dialog.printerName().isEmpty()
                            ? QStringLiteral("无法写入 PDF 文件“%1”。").arg(dialog.pdfFile())
                            : QStringLiteral("无法在“%1”上打印。").arg(dialog.printerName()));
            }
        } else {
            // A drawing shown by its picture: the system's dialog is enough.
            QPrintDialog dialog(&printer, this);
            dialog.setWindowTitle(QStringLiteral("打印"));
            if (dialog.exec() == QDialog::Accepted) printTo(printer);
        }
    }
    emit commandRun(QStringLiteral("PrintDrawing"));
}

bool TDwgViewX::printTo(QPrinter& printer) const {
    if (!hasDrawing()) return false;
    if (layouts_ && drawing_) {
        const PrintChoice choice = initialPrintChoice(print_, *layouts_, tab_, drawing_->header);
        return printTab(printer, choice, *layouts_, tab_, drawing_->header, view_.visibleWorld());
    }
    // A drawing shown by its picture prints the picture, fitted to the page.
    QPainter p;
    if (!p.begin(&printer)) return false;
    // This is the printable area in device pixels at the printer's resolution; the picture is
    // fitted into it as zoom to extents would.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    cad::render::ViewTransform v(page.width(), page.height());
    v.fit(contentExtents(), 0.02);
    // World y runs upward, so the picture's top-left corner is world (0,h) and its bottom-right is
    // (w,0). Mapping both gives the target rectangle.
    const Vec2 a = v.worldToScreen({0, double(preview_.height())});
    const Vec2 b = v.worldToScreen({double(preview_.width()), 0});
    p.drawImage(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)), preview_);
    return p.end();
}

// Draws the frame at device-pixel size: a 400x300 area at ratio 1.5 gives a 600x450 image,
// reallocated only when that size changes. Afterwards the frame is clean and unshifted.
void TDwgViewX::renderFrame() {
    const qreal dpr = devicePixelRatioF();
    const QSize px = (QSizeF(drawingArea().size()) * dpr).toSize().expandedTo(QSize(1, 1));
    if (frame_.size() != px) frame_ = QImage(px, QImage::Format_RGB32);
    frame_.setDevicePixelRatio(dpr);
    const cad::render::Rgb bg = cad::render::backgroundColour(background_);
    QPainter p(&frame_);
    if (layouts_ && layouts_->isSheet(tab_)) {
        // A sheet is paper on a neutral backdrop, whatever the background.
        cad::render::SheetDrawOptions so;
        so.monochrome = blackAndWhite_;
        cad::render::drawSheet(p, *layouts_->sheets[std::size_t(tab_)], view_, so);
    } else if (resolved_) {
        cad::render::DrawOptions o;
        o.background = bg;
        cad::render::drawInk(p, *resolved_, view_, o, blackAndWhite_);
    } else {
        p.fillRect(rect(), QColor::fromRgb(bg));
        if (!preview_.isNull()) {
            // The picture lies in "world" units of one per pixel, y up.
            const Vec2 a = view_.worldToScreen({0, double(preview_.height())});
            const Vec2 b = view_.worldToScreen({double(preview_.width()), 0});
            // Smoothing is used only when the view's scale is below 1, that is, when there is less
            // than one screen pixel per picture pixel. Enlarged pixels stay sharp.
            p.setRenderHint(QPainter::SmoothPixmapTransform, view_.scale() < 1);
            p.drawImage(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)), preview_);
        }
    }
    frameDirty_ = false;
    frameShift_ = QPoint();
}

void TDwgViewX::paintEvent(QPaintEvent*) {
    const cad::render::Rgb bg = cad::render::backgroundColour(background_);
    QPainter p(this);
    // During a pan with a clean frame, the old frame is drawn at frameShift_ over the background,
    // so dragging costs no redraw.
    if (panning_ && !frameDirty_ && !frame_.isNull()) {
        p.fillRect(rect(), QColor::fromRgb(bg));
        p.drawImage(frameShift_, frame_);
    } else {
        // A frame that is dirty, missing or still shifted is rendered first. The shifted case
        // covers Escape ending a pan, which does not invalidate.
        if (frameDirty_ || frame_.isNull() || !frameShift_.isNull()) renderFrame();
        p.drawImage(QPoint(0, 0), frame_);
    }
    // The overlay ink contrasts with the background: black on a light one, white on a dark one.
    const QColor ink = cad::render::isLightBackground(bg) ? Qt::black : Qt::white;
    if (!preview_.isNull()) {
        // Say that this is only the preview, bottom-right, over a plate.
        const QFontMetrics fm(font());
        const QString note = isLoading()              ? kPreviewWhileLoadingNote
                             : previewNote_.isEmpty() ? kPreviewNote
                                                      : previewNote_;
        // The plate is the text's bounds padded by 6 px at the sides and 3 px at top and bottom,
        // placed 6 px in from the widget's bottom-right corner.
        QRect r = fm.boundingRect(note).adjusted(-6, -3, 6, 3);
        r.moveBottomRight(rect().bottomRight() - QPoint(6, 6));
        p.fillRect(r, QColor::fromRgb(bg));
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, note);
    }
    if (rubberBand_) {
        QPen pen(ink, 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Normalising keeps the rectangle positive when the drag goes up or to the left.
        p.drawRect(QRect(pressPos_, currentPos_).normalized());
    }
}

void TDwgViewX::resizeEvent(QResizeEvent*) {
    placeLayoutBar();
}

void TDwgViewX::wheelEvent(QWheelEvent* e) {
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0 || !hasDrawing()) return;
    const QPointF at = e->position();
    // Zooming is about the pointer position. A notch value of 0 (a purely horizontal scroll)
    // returns early instead.
    view_.zoomAt({at.x(), at.y()}, std::pow(kWheelStep, notches));
    invalidate();
    e->accept();
}

void TDwgViewX::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The middle button pans in every mode. The left button pans only in Pan mode, and in
    // ZoomWindow mode it starts the rubber band instead. Other presses go to QWidget.
    if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && mode_ == Mode::Pan)) {
        panning_ = true;
        lastPos_ = pos;
        setCursor(Qt::ClosedHandCursor);
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && mode_ == Mode::ZoomWindow) {
        rubberBand_ = true;
        pressPos_ = currentPos_ = pos;
        update();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void TDwgViewX::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (panning_) {
        const QPoint d = pos - lastPos_;
        lastPos_ = pos;
        if (!d.isNull()) {
            // The view moves by the pixel delta, and the cached frame is shifted by the same
            // amount. frameShift_ sums the deltas since the last render, so moves of (3,0) and
            // then (2,-1) give (5,-1).
            view_.panPixels(d.x(), d.y());
            frameShift_ += d;
            update();
            emit viewChanged();
        }
        return;
    }
    if (rubberBand_) {
        currentPos_ = pos;
        update();  // only the band moves; the frame is reused
    }
}

void TDwgViewX::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Releasing either button ends the pan. A nonzero shift triggers a full redraw. The mode stays
    // Pan, so the open-hand cursor returns.
    if (panning_ && (e->button() == Qt::MiddleButton || e->button() == Qt::LeftButton)) {
        panning_ = false;
        if (!frameShift_.isNull()) invalidate();
        setCursor(mode_ == Mode::Pan          ? Qt::OpenHandCursor
                  : mode_ == Mode::ZoomWindow ? Qt::CrossCursor
                                              : Qt::ArrowCursor);
        return;
    }
    if (rubberBand_ && e->button() == Qt::LeftButton) {
        currentPos_ = pos;
        // The screen rectangle between the press and release points becomes the new view.
        view_.zoomToScreenRect({double(pressPos_.x()), double(pressPos_.y())},
                               {double(pos.x()), double(pos.y())});
        setMode(Mode::Normal);  // one window, then back to normal
        invalidate();
    }
}

void TDwgViewX::keyPressEvent(QKeyEvent* e) {
    // Escape leaves any mode and stops a pan. update() then lets paintEvent see a leftover shift
    // and redraw.
    if (e->key() == Qt::Key_Escape && (mode_ != Mode::Normal || panning_)) {
        panning_ = false;
        setMode(Mode::Normal);
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

QMenu* TDwgViewX::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("DwgViewContextMenu"));
    // The menu shares the toolbar's actions, so each entry triggers the same command as its
    // button.
    for (QAction* a : toolbar_->actions()) menu->addAction(a);
    return menu;
}

void TDwgViewX::contextMenuEvent(QContextMenuEvent* e) {
    if (!contextMenu_) {
        e->ignore();
        return;
    }
    QMenu* menu = buildMenu(this);
    // A new menu is built for every request, so each one deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
    e->accept();
}
