#pragma once
// TDwgViewX: the drawing viewer control of the right pane. Shows one DWG,
// DXF or DWF drawing: loads it when DrawingFile is set, draws it with the
// resolve/draw steps of cad/render, and offers zoom, pan, layers and print.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "PrintSettings.h"
#include "cad/model/Diagnostics.h"
#include "cad/render/Resolve.h"
#include "cad/render/ViewTransform.h"

class DrawingOpenJob;
class LayoutBar;
class QMenu;
class QPrinter;
class QToolBar;

namespace cad {
class Drawing;
}
namespace cad::render {
struct ResolvedDrawing;
struct ResolvedLayouts;
struct ResolvedSheet;
}  // namespace cad::render

class TDwgViewX : public QWidget {
    Q_OBJECT
public:
    // What the left mouse button does.
    enum class Mode { Normal, Pan, ZoomWindow };

    explicit TDwgViewX(QWidget* parent = nullptr);
    ~TDwgViewX() override;

    // Loads the drawing before returning; OpenErrorText() tells the outcome.
    // The load runs on a worker thread while this waits in a local event
    // loop: the window repaints, input to it is held off (Escape cancels),
    // and loadProgress() reports how far it got.
    void setDrawingFile(const QString& path);
    bool isLoading() const { return job_ != nullptr; }
    // Asks a running load to stop; the open then fails as cancelled.
    void cancelLoad();
    QString drawingFile() const { return drawingFile_; }
    // Folder searched for extra .ttf/.ttc/.otf fonts (and its "Fonts" subfolder).
    void setFontPath(const QString& path);
    QString fontPath() const { return fontPath_; }
    void setShowToobar(bool show);
    bool showToobar() const { return showToolbar_; }
    void setEnableContextMenu(bool enable);
    bool enableContextMenu() const { return contextMenu_; }
    // Background index 0..9; other values paint black.
    void setBackground(short index);
    short background() const { return background_; }
    // The tabs under the drawing, Model and each sheet (on by default).
    void setShowLayoutBar(bool show);
    bool showLayoutBar() const { return showLayoutBar_; }
    // Open drawings zoomed to their extents rather than at the view they
    // were saved with.
    void setOpenZoomextend(bool on) { openZoomExtend_ = on; }
    bool openZoomextend() const { return openZoomExtend_; }
    // Draw everything in one ink, black on light backgrounds, white on dark.
    void setBlackAndWhite(bool on);
    bool blackAndWhite() const { return blackAndWhite_; }
    // The print properties (see PrintSettings).
    void setPrintNoWindow(bool on) { print_.noWindow = on; }
    bool printNoWindow() const { return print_.noWindow; }
    void setPrintBlackAndWhite(bool on) { print_.blackAndWhite = on; }
    bool printBlackAndWhite() const { return print_.blackAndWhite; }
    void setPrintScale(double n);
    double printScale() const { return print_.scale; }
    void setPrintScaleType(short type) { print_.scaleType = type; }
    short printScaleType() const { return print_.scaleType; }
    void setPrintType(short type) { print_.type = type; }
    short printType() const { return print_.type; }
    void setPrintLandscape(short landscape) { print_.landscape = landscape; }
    short printLandscape() const { return print_.landscape; }
    void setUseDefaultPrint(bool on) { print_.useDefaultPrint = on; }
    bool useDefaultPrint() const { return print_.useDefaultPrint; }
    void setUseDefaultPenWidth(bool on) { print_.useDefaultPenWidth = on; }
    bool useDefaultPenWidth() const { return print_.useDefaultPenWidth; }
    const PrintSettings& printSettings() const { return print_; }

    // The tabs of the open drawing: 0 is the model. Each keeps its own view
    // while the drawing is open.
    int layoutCount() const;
    int currentLayout() const { return tab_; }
    void setCurrentLayout(int index);
    LayoutBar* layoutBar() const { return layoutBar_; }
    std::shared_ptr<cad::render::ResolvedLayouts> resolvedLayouts() const { return layouts_; }
    // The part of the widget the drawing is drawn in (the layout bar takes the rest).
    QRect drawingArea() const;

