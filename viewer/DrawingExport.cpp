#include "DrawingExport.h"

#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "cad/render/Draw.h"

using cad::render::Box2;
using cad::render::Vec2;
using cad::render::ViewTransform;

namespace {

constexpr double kWholeMargin = 0.03;
constexpr int kWholeLongSide = 3000;

Box2 contentBox(const ExportSource& s) {
    if (s.drawing) return s.drawing->extents;
    return Box2::of({0, 0}, {double(s.picture.width()), double(s.picture.height())});
}

class PngFormat : public ExportFormat {
public:
    QString name() const override { return QStringLiteral("PNG 图像"); }
    QString suffix() const override { return QStringLiteral("png"); }
    bool write(const QString& path, const ExportSource& source, const ExportOptions& options,
               QString* error) const override {
        const QString bad = CheckExportSize(options.size);
        if (!bad.isEmpty()) {
            if (error) *error = bad;
            return false;
        }
        const QImage image = RenderExportImage(source, options);
        if (image.isNull()) {
            if (error) *error = QStringLiteral("内存不足，无法生成这么大的图像。");
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            if (error) *error = file.errorString();
            return false;
        }
        return true;
    }
};

}  // namespace

QString CheckExportSize(QSize size) {
    if (size.width() < 1 || size.height() < 1) return QStringLiteral("图像尺寸无效。");
    if (size.width() > kMaxExportSide || size.height() > kMaxExportSide ||
        qint64(size.width()) * size.height() > kMaxExportPixels)
        return QStringLiteral("图像太大：每边最多 %1 像素，总共最多 %2 百万像素。")
            .arg(kMaxExportSide)
            .arg(kMaxExportPixels / 1000000);
    return {};
}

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
    if (area == ExportArea::CurrentView)
        return QSize(std::max(1, source.view.width() * 2), std::max(1, source.view.height() * 2));
    const Box2 b = contentBox(source);
    const double w = std::max(b.width(), 1e-12), h = std::max(b.height(), 1e-12);
    if (w >= h)
        return QSize(kWholeLongSide, std::clamp(int(std::lround(kWholeLongSide * h / w)), 1, kWholeLongSide));
    return QSize(std::clamp(int(std::lround(kWholeLongSide * w / h)), 1, kWholeLongSide), kWholeLongSide);
}

QImage RenderExportImage(const ExportSource& source, const ExportOptions& options) {
    if (!CheckExportSize(options.size).isEmpty()) return {};
    QImage image(options.size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    const cad::render::Rgb bg = options.whiteBackground ? cad::render::rgb(255, 255, 255) : source.background;
    image.fill(QColor::fromRgb(bg));
    const ViewTransform v = ExportViewFor(source, options);
    QPainter p(&image);
    if (source.drawing) {
        cad::render::DrawOptions o;
        o.background = bg;
        o.antialias = true;
        cad::render::drawResolved(p, *source.drawing, v, o);
    } else if (!source.picture.isNull()) {
        // The picture lies in world units of one per pixel, y up.
        const Vec2 a = v.worldToScreen({0, double(source.picture.height())});
        const Vec2 b = v.worldToScreen({double(source.picture.width()), 0});
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)), source.picture);
    }
    p.end();
    return image;
}

const std::vector<const ExportFormat*>& ExportFormats() {
    static const PngFormat png;
    static const std::vector<const ExportFormat*> formats{&png};
    return formats;
}
