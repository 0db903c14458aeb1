/*
 * Renders an ExportSource into a PNG, PDF or SVG file. ExportViewFor picks the view transform, and
 * paintExport draws a sheet, a resolved drawing or a plain picture, checked in that order, onto
 * any painter. PNG paints into a QImage through RenderExportImage, while PDF and SVG go through
 * writePainted, which opens a QSaveFile, lets a format-specific lambda build the paint device over
 * it, and commits only after painting ends. CheckExportSize runs before any image or file is
 * created. ExportFormats hands out pointers to function-local statics, built on first call, that
 * live until the program ends.
 */
#include "DrawingExport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <memory>
#include <cmath>

#include "cad/render/Draw.h"
#include "cad/render/DrawSheet.h"

using cad::render::Box2;
using cad::render::Vec2;
using cad::render::ViewTransform;

namespace {

// Margin share that ViewTransform::fit receives when the whole drawing is fitted to the export.
constexpr double kWholeMargin = 0.03;
constexpr int kWholeLongSide = 3000;

// A sheet's paper comes first, then the drawing's extents. Otherwise the box is the picture's
// pixel rectangle at the origin, so an 800×600 picture gives (0,0)–(800,600).
Box2 contentBox(const ExportSource& s) {
    if (s.sheet) return s.sheet->sheet.paper;
    if (s.drawing) return s.drawing->extents;
    return Box2::of({0, 0}, {double(s.picture.width()), double(s.picture.height())});
}

class PngFormat : public ExportFormat {
public:
    QString name() const override { return QStringLiteral("PNG 图像"); }
    QString suffix() const override { return QStringLiteral("png"); }
    bool write(const QString& path, const ExportSource& source, const ExportOptions& options,
               QString* error) const override {
        // The size is checked first, so an oversized request reports its own reason rather than
        // the out-of-memory text below.
        const QString bad = CheckExportSize(options.size);
        if (!bad.isEmpty()) {
            if (error) *error = bad;
            return false;
        }
        const QImage image = RenderExportImage(source, options);
        // A null image after a size that passed the check means the allocation failed.
        if (image.isNull()) {
            if (error) *error = QStringLiteral("内存不足，无法生成这么大的图像。");
            return false;
        }
        QSaveFile file(path);
        // QSaveFile writes to a temporary file, and only commit() replaces `path`. A failed open,
        // save or commit leaves the old file untouched.
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            if (error) *error = file.errorString();
            return false;
        }
        return true;
    }
};

}  // namespace

// The pixel product is taken in qint64, so 16384×16384 cannot overflow int. That size passes the
// per-side test but fails the total. 8192×8192 equals the pixel limit exactly and passes.
QString CheckExportSize(QSize size) {
    if (size.width() < 1 || size.height() < 1) return QStringLiteral("图像尺寸无效。");
    if (size.width() > kMaxExportSide || size.height() > kMaxExportSide ||
        qint64(size.width()) * size.height() > kMaxExportPixels)
        return QStringLiteral("图像太大：每边最多 %1 像素，总共最多 %2 百万像素。")
            .arg(kMaxExportSide)
            .arg(kMaxExportPixels / 1000000);
    return {};
}

// For the current view, k is the smaller ratio, so all that the screen shows still fits. A screen
// of 800×600 exported at 1600×1600 gives k = min(2, 2.67) = 2: the scale doubles around the same
// centre, and the taller image shows more above and below. max(1, …) keeps a zero-sized screen
// from dividing by zero.
ViewTransform ExportViewFor(const ExportSource& source, const ExportOptions& options) {
    ViewTransform v(options.size.width(), options.size.height());
    if (options.area == ExportArea::WholeDrawing) {
        v.fit(contentBox(source), kWholeMargin);
        return v;
    }
    const ViewTransform& screen = source.view;
    const double k = std::min(double(options.size.width()) / std::max(1, screen.width()),
                              double(options.size.height()) / std::max(1, screen.height()));
    v.setCentre(screen.centre());
    v.setScale(screen.scale() * k);
    return v;
}

QSize DefaultExportSize(const ExportSource& source, ExportArea area) {
    // For example, a 900×500 view gives 1800×1000.
    if (area == ExportArea::CurrentView)
        return QSize(std::max(1, source.view.width() * 2), std::max(1, source.view.height() * 2));
    const Box2 b = contentBox(source);
    // The 1e-12 floor avoids dividing by zero. Extents of 400×100 give 3000×750, and a zero-width
    // box of height 50 gives a width that rounds to 0, which the clamp raises to 1.
    const double w = std::max(b.width(), 1e-12), h = std::max(b.height(), 1e-12);
    if (w >= h)
        return QSize(kWholeLongSide, std::clamp(int(std::lround(kWholeLongSide * h / w)), 1, kWholeLongSide));
    return QSize(std::clamp(int(std::lround(kWholeLongSide * w / h)), 1, kWholeLongSide), kWholeLongSide);
}

