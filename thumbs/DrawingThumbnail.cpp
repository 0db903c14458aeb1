/*
 * Makes a thumbnail image for a drawing file by trying three sources in turn. A file whose first
 * four bytes are "AC10" first offers its embedded preview, scaled down to fit; a preview that is
 * missing or throws DwgPreviewError falls through to loading. A loaded drawing is resolved and
 * drawn antialiased on DrawingThumbnailBackground into an image shaped like its extents, and an
 * empty one fails with a message. A file that yields no drawing but carries a picture shows that
 * picture; anything else reports the loader's message, or kMsgDamaged when that message is empty.
 */
#include "DrawingThumbnail.h"

#include "DwgPreview.h"
#include "PathBytes.h"

#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxSide = 4096;
constexpr double kMargin = 0.04;  // per side, so lines at the edge stay whole

// A file that cannot be opened or holds fewer than four bytes counts as not DWG, so it goes
// straight to the loader, which then reports the failure.
bool startsLikeDwg(const QByteArray& encodedPath) {
    const int fd = ::open(encodedPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4];
    const bool dwg = ::read(fd, head, sizeof head) == sizeof head && std::memcmp(head, "AC10", 4) == 0;
    ::close(fd);
    return dwg;
}

QImage fitInside(const QImage& img, int maxSide) {
    if (img.width() <= maxSide && img.height() <= maxSide) return img;
    return img.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The drawing's shape within a square of `maxSide`; very long thin drawings
// keep a quarter of the side so that the thumbnail stays a picture.
QSize renderSize(const cad::render::Box2& extents, int maxSide) {
    const double w = extents.maxX - extents.minX, h = extents.maxY - extents.minY;
    const double aspect = w > 0 && h > 0 ? w / h : 1;
    const int least = std::max(1, maxSide / 4);
    // Example: extents 1000 by 100 with maxSide 256 give aspect 10; 256 / 10 rounds to 26, which
    // is raised to the floor of 64, so the image is 256 by 64.
    if (aspect >= 1) return {maxSide, std::clamp(int(std::lround(maxSide / aspect)), least, maxSide)};
    return {std::clamp(int(std::lround(maxSide * aspect)), least, maxSide), maxSide};
}

}  // namespace

QRgb DrawingThumbnailBackground() {
    return qRgb(0, 0, 0);
}

TDrawingThumbnail MakeDrawingThumbnail(const QString& path, int maxSide) {
    maxSide = std::clamp(maxSide, 1, kMaxSide);
    TDrawingThumbnail t;
    // Encoded once and used for both the header check and the loader, so the two read the same
    // bytes of the name.
    const QByteArray encoded = EncodePath(path);
    if (startsLikeDwg(encoded)) {
        QImage preview;
        try {
            if (LoadDwgPreviewBitmap(preview, path)) {
                t.Image = fitInside(preview, maxSide);
                return t;
            }
        } catch (const DwgPreviewError&) {
            // An unreadable preview: the drawing itself is the next best.
        }
    }

    const cad::LoadResult r = cad::loadDrawingFile(encoded.toStdString());
    if (r.drawing) {
        const auto resolved = cad::render::resolveDrawing(*r.drawing);
        // Returned with a null Image and a message rather than a blank picture.
        if (resolved->extents.empty() || resolved->prims.empty()) {
            t.Error = QStringLiteral("图形中没有可显示的内容。");
            return t;
        }
        const QSize size = renderSize(resolved->extents, maxSide);
        QImage img(size, QImage::Format_RGB32);
        cad::render::ViewTransform view(size.width(), size.height());
        view.fit(resolved->extents, kMargin);
        cad::render::DrawOptions options;
        options.background = DrawingThumbnailBackground();
        options.antialias = true;  // small pictures read better smoothed
        QPainter painter(&img);
        cad::render::drawResolved(painter, *resolved, view, options);
        painter.end();
        t.Image = img;
        return t;
    }
    // Reached only when no drawing was loaded; a picture that fails to decode falls through to the
    // error below.
    if (!r.picture.empty()) {
        const QImage picture = DecodeDwgPreviewFile(QByteArray::fromRawData(
            reinterpret_cast<const char*>(r.picture.data()), qsizetype(r.picture.size())));
        if (!picture.isNull()) {
            t.Image = fitInside(picture, maxSide);
            return t;
        }
    }
    t.Error = QString::fromStdString(r.message.empty() ? std::string(cad::kMsgDamaged) : r.message);
    return t;
}
