/*
 * Loads one page of a PDF underlay as a premultiplied ARGB image plus its page size, trying the
 * candidate paths in order and stopping at the first existing file, whatever happens with it.
 * Rendered pages are cached by path, byte size, modification time and page index. The cache holds
 * only weak pointers, so a page is reused only while some caller still holds its image. Every
 * result without an image carries a problem message for a warning.
 */
#include "cad/render/UnderlayPages.h"

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <tuple>

#include "cad/Limits.h"

#ifdef PLENDOR_HAVE_POPPLER
#include <poppler-qt6.h>
#endif

namespace cad::render {

namespace {

// Size and modification time are part of the key, so an edited file at the same path misses the
// cache.
struct PageKey {
    std::string path;
    qint64 size = 0, modified = 0;
    int page = 0;
    bool operator<(const PageKey& o) const {
        return std::tie(path, size, modified, page) < std::tie(o.path, o.size, o.modified, o.page);
    }
};

// Poppler is not known to be safe across threads on one document; pages are
// rendered one at a time, which also keeps the memory of two resolves apart.
std::mutex pagesMutex;
std::map<PageKey, std::pair<std::weak_ptr<const QImage>, std::pair<double, double>>> pages;

// Turns a page number counted from 1 into an index from 0: "3" gives 2, while "0", "-1", "3a" and
// an empty name all give 0.
int pageIndex(const std::string& name) {
    int n = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    return ec == std::errc() && end == name.data() + name.size() && n >= 1 ? n - 1 : 0;
}

#ifdef PLENDOR_HAVE_POPPLER
UnderlayPage render(const QString& file, int index) {
    UnderlayPage r;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
    if (!doc) {
        r.problem = "PDF 文件已损坏";
        return r;
    }
    if (doc->isLocked()) {
        r.problem = "PDF 文件有密码保护";
        return r;
    }
    if (doc->numPages() < 1) {
        r.problem = "PDF 文件没有页面";
        return r;
    }
    // An index past the last page falls back to the last page instead of failing.
    std::unique_ptr<Poppler::Page> page = doc->page(std::min(index, doc->numPages() - 1));
    if (!page) {
        r.problem = "PDF 文件已损坏";
        return r;
    }
    const QSizeF points = page->pageSizeF();
    if (!(points.width() > 0) || !(points.height() > 0)) {
        r.problem = "PDF 页面大小无效";
        return r;
    }
    // The longer side at most kMaxUnderlayPageSide pixels, at most 300 dpi.
    const double longer = std::max(points.width(), points.height());
    // For a 612 by 792 point page and a side limit L, dpi is min(300, L*72/792), and the longer
    // side comes out as 11*dpi pixels, which is L whenever that stays under 300 dpi.
    const double dpi = std::min(300.0, limits::kMaxUnderlayPageSide * 72.0 / longer);
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const QImage img = page->renderToImage(dpi, dpi);
    if (img.isNull()) {
        r.problem = "PDF 页面无法显示";
        return r;
    }
    r.image = std::make_shared<const QImage>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    r.width = points.width() / 72;
    r.height = points.height() / 72;
    return r;
}
#else
UnderlayPage render(const QString&, int) {
    UnderlayPage r;
    r.problem = "此版本不支持显示 PDF 参考底图";
    return r;
}
#endif

}  // namespace

UnderlayPage loadPdfPage(const std::vector<std::string>& candidates, const std::string& pageName) {
    UnderlayPage r;
    r.problem = "找不到参考底图文件";
    for (const std::string& c : candidates) {
        const QString file = QString::fromUtf8(c.data(), qsizetype(c.size()));
        const QFileInfo info(file);
        if (!info.isFile()) continue;
        if (info.size() > limits::kMaxImageFileBytes) {
            r.found = c;
            r.problem = "参考底图文件过大";
            return r;
        }
        const PageKey key{c, info.size(), info.lastModified().toMSecsSinceEpoch(), pageIndex(pageName)};
        std::lock_guard<std::mutex> lock(pagesMutex);
        if (auto it = pages.find(key); it != pages.end())
            if (auto img = it->second.first.lock()) {
                r.image = std::move(img);
                std::tie(r.width, r.height) = it->second.second;
                r.found = c;
                r.problem.clear();
                return r;
            }
        r = render(file, key.page);
        r.found = c;
        if (!r.image) return r;
        // Once more than 64 keys have built up, entries whose images have all been released are
        // erased before the new one is inserted.
        if (pages.size() > 64) std::erase_if(pages, [](const auto& kv) { return kv.second.first.expired(); });
        pages[key] = {r.image, {r.width, r.height}};
        return r;
    }
    return r;
}

}  // namespace cad::render
