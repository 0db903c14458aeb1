#include "cad/render/RasterImages.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <mutex>

#include "cad/Limits.h"

namespace cad::render {

namespace {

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

std::shared_ptr<const QImage> decode(const QString& file, std::string& problem) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        problem = "无法识别的图像格式";
        return nullptr;
    }
    const int side = limits::kMaxDecodedImageSide;
    if (size.width() > side || size.height() > side) {
        size.scale(side, side, Qt::KeepAspectRatio);
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        problem = "图像文件已损坏";
        return nullptr;
    }
    return std::make_shared<const QImage>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace

std::vector<std::string> imageFileCandidates(const std::string& storedPath, const std::string& drawingPath) {
    std::vector<std::string> out;
    const std::string stored = forwardSlashes(storedPath);
    if (stored.empty()) return out;
    const std::string folder = folderOf(drawingPath);
    const bool absolute = stored.front() == '/' || (stored.size() > 2 && stored[1] == ':');
    if (absolute)
        out.push_back(stored);
    else if (!folder.empty())
        out.push_back(folder + (stored.rfind("./", 0) == 0 ? stored.substr(2) : stored));
    else
        out.push_back(stored);
    const std::string bare = stored.substr(stored.find_last_of('/') + 1);
    if (!bare.empty() && !folder.empty() && folder + bare != out.front()) out.push_back(folder + bare);
    return out;
}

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
            if (auto it = cache.find(key); it != cache.end())
                if (auto img = it->second.lock()) {
                    r.image = std::move(img);
                    r.problem.clear();
                    return r;
                }
        }
        r.image = decode(file, r.problem);
        if (!r.image) return r;
        r.problem.clear();
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (cache.size() > 256) std::erase_if(cache, [](const auto& kv) { return kv.second.expired(); });
        cache[key] = r.image;
        return r;
    }
    return r;
}

std::shared_ptr<const QImage> decodeEmbeddedPicture(const std::vector<std::uint8_t>& bytes) {
    QImage img;
    if (!img.loadFromData(bytes.data(), int(std::min<std::size_t>(bytes.size(), 1u << 30))) || img.isNull())
        return nullptr;
    return std::make_shared<const QImage>(std::move(img));
}

std::shared_ptr<const QImage> clipToBoundary(const std::shared_ptr<const QImage>& image,
                                             const std::vector<cad::Vec2>& boundary, double width,
                                             double height, bool inverted) {
    if (!image || boundary.size() < 2 || !(width > 0) || !(height > 0)) return image;
    // Entity pixels to the decoded picture's pixels (it may be scaled down).
    const double sx = image->width() / width, sy = image->height() / height;
    auto at = [&](double x, double y) { return QPointF((x + 0.5) * sx, (height - (y + 0.5)) * sy); };
    QPolygonF ring;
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
    p.setRenderHint(QPainter::Antialiasing, false);
    // Keep what lies inside (or outside) the boundary: clear the rest.
    QPainterPath clear;
    clear.addRect(QRectF(out.rect()));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(inverted ? path : clear.subtracted(path), Qt::transparent);
    p.end();
    return std::make_shared<const QImage>(std::move(out));
}

}  // namespace cad::render