    void ZoomAll();
    void ZoomIn();
    void ZoomOut();
    void ZoomWindow();
    void Pan();
    void ShowLayers();
    QString OpenErrorText();
    void PrintDrawing();

    // Prints the shown tab with the print properties, as PrintDrawing does
    // without its dialog. Returns false when there is nothing to print or
    // the printer fails.
    bool printTo(QPrinter& printer) const;

    Mode mode() const { return mode_; }
    const cad::render::ViewTransform& viewTransform() const { return view_; }
    bool hasDrawing() const;
    // True while a DWG/DWF is shown by its embedded preview picture.
    bool showingPreview() const { return !preview_.isNull(); }
    QString previewNote() const { return previewNote_; }  // said over the picture
    // What the shown tab draws from: the model, or a sheet's own entities
    // (measure, find and export work on it).
    std::shared_ptr<cad::render::ResolvedDrawing> resolvedDrawing() const;
    // The sheet shown, or null on the model's tab.
    std::shared_ptr<const cad::render::ResolvedSheet> shownSheet() const;
    // The drawing as read (header values, hatch boundaries); null for a picture.
    std::shared_ptr<const cad::Drawing> drawing() const { return drawing_; }
    // The picture shown for a drawing that cannot be drawn; null otherwise.
    QImage previewImage() const { return preview_; }
    // Shows `world` as large as the view allows, `margin` (per side) left free.
    void showWorldBox(const cad::render::Box2& world, double margin);
    // The open file was renamed or moved: the control follows it without reloading.
    void drawingFileRenamed(const QString& path) { drawingFile_ = path; }
    // What the last load met (damage, truncation, types not drawn...).
    const cad::Diagnostics& diagnostics() const { return diagnostics_; }
    // The toolbar of the control's own (for tests and the embedding).
    QToolBar* toolbar() const { return toolbar_; }

signals:
    // Emitted by each of the eight methods after it has done its work.
    void commandRun(const QString& name);
    // The view changed (zoom, pan, layers, background, drawing).
    void viewChanged();
    // Another tab is shown.
    void layoutChanged(int index);
    // A load began, moved on (0..1000 of the work) and ended.
    void loadStarted();
    void loadProgress(int permille);
    void loadFinished();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void clearDrawing();
    void setMode(Mode m);
    void invalidate();
    void zoomAllView();
    void openingViews();
    void placeLayoutBar();
    cad::render::ResolveOptions resolveOptions() const;
    cad::render::Box2 contentExtents() const;
    void renderFrame();
    QMenu* buildMenu(QWidget* parent);

    QString drawingFile_;
    QString fontPath_;
    QString errorText_;
    bool showToolbar_ = true;
    bool contextMenu_ = true;
    short background_ = 0;

    std::shared_ptr<cad::Drawing> drawing_;
    std::shared_ptr<cad::render::ResolvedDrawing> resolved_;
    QImage preview_;                       // shown instead of the drawing when it cannot be drawn
    QString previewNote_;                  // said over it
    std::shared_ptr<DrawingOpenJob> job_;  // the load running now, if any
    int loadGeneration_ = 0;
    cad::Diagnostics diagnostics_;

    std::shared_ptr<cad::render::ResolvedLayouts> layouts_;
    int tab_ = 0;
    std::vector<std::optional<cad::render::ViewTransform>> tabViews_;  // views of the tabs not shown
    LayoutBar* layoutBar_ = nullptr;
    bool showLayoutBar_ = true;
    bool openZoomExtend_ = false;
    bool blackAndWhite_ = false;
    PrintSettings print_;

    cad::render::ViewTransform view_;
    Mode mode_ = Mode::Normal;
    bool panning_ = false;
    bool rubberBand_ = false;
    QPoint pressPos_, lastPos_, currentPos_;

    QImage frame_;  // last rendered frame
    bool frameDirty_ = true;
    // While the mouse pans, the last frame is shown shifted; the drawing is
    // drawn again when the button is let go.
    QPoint frameShift_;
    QToolBar* toolbar_ = nullptr;
};
