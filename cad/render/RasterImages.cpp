/*
 * Finds, decodes, adjusts and clips raster pictures placed in drawings. Stored paths become
 * candidate files near the drawing, and loadRasterImage decodes the first existing one, capping
 * its decoded size and sharing it through a cache keyed by path, size and modification time.
 * adjustPicture recolours a picture by contrast, brightness and fade and caches that result too,
 * and clipToBoundary clears the pixels on one side of a clip outline. Both caches hold weak
 * pointers, each under its own mutex, so a cached picture lives only while some caller still holds
 * it.
 */
#include "cad/render/RasterImages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "cad/Limits.h"

namespace cad::render {

namespace {

// The trailing slash is kept, so a file name can be appended directly; a path with no slash gives
// an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Drawings made on Windows store backslashes.
std::string forwardSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Size and modification time are part of the key, so a file rewritten on disk is decoded afresh
// rather than served from the cache.
struct CacheKey {
    std::string path;
    qint64 size = 0;
    qint64 modified = 0;
    bool operator<(const CacheKey& o) const {
        return std::tie(path, size, modified) < std::tie(o.path, o.size, o.modified);
    }
};

// Pictures stay while some resolved drawing holds them.
std::mutex cacheMutex;
std::map<CacheKey, std::weak_ptr<const QImage>> cache;

// Adjusted pictures, by source and adjustment; the source is held weakly
// too, so that a new picture at a freed address is not taken for the old.
std::mutex adjustedMutex;
std::map<std::pair<const QImage*, PictureAdjustment>,
         std::pair<std::weak_ptr<const QImage>, std::weak_ptr<const QImage>>>
    adjusted;

std::shared_ptr<const QImage> decodeFrom(QImageReader& reader, std::string& problem);

std::shared_ptr<const QImage> decode(const QString& file, std::string& problem) {
    QImageReader reader(file);
    return decodeFrom(reader, problem);
}

std::shared_ptr<const QImage> decodeFrom(QImageReader& reader, std::string& problem) {
    // The decoded picture follows any orientation stored in the file.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        problem = "无法识别的图像格式";
        return nullptr;
    }
    const int side = limits::kMaxDecodedImageSide;
    // Oversized pictures are decoded already scaled to fit a square of the limit's side, keeping
    // aspect: with side S, a 4S by S picture becomes S by S/4. expandedTo keeps a very thin
    // picture at least one pixel across.
    if (size.width() > side || size.height() > side) {
        size.scale(side, side, Qt::KeepAspectRatio);
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        problem = "图像文件已损坏";
        return nullptr;
    }
    // Every picture leaves here in one format, premultiplied ARGB32, whatever the file held.
    return std::make_shared<const QImage>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace

// The stored path comes first, joined to the drawing's folder when relative, then the bare file
// name in that folder as a fallback; an empty stored path gives no candidates.
std::vector<std::string> imageFileCandidates(const std::string& storedPath, const std::string& drawingPath) {
    std::vector<std::string> out;
    const std::string stored = forwardSlashes(storedPath);
    if (stored.empty()) return out;
    const std::string folder = folderOf(drawingPath);
    // A leading slash or a drive letter followed by a colon marks a path as absolute; a relative
    // one loses a leading "./" before joining.
    const bool absolute = stored.front() == '/' || (stored.size() > 2 && stored[1] == ':');
    if (absolute)
        out.push_back(stored);
    else if (!folder.empty())
        out.push_back(folder + (stored.rfind("./", 0) == 0 ? stored.substr(2) : stored));
    else
        out.push_back(stored);
    // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so bare is the whole path.
    // The fallback is skipped when it equals the first candidate.
    const std::string bare = stored.substr(stored.find_last_of('/') + 1);
    if (!bare.empty() && !folder.empty() && folder + bare != out.front()) out.push_back(folder + bare);
    return out;
}

// Candidates are tried in order, and the first that is a regular file decides the result even when
// it is too large or fails to decode; r.found names it. When none exists, image stays null and
// problem keeps its initial message.
ImageLoad loadRasterImage(const std::vector<std::string>& candidates) {
    ImageLoad r;
    r.problem = "找不到图像文件";
    for (const std::string& c : candidates) {
        const QString file = QString::fromUtf8(c.data(), qsizetype(c.size()));
        const QFileInfo info(file);
        if (!info.isFile()) continue;
        r.found = c;
        if (info.size() > limits::kMaxImageFileBytes) {
            r.problem = "图像文件过大";
            return r;
        }
        const CacheKey key{c, info.size(), info.lastModified().toMSecsSinceEpoch()};
        {
            std::lock_guard<std::mutex> lock(cacheMutex);
            // A hit needs the cached picture still alive; an expired entry is overwritten once the
            // file is decoded again.
            if (auto it = cache.find(key); it != cache.end())
                if (auto img = it->second.lock()) {
                    r.image = std::move(img);
                    r.problem.clear();
                    return r;
                }
        }
        // Decoding runs outside the lock, so two threads may decode the same file at once; the
        // later store replaces the earlier.
        r.image = decode(file, r.problem);
        if (!r.image) return r;
        r.problem.clear();
        std::lock_guard<std::mutex> lock(cacheMutex);
        // Expired entries are swept only once the map holds more than 256, so most loads skip the
        // sweep.
        if (cache.size() > 256) std::erase_if(cache, [](const auto& kv) { return kv.second.expired(); });
        cache[key] = r.image;
        return r;
    }
    return r;
}

std::shared_ptr<const QImage> decodeEmbeddedPicture(const std::vector<std::uint8_t>& bytes) {
    // fromRawData does not copy, so the bytes must outlive the reader, which ends within this
    // call. Decode messages are dropped: a null result is the only sign of failure.
    if (bytes.empty() || bytes.size() > std::size_t(limits::kMaxImageFileBytes)) return nullptr;
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::string problem;
    return decodeFrom(reader, problem);
}

std::shared_ptr<const QImage> adjustPicture(const std::shared_ptr<const QImage>& image,
                                            const PictureAdjustment& how) {
    // A null picture or a neutral adjustment returns the input itself.
    if (!image || how.neutral()) return image;
    const auto key = std::make_pair(image.get(), how);
    {
        std::lock_guard<std::mutex> lock(adjustedMutex);
        if (auto it = adjusted.find(key); it != adjusted.end())
            if (auto src = it->second.first.lock(); src == image)
                if (auto out = it->second.second.lock()) return out;
    }
    // Contrast scales about the middle grey (0 flat, 50 as is, 100 twice as
    // steep), brightness then lifts or lowers by up to half the range, and
    // fade lets the background through.
    const double c = how.contrast / 50.0, b = (how.brightness - 50) / 100.0;
    std::array<std::uint8_t, 256> level{};
    for (int v = 0; v < 256; ++v)
        level[std::size_t(v)] =
            std::uint8_t(std::clamp(std::lround(((v / 255.0 - 0.5) * c + 0.5 + b) * 255), 0L, 255L));
    // Fade is clamped to 0..100: fade 0 keeps all the alpha, fade 100 leaves every pixel fully
    // transparent.
    const double keep = 1 - std::clamp(how.fade, 0, 100) / 100.0;
    // Unpremultiplied pixels, so colour channels go through the level table as plain values.
    QImage out = image->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            // Without the transparent flag the picture's own alpha is ignored and every pixel
            // starts opaque.
            const int a = how.transparent ? qAlpha(p) : 255;
            row[x] = qRgba(level[std::size_t(qRed(p))], level[std::size_t(qGreen(p))],
                           level[std::size_t(qBlue(p))], int(std::lround(a * keep)));
        }
    }
    auto result = std::make_shared<const QImage>(out.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    std::lock_guard<std::mutex> lock(adjustedMutex);
    if (adjusted.size() > 256)
        std::erase_if(adjusted,
                      [](const auto& kv) { return kv.second.first.expired() || kv.second.second.expired(); });
    // The entry dies when either the source or the result is freed, and the sweep above drops it.
    adjusted[key] = {image, result};
    return result;
}

std::shared_ptr<const QImage> clipToBoundary(const std::shared_ptr<const QImage>& image,
                                             const std::vector<cad::Vec2>& boundary, double width,
                                             double height, bool inverted) {
    // A null picture, fewer than two boundary points, or a width or height that is zero, negative
    // or NaN returns the picture unclipped.
    if (!image || boundary.size() < 2 || !(width > 0) || !(height > 0)) return image;
    // Entity pixels to the decoded picture's pixels (it may be scaled down).
    const double sx = image->width() / width, sy = image->height() / height;
    // Boundary points are entity pixels measured to pixel centres with y up: at() adds half a
    // pixel, flips y against height and scales. Width 200 on a 100-pixel picture gives sx = 0.5,
    // so x 9.5 maps to 5.
    auto at = [&](double x, double y) { return QPointF((x + 0.5) * sx, (height - (y + 0.5)) * sy); };
    QPolygonF ring;
    // Two points are opposite corners of an axis-aligned rectangle.
    if (boundary.size() == 2) {
        const cad::Vec2 a = boundary[0], b = boundary[1];
        ring << at(a.x, a.y) << at(b.x, a.y) << at(b.x, b.y) << at(a.x, b.y);
    } else {
        for (const cad::Vec2& p : boundary) ring << at(p.x, p.y);
    }
    QPainterPath path;
    path.addPolygon(ring);
    path.closeSubpath();
    QImage out = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Without antialiasing, each edge pixel is kept or cleared outright, never half faded.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Keep what lies inside (or outside) the boundary: clear the rest.
    QPainterPath clear;
    clear.addRect(QRectF(out.rect()));
    // Clear composition makes every covered pixel fully transparent, whatever colour is passed to
    // fillPath.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(inverted ? path : clear.subtracted(path), Qt::transparent);
    p.end();
    return std::make_shared<const QImage>(std::move(out));
}

}  // namespace cad::render