namespace {

cad::render::Rgb exportBackground(const ExportSource& source, const ExportOptions& options) {
    // A white background replaces the source's background colour in every format.
    return options.whiteBackground ? cad::render::rgb(255, 255, 255) : source.background;
}

// Paints the export onto a device of options.size, already filled with the background.
void paintExport(QPainter& p, const ExportSource& source, const ExportOptions& options) {
    const ViewTransform v = ExportViewFor(source, options);
    // A sheet wins over a drawing, and a drawing over a picture. A source with none of them gets
    // only the background fill.
    if (source.sheet) {
        cad::render::SheetDrawOptions o;
        // The sheet is drawn without decorations, and its paper takes the export background so it
        // matches the fill.
        o.decorations = false;
        o.paper = exportBackground(source, options);
        o.draw.antialias = true;
        cad::render::drawSheet(p, *source.sheet, v, o);
    } else if (source.drawing) {
        cad::render::DrawOptions o;
        o.background = exportBackground(source, options);
        o.antialias = true;
        cad::render::drawResolved(p, *source.drawing, v, o);
    } else if (!source.picture.isNull()) {
        // The picture lies in world units of one per pixel, y up.
        const Vec2 a = v.worldToScreen({0, double(source.picture.height())});
        const Vec2 b = v.worldToScreen({double(source.picture.width()), 0});
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)), source.picture);
    }
}

bool sizeFails(const ExportOptions& options, QString* error) {
    const QString bad = CheckExportSize(options.size);
    if (bad.isEmpty()) return false;
    if (error) *error = bad;
    return true;
}

// Paints the export onto the device `makeDevice` sets up over the file, and
// replaces `path` only once the whole file is written.
template <typename MakeDevice>
bool writePainted(const QString& path, const ExportSource& source, const ExportOptions& options,
                  QString* error, MakeDevice&& makeDevice) {
    // The size is checked before the file is opened, so a rejected size never creates a temporary
    // file.
    if (sizeFails(options, error)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    {
        // The inner block ends the painter and then destroys the device before commit, so all
        // their output reaches the file first.
        const auto device = makeDevice(file);
        QPainter p;
        if (!p.begin(device.get())) {
            if (error) *error = QStringLiteral("无法写入文件。");
            // Discards the partial file, leaving `path` as it was.
            file.cancelWriting();
            return false;
        }
        // Filling first gives the vector formats the same background that RenderExportImage gets
        // from image.fill.
        p.fillRect(QRect(QPoint(0, 0), options.size), QColor::fromRgb(exportBackground(source, options)));
        paintExport(p, source, options);
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

// A page of the export's proportions, one device pixel per export pixel.
class PdfFormat : public ExportFormat {
public:
    QString name() const override { return QStringLiteral("PDF 文档"); }
    QString suffix() const override { return QStringLiteral("pdf"); }
    bool write(const QString& path, const ExportSource& source, const ExportOptions& options,
               QString* error) const override {
        return writePainted(path, source, options, error, [&](QSaveFile& file) {
            // The page size in millimetres is pixels × 25.4 / 300, so each export pixel is one
            // device pixel. A width of 3000 pixels gives a page 254 mm wide.
            constexpr int kDpi = 300;
            auto pdf = std::make_unique<QPdfWriter>(&file);
            pdf->setCreator(QStringLiteral("Plendor"));
            pdf->setResolution(kDpi);
            pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf->setPageSize(
                QPageSize(QSizeF(options.size.width() * 25.4 / kDpi, options.size.height() * 25.4 / kDpi),
                          QPageSize::Millimeter));
            return pdf;
        });
    }
};

class SvgFormat : public ExportFormat {
public:
    QString name() const override { return QStringLiteral("SVG 矢量图"); }
    QString suffix() const override { return QStringLiteral("svg"); }
    bool write(const QString& path, const ExportSource& source, const ExportOptions& options,
               QString* error) const override {
        return writePainted(path, source, options, error, [&](QSaveFile& file) {
            auto svg = std::make_unique<QSvgGenerator>();
            svg->setOutputDevice(&file);
            // Size and view box are both options.size, so one SVG user unit equals one export
            // pixel.
            svg->setSize(options.size);
            svg->setViewBox(QRect(QPoint(0, 0), options.size));
            svg->setTitle(QStringLiteral("Plendor"));
            return svg;
        });
    }
};

}  // namespace

// Returns a null image when the size is rejected or the allocation fails; PngFormat tells these
// two cases apart by checking the size itself first.
QImage RenderExportImage(const ExportSource& source, const ExportOptions& options) {
    if (!CheckExportSize(options.size).isEmpty()) return {};
    QImage image(options.size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(QColor::fromRgb(exportBackground(source, options)));
    QPainter p(&image);
    paintExport(p, source, options);
    // Ends painting before the image is returned.
    p.end();
    return image;
}

const std::vector<const ExportFormat*>& ExportFormats() {
    static const PngFormat png;
    static const PdfFormat pdf;
    static const SvgFormat svg;
    // This order is the order of the dialog's format list and sets the default suffix, and
    // TExportDialog::format maps list indexes back through it.
    static const std::vector<const ExportFormat*> formats{&png, &pdf, &svg};
    return formats;
}
