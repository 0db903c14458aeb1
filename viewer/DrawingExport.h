#pragma once
// Export of the drawing shown: the current view or the whole drawing, into a
// file of one of the offered formats. Each format is one ExportFormat; PNG is
// drawn by the same draw step as the screen. Nothing here touches a widget,
// so an export can run off the GUI thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

#include "cad/render/Palette.h"
#include "cad/render/Primitives.h"
#include "cad/render/ViewTransform.h"

namespace cad::render {
struct ResolvedSheet;
}

struct ExportSource {
    std::shared_ptr<const cad::render::ResolvedDrawing> drawing;
    // Set when a sheet is shown: drawn whole, viewports included; its paper
    // is the whole drawing.
    std::shared_ptr<const cad::render::ResolvedSheet> sheet;
    QImage picture;                   // a drawing shown by its own picture
    cad::render::ViewTransform view;  // the view on screen
    cad::render::Rgb background = cad::render::rgb(0, 0, 0);

    bool empty() const { return !drawing && picture.isNull(); }
};

enum class ExportArea { CurrentView, WholeDrawing };

struct ExportOptions {
    ExportArea area = ExportArea::CurrentView;
    QSize size;                    // pixels
    bool whiteBackground = false;  // paper white: colour 7 comes out black
};

// Larger images fail to allocate or open in common viewers.
constexpr int kMaxExportSide = 16384;
constexpr qint64 kMaxExportPixels = qint64(64) * 1024 * 1024;

// The view an export shows at options.size: the screen's view enlarged to
// it (keeping all that the screen shows), or the whole drawing fitted.
cad::render::ViewTransform ExportViewFor(const ExportSource& source, const ExportOptions& options);
// Twice the screen's size for the current view; for the whole drawing 3000
// pixels along its longer side, in its proportions.
QSize DefaultExportSize(const ExportSource& source, ExportArea area);
// Empty when the size can be exported, else the reason.
QString CheckExportSize(QSize size);

// The picture an image format writes.
QImage RenderExportImage(const ExportSource& source, const ExportOptions& options);

class ExportFormat {
public:
    virtual ~ExportFormat() = default;
    virtual QString name() const = 0;    // shown in the format list
    virtual QString suffix() const = 0;  // without the dot
    // Replaces `path` only once the whole file is written; false with
    // *error set for the user.
    virtual bool write(const QString& path, const ExportSource& source, const ExportOptions& options,
                       QString* error) const = 0;
};

// The formats on offer: PNG first, then PDF and SVG, drawn by the same draw
// step onto a page or canvas of the chosen size.
const std::vector<const ExportFormat*>& ExportFormats();
