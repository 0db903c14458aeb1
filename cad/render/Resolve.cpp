#include "cad/render/Resolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <malloc.h>

#include "cad/annotation/DimensionGeometry.h"
#include "cad/annotation/Leaders.h"
#include "cad/annotation/MLineGeometry.h"
#include "cad/annotation/TableGeometry.h"
#include "cad/annotation/ToleranceGeometry.h"
#include "cad/render/HatchFill.h"
#include "cad/render/Linetype.h"
#include "cad/io/OleData.h"
#include "cad/render/RasterImages.h"
#include "cad/render/UnderlayPages.h"
#include "cad/render/Tessellate.h"
#include "cad/render/TextLayout.h"
#include "cad/text/StandInShapes.h"
#include "cad/text/StrokeText.h"
#include "cad/text/TextFonts.h"
#include "cad/render/ClipPrims.h"

namespace cad::render {

namespace {

// 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 applyVec(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine operator*(const Affine& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    double det() const { return a * d - b * c; }
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotate(double r) {
        const double cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
};

bool defaultExtrusion(const cad::Vec3& n) {
    return n.x == 0 && n.y == 0 && n.z > 0;
}

// Object coordinates of a plane with normal `n` to world, as a 2D map of the
// top view.
Affine ocsAffine(const cad::Vec3& n) {
    if (defaultExtrusion(n)) return {};
    const cad::Vec3 o = cad::ocsToWcs({0, 0, 0}, n);
    const cad::Vec3 ax = cad::ocsToWcs({1, 0, 0}, n);
    const cad::Vec3 ay = cad::ocsToWcs({0, 1, 0}, n);
    return {ax.x - o.x, ax.y - o.y, ay.x - o.x, ay.y - o.y, o.x, o.y};
}

struct Colour {
    Rgb rgb = 0xFFFFFFFF;
    bool contrast = true;  // index 7
};

Colour fromTrue(std::int32_t tc) {
    return {rgb((tc >> 16) & 0xFF, (tc >> 8) & 0xFF, tc & 0xFF), false};
}

Colour fromIndex(int aci) {
    aci = std::abs(aci);
    return {indexColour(aci), aci == 7 || aci < 1 || aci > 255};
}

// What an insert hands down to the entities of its block.
struct Context {
    Affine m;
    int layer = -1;  // layer of the insert, for entities on layer "0"
    Colour byBlock;  // BYBLOCK colour
    const cad::Linetype* byBlockLinetype = nullptr;
    double ltScale = 1;  // accumulated scale of the pattern
    double tol = 1;      // chord tolerance in the entity's own units
    int depth = 0;
    // Size of the map left out of `m` while a block's shared content is
    // resolved in block coordinates (1 otherwise): tolerances of nested
    // inserts still follow their size in the world.
    double frameMag = 1;
};

// A similarity (rotation, uniform scale, mirror) keeps dashes and text
// proportions, so content resolved once in block coordinates can be mapped.
bool similarity(const Affine& m) {
    if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
        !std::isfinite(m.tx) || !std::isfinite(m.ty))
        return false;
    const double u = m.a * m.a + m.b * m.b, v = m.c * m.c + m.d * m.d, dot = m.a * m.c + m.b * m.d;
    return u > 0 && std::abs(u - v) <= 1e-12 * u && std::abs(dot) <= 1e-12 * u;
}

// What one block resolves to in block coordinates, for a given look (layer,
// BYBLOCK colour and linetype, pattern scale, tolerance, depth): every
// further insert with that look maps it instead of resolving it again.
// Limits met while resolving, counted here and reported once at the end: a
// hostile file can hit them millions of times. Shared block content and the
// parts of a split resolve carry their own counts, added to the whole.
struct LimitCounts {
    int nonFinite = 0, arraysCut = 0, tooDeep = 0, denseHatches = 0, mtextCut = 0;

    LimitCounts& operator+=(const LimitCounts& o) {
        nonFinite += o.nonFinite;
        arraysCut += o.arraysCut;
        tooDeep += o.tooDeep;
        denseHatches += o.denseHatches;
        mtextCut += o.mtextCut;
        return *this;
    }
    LimitCounts operator-(const LimitCounts& o) const {
        return {nonFinite - o.nonFinite, arraysCut - o.arraysCut, tooDeep - o.tooDeep,
                denseHatches - o.denseHatches, mtextCut - o.mtextCut};
    }
};

struct SharedBlock {
    int seen = 0;           // inserts met with this look
    bool reusable = false;  // recorded, and free of effects that depend on the place
    bool recorded = false;
    std::unique_ptr<ResolvedDrawing> geo;  // prims, points, rings, texts, stroke texts, images
    // What resolving it once counted, added again for each reuse.
    std::size_t visits = 0;
    LimitCounts counts;
    std::map<std::string, int> missingBlocks;
    std::vector<std::string> notDrawn;
};

struct SharedKey {
    const cad::Block* block;
    int layer;
    Rgb byBlock;
    bool contrast;
    const cad::Linetype* byBlockLinetype;
    double ltScale, tol;
    int depth;
    std::vector<const cad::Block*> stack;  // cycles are found against it
    bool operator<(const SharedKey& o) const {
        return std::tie(block, layer, byBlock, contrast, byBlockLinetype, ltScale, tol, depth, stack) <
               std::tie(o.block, o.layer, o.byBlock, o.contrast, o.byBlockLinetype, o.ltScale, o.tol, o.depth,
                        o.stack);
    }
};

class Resolver {
public:
    Resolver(const cad::Drawing& d, const ResolveOptions& o, ResolvedDrawing& out)
        : d_(d),
          opt_(o),
          out_(out),
          fonts_(text::FontFinder(text::FontFinder::standardFolders(o.fontPath, d.sourcePath)),
                 text::bigFontCodepage(d.header.codepage), o.standInFolder) {}

    // What every part of one resolve shares: the tolerance, the insert
    // budget and the top-level map. Worked out once.
    struct Setup {
        double diag = 1;
        std::size_t visitBudget = 0;
        Context top;
    };

    static Setup setup(const cad::Drawing& d, const ResolveOptions& o, const cad::EntityList& list) {
        Setup s;
        cad::Box3 ext = o.entities ? d.computeExtents(list) : d.computeExtents();
        double diag = 1;
        if (ext.valid()) diag = std::hypot(ext.max.x - ext.min.x, ext.max.y - ext.min.y);
        if (!(diag > 0) || !std::isfinite(diag)) diag = 1;
        s.diag = diag;
        std::size_t stored = d.entities.size();
        for (const cad::Block& b : d.blocks) stored += b.entities.size();
        s.visitBudget = o.maxInsertVisits + 4 * stored;
        s.top.layer = -1;
        s.top.tol = diag * o.relativeTolerance;
        s.top.ltScale = d.header.ltScale > 0 ? d.header.ltScale : 1;
        if (o.rotation != 0 && std::isfinite(o.rotation))
            s.top.m = Affine::translate(o.pivot.x, o.pivot.y) * Affine::rotate(o.rotation) *
                      Affine::translate(-o.pivot.x, -o.pivot.y);
        return s;
    }

    // `pointsEach`: points to make room for per entity. A part of a split
    // resolve asks for plenty: pages it never writes cost no memory, and
    // growing a large array copies it.
    void start(const Setup& s, std::size_t expected, std::size_t pointsEach = 4) {
        for (const cad::Layer& l : d_.layers) addLayer(l);
        geo_->prims.reserve(expected);
        geo_->points.reserve(std::min<std::size_t>(expected * pointsEach, opt_.maxPoints));
        diag_ = s.diag;
        visitBudget_ = s.visitBudget;
        top_ = s.top;
    }

    // Top-level entities [begin, end) of `list`, in order.
    void range(const cad::EntityList& list, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (out_.truncated) break;
            const cad::Entity* e = list[i].get();
            if (!e || (e->paperSpace && !opt_.entities)) continue;
            const std::size_t firstPrim = geo_->prims.size(), firstPoint = geo_->points.size();
            entity(*e, top_);
            if (!opt_.outlinesOf.empty() && e->handle != 0 &&
                std::find(opt_.outlinesOf.begin(), opt_.outlinesOf.end(), e->handle) != opt_.outlinesOf.end())
                keepOutline(e->handle, firstPrim);
            if (pointsAcross_)
                pointsAcross_->fetch_add(geo_->points.size() - firstPoint, std::memory_order_relaxed);
        }
    }

    // Parts resolved side by side count their points together, so that a
    // huge drawing stops near the limit and not at a multiple of it.
    void sharePointCount(std::atomic<std::size_t>* across) { pointsAcross_ = across; }

    // Whether this part met a limit whose outcome depends on what came
    // before it: then the whole drawing is resolved again in one piece.
    bool orderDependent() const { return out_.truncated || visitsCut_ || tooManyLayers_; }
    std::size_t visits() const { return insertVisits_; }

    // Appends a part resolved by another resolver (entities that follow
    // this one's) as if this one had gone on: indices shifted, new layers
    // added in the order met, counts summed. False, with nothing changed,
    // when the layers would overflow.
    bool absorb(Resolver& part, const std::size_t reserve[4]) {
        ResolvedDrawing& src = part.out_;
        std::size_t newLayers = 0;
        for (const LayerInfo& l : src.layers) newLayers += !layerByName_.count(cad::upperAscii(l.name));
        if (out_.layers.size() + newLayers > 0xFFFF) return false;
        std::vector<std::uint16_t> layerMap(src.layers.size());
        for (std::size_t i = 0; i < src.layers.size(); ++i) {
            const std::string key = cad::upperAscii(src.layers[i].name);
            auto it = layerByName_.find(key);
            if (it == layerByName_.end()) {
                if (out_.layers.size() >= 0xFFFF) return false;
                out_.layers.push_back(src.layers[i]);
                it = layerByName_.emplace(key, int(out_.layers.size() - 1)).first;
            }
            layerMap[i] = std::uint16_t(it->second);
        }
        ResolvedDrawing& dst = *geo_;
        if (reserve) {
            dst.prims.reserve(reserve[0]);
            dst.points.reserve(reserve[1]);
            dst.rings.reserve(reserve[2]);
            dst.texts.reserve(reserve[3]);
        }
        const auto primBase = std::uint32_t(dst.prims.size()), pointBase = std::uint32_t(dst.points.size()),
                   ringBase = std::uint32_t(dst.rings.size()), textBase = std::uint32_t(dst.texts.size()),
                   imageBase = std::uint32_t(dst.images.size());
        dst.points.insert(dst.points.end(), src.points.begin(), src.points.end());
        std::vector<Vec2>().swap(src.points);
        for (const Ring& r : src.rings) dst.rings.push_back({r.first + pointBase, r.count});
        std::vector<Ring>().swap(src.rings);
        std::move(src.texts.begin(), src.texts.end(), std::back_inserter(dst.texts));
        std::vector<TextRun>().swap(src.texts);
        std::move(src.images.begin(), src.images.end(), std::back_inserter(dst.images));
        for (Prim p : src.prims) {
            switch (p.kind) {
                case PrimKind::Polyline:
                case PrimKind::Point: p.first += pointBase; break;
                case PrimKind::Polygon:
                case PrimKind::Strokes: p.first += ringBase; break;
                case PrimKind::Text: p.first += textBase; break;
                case PrimKind::Image: p.first += imageBase; break;
            }
            p.layer = layerMap[p.layer];
            dst.prims.push_back(p);
        }
        std::vector<Prim>().swap(src.prims);
        for (ResolvedDrawing::StrokeText& st : src.strokeTexts) {
            st.prim += primBase;
            dst.strokeTexts.push_back(std::move(st));
        }
        for (auto& [handle, pts] : src.outlines) {
            std::vector<Vec2>& o = out_.outlines[handle];
            o.insert(o.end(), pts.begin(), pts.end());
        }
        for (const auto& [pi, xl] : part.infinite_) infinite_.push_back({pi + primBase, xl});
        out_.diagnostics.merge(src.diagnostics);
        insertVisits_ += part.insertVisits_;
        counts_ += part.counts_;
        cycles_ += part.cycles_;
        for (const auto& [name, n] : part.missingBlocks_) missingBlocks_[name] += n;
        // A picture is reported once per file, whichever part met it first.
        for (auto& [path, load] : part.pictures_)
            if (pictures_.try_emplace(path, load).second && !load.image) {
                const std::string name = path.substr(path.find_last_of("/\\") + 1);
                ++pictureProblems_[load.problem + "：" + (name.empty() ? std::string("（未命名）") : name)];
            }
        for (const cad::FontUse& f : part.fonts_.uses())
            if (std::none_of(moreFontUses_.begin(), moreFontUses_.end(), [&](const cad::FontUse& u) {
                    return u.style == f.style && u.wanted == f.wanted;
                }))
                moreFontUses_.push_back(f);
        for (const std::string& p : part.fonts_.problems()) moreFontProblems_.push_back(p);
        return true;
    }

    void finish() {
        // Extents of the resolved geometry; infinite lines are left out.
        for (const Prim& p : geo_->prims)
            if (!(p.flags & kInfinite)) out_.extents.add(p.box);
        for (const auto& [pi, xl] : infinite_) finishInfinite(pi, xl);
        out_.grid.build(geo_->prims, out_.extents);
        reportCounts();
        // Fonts in the order met: this resolver's, then those of the parts
        // it absorbed. The record merges repeated uses and problems.
        std::vector<cad::FontUse> uses = fonts_.uses();
        for (const cad::FontUse& f : moreFontUses_)
            if (std::none_of(uses.begin(), uses.end(), [&](const cad::FontUse& u) {
                    return u.style == f.style && u.wanted == f.wanted;
                }))
                uses.push_back(f);
        std::vector<std::string> problems = fonts_.problems();
        for (const std::string& p : moreFontProblems_)
            if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
        for (const cad::FontUse& f : uses) out_.diagnostics.fontUsed(f);
        for (const std::string& p : problems) out_.diagnostics.warn(cad::WarningCode::Other, p);
    }

private:
    static constexpr std::uint8_t kInfinite = 0x80;  // resolve-internal flag

    const cad::Drawing& d_;
    const ResolveOptions& opt_;
    ResolvedDrawing& out_;
    Context top_;
    std::atomic<std::size_t>* pointsAcross_ = nullptr;
    std::vector<cad::FontUse> moreFontUses_;
    std::vector<std::string> moreFontProblems_;
    // Where primitives go: the result, or a block's shared content while it
    // is recorded. The counts before it keep the point limit global.
    ResolvedDrawing* geo_ = &out_;
    std::size_t pointsBefore_ = 0, primsBefore_ = 0;
    std::map<SharedKey, SharedBlock> shared_;
    std::size_t sharedPoints_ = 0;          // held by recorded blocks, capped
    int recording_ = 0;                     // blocks being recorded, nested
    std::vector<std::string> notDrawnLog_;  // while recording
    int placeDependent_ = 0;                // effects a recorded block cannot repeat
    double diag_ = 1;
    std::unordered_map<std::string, int> layerByName_;  // upper-case name
    std::vector<const cad::Block*> stack_;
    std::vector<std::pair<std::size_t, const cad::XLine*>> infinite_;
    std::vector<Vec2> scratch_;
    cad::Name lastLayerName_;
    std::unordered_map<std::uint32_t, int> layerById_;
    int lastLayerIndex_ = -1;
    std::vector<std::pair<bool, const cad::Linetype*>> layerLinetype_;
    std::unordered_map<std::string, const cad::Linetype*> linetypeByName_;
    // Counted here and reported once at the end: a hostile file can hit these
    // millions of times.
    std::map<std::string, int> missingBlocks_;
    LimitCounts counts_;
    int cycles_ = 0;
    bool tooManyLayers_ = false;
    std::map<std::string, ImageLoad> pictures_;          // by the path the drawing stores
    std::map<std::string, int> pictureProblems_;         // "找不到图像文件：a.jpg"
    std::map<std::string, UnderlayPage> underlayPages_;  // by path and page
    // Decoded once per OLE data block (a block inserted many times shares it).
    std::map<const void*, std::pair<std::shared_ptr<const QImage>, std::string>> olePictures_;
    std::size_t insertVisits_ = 0, visitBudget_ = 0;
    bool visitsCut_ = false;

    // One more entity or array cell reached through an insert; false once the
    // budget is spent, and everything else reached that way is left out.
    bool visit() {
        if (insertVisits_ < visitBudget_) {
            ++insertVisits_;
            return true;
        }
        visitsCut_ = true;
        return false;
    }

    cad::Diagnostics& diag() { return out_.diagnostics; }

    void notDrawn(const cad::Entity& e) { notDrawnType(e.typeName()); }
    void notDrawnType(std::string_view type) {
        diag().notDrawn(type);
        if (recording_) notDrawnLog_.emplace_back(type);
    }

    // The parser keeps the text of a note past its caps on runs and
    // paragraphs but not their formatting; reaching a cap says so.
    static bool mtextAtLimit(const cad::MText& m) {
        if (m.paragraphs.size() >= limits::kMaxMTextParagraphs) return true;
        std::size_t runs = 0;
        for (const cad::MTextParagraph& p : m.paragraphs) runs += p.runs.size();
        return runs >= limits::kMaxMTextRuns;
    }

    void reportCounts() {
        using W = cad::WarningCode;
        for (const auto& [name, n] : missingBlocks_)
            diag().warn(W::MissingReference, name.empty() ? "缺少图块（名称未知）" : "缺少图块：" + name, n);
        diag().warn(W::NonFinite, "坐标无效的图元未显示", counts_.nonFinite);
        diag().warn(W::LimitHit, "图块循环引用，已截断", cycles_);
        diag().warn(W::LimitHit,
                    "图块嵌套超过 " + std::to_string(limits::kMaxInsertDepth) + " 层，更深的部分未显示",
                    counts_.tooDeep);
        diag().warn(W::LimitHit, "阵列插入超过 " + std::to_string(limits::kMaxArrayCells) + " 个，其余未显示",
                    counts_.arraysCut);
        diag().warn(W::LimitHit, "填充图案超过 " + std::to_string(limits::kMaxHatchLines) + " 条线，未绘制",
                    counts_.denseHatches);
        for (const auto& [what, n] : pictureProblems_) diag().warn(W::MissingReference, what, n);
        diag().warn(W::LimitHit, "多行文字的格式变化过多，其后的文字按前面的格式显示", counts_.mtextCut);
        if (visitsCut_)
            diag().warn(W::LimitHit,
                        "图块展开超过 " + std::to_string(visitBudget_) + " 个图元，其余部分未显示");
        if (tooManyLayers_) diag().warn(W::LimitHit, "图层超过 65535 个，其余图层的图元归入第一个图层");
    }
    text::TextFonts fonts_;
    std::vector<std::shared_ptr<const text::ShapeFont>> shapeFonts_;

    static bool equalsNoCase(const std::string& a, const char* b) {
        std::size_t i = 0;
        for (; i < a.size() && b[i]; ++i) {
            char c = a[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c != b[i]) return false;
        }
        return i == a.size() && !b[i];
    }

    const cad::Linetype* linetypeNamed(const std::string& name) {
        auto it = linetypeByName_.find(name);
        if (it != linetypeByName_.end()) return it->second;
        const cad::Linetype* lt = d_.findLinetype(name);
        linetypeByName_.emplace(name, lt);
        return lt;
    }

    int addLayer(const cad::Layer& l) {
        const std::string key = cad::upperAscii(l.name);
        if (auto it = layerByName_.find(key); it != layerByName_.end()) return it->second;
        if (out_.layers.size() >= 0xFFFF) {  // Prim::layer is 16 bits
            tooManyLayers_ = true;
            return 0;
        }
        LayerInfo info;
        info.name = l.name;
        const Colour c = l.trueColor >= 0 ? fromTrue(l.trueColor) : fromIndex(l.color);
        info.colour = c.rgb;
        info.contrast = c.contrast;
        info.on = l.on;
        info.frozen = l.frozen;
        out_.layers.push_back(std::move(info));
        const int idx = int(out_.layers.size() - 1);
        layerByName_.emplace(key, idx);
        return idx;
    }

    int layerOf(const cad::Name& name) {
        // Entities mostly come in runs on one layer: remember the last name,
        // and every name met by its id.
        if (lastLayerIndex_ >= 0 && name == lastLayerName_) return lastLayerIndex_;
        if (const auto it = layerById_.find(name.id()); it != layerById_.end()) {
            lastLayerName_ = name;
            lastLayerIndex_ = it->second;
            return it->second;
        }
        const std::string key = cad::upperAscii(name.empty() ? std::string("0") : name.str());
        int idx;
        if (auto it = layerByName_.find(key); it != layerByName_.end()) {
            idx = it->second;
        } else {
            cad::Layer l;  // entity on a layer the table lacks: white, on
            l.name = name.empty() ? "0" : name.str();
            idx = addLayer(l);
        }
        layerById_.emplace(name.id(), idx);
        lastLayerName_ = name;
        lastLayerIndex_ = idx;
        return idx;
    }

    // Layer that governs an entity's visibility and BYLAYER look: layer "0"
    // inside a block takes the insert's layer.
    int effectiveLayer(const cad::Entity& e, const Context& ctx) {
        const int own = layerOf(e.layer);
        if (ctx.layer >= 0 && out_.layers[std::size_t(own)].name == "0") return ctx.layer;
        return own;
    }

    Colour colourOf(const cad::Entity& e, const Context& ctx, int layer) const {
        if (e.trueColor >= 0 && e.color != cad::kColorByBlock && e.color != cad::kColorByLayer)
            return fromTrue(e.trueColor);
        if (e.color == cad::kColorByBlock) return ctx.byBlock;
        if (e.color == cad::kColorByLayer || e.color > 256 || e.color < -255) {
            if (e.trueColor >= 0 && e.color != cad::kColorByLayer) return fromTrue(e.trueColor);
            const LayerInfo& l = out_.layers[std::size_t(layer)];
            return {l.colour, l.contrast};
        }
        if (e.trueColor >= 0) return fromTrue(e.trueColor);
        return fromIndex(e.color);
    }

    const cad::Linetype* linetypeOf(const cad::Entity& e, const Context& ctx, int layer) {
        if (equalsNoCase(e.linetype, "BYBLOCK")) return ctx.byBlockLinetype;
        if (e.linetype.empty() || equalsNoCase(e.linetype, "BYLAYER")) {
            if (layerLinetype_.size() <= std::size_t(layer)) layerLinetype_.resize(out_.layers.size());
            auto& slot = layerLinetype_[std::size_t(layer)];
            if (!slot.first) {
                const cad::Layer* l = d_.findLayer(out_.layers[std::size_t(layer)].name);
                slot = {true, l ? linetypeNamed(l->linetype) : nullptr};
            }
            return slot.second;
        }
        return linetypeNamed(e.linetype);
    }

    bool room(std::size_t morePoints) {
        if (pointsBefore_ + geo_->points.size() + morePoints > opt_.maxPoints ||
            (pointsAcross_ && pointsAcross_->load(std::memory_order_relaxed) + morePoints > opt_.maxPoints) ||
            primsBefore_ + geo_->prims.size() >= 0xFFFFFFF0u) {
            if (!out_.truncated)
                diag().warn(cad::WarningCode::LimitHit, "图形过大：点数超过上限，其余部分未显示");
            out_.truncated = true;
            return false;
        }
        return true;
    }

    struct Style {
        Colour colour;
        int layer = 0;
        std::vector<double> pattern;  // scaled, world units; empty = continuous
    };

    Style styleOf(const cad::Entity& e, const Context& ctx, int layer) {
        Style s;
        s.layer = layer;
        s.colour = colourOf(e, ctx, layer);
        if (const cad::Linetype* lt = linetypeOf(e, ctx, layer); lt && !lt->pattern.empty()) {
            const double scale =
                ctx.ltScale * (e.ltScale > 0 ? e.ltScale : 1) * std::sqrt(std::abs(ctx.m.det()));
            for (double l : lt->pattern) s.pattern.push_back(l * scale);
        }
        return s;
    }

    Prim& newPrim(PrimKind kind, const Style& s) {
        Prim p;
        p.kind = kind;
        p.colour = s.colour.rgb;
        p.flags = s.colour.contrast ? kContrastColour : 0;
        p.layer = std::uint16_t(s.layer);
        geo_->prims.push_back(p);
        return geo_->prims.back();
    }

    void addPolylinePrim(const Vec2* pts, std::size_t n, bool closed, const Style& s) {
        if (n == 0 || !room(n)) return;
        Prim& p = newPrim(n == 1 ? PrimKind::Point : PrimKind::Polyline, s);
        p.first = std::uint32_t(geo_->points.size());
        p.count = std::uint32_t(n);
        if (closed && n > 2) p.flags |= kClosed;
        for (std::size_t i = 0; i < n; ++i) {
            geo_->points.push_back(pts[i]);
            p.box.add(pts[i]);
        }
    }

    // A chain of world points, with the linetype applied.
    void chain(const std::vector<Vec2>& pts, bool closed, const Style& s) {
        if (pts.empty()) return;
        for (const Vec2& p : pts)
            if (!finite(p)) {
                ++counts_.nonFinite;
                return;
            }
        if (s.pattern.empty()) {
            addPolylinePrim(pts.data(), pts.size(), closed, s);
            return;
        }
        applyDashes(pts.data(), pts.size(), closed, s.pattern,
                    [&](const Vec2* p, std::size_t n) { addPolylinePrim(p, n, false, s); });
    }

    void polygon(const std::vector<std::vector<Vec2>>& rings, const Style& s, std::uint8_t extra = 0) {
        std::size_t total = 0;
        for (const auto& r : rings) total += r.size();
        if (total < 3 || !room(total)) return;
        Prim& p = newPrim(PrimKind::Polygon, s);
        p.flags |= extra;
        p.first = std::uint32_t(geo_->rings.size());
        for (const auto& r : rings) {
            if (r.size() < 3) continue;
            bool ok = true;
            for (const Vec2& v : r) ok = ok && finite(v);
            if (!ok) {
                ++counts_.nonFinite;
                continue;
            }
            geo_->rings.push_back({std::uint32_t(geo_->points.size()), std::uint32_t(r.size())});
            for (const Vec2& v : r) {
                geo_->points.push_back(v);
                p.box.add(v);
            }
            ++p.count;
        }
        if (p.count == 0) geo_->prims.pop_back();
    }

    // Carries a run through a map: position, direction, size, mirroring.
    // False when the map squashes it; a non-finite anchor is left to the caller.
    static bool mapRun(TextRun& run, const Affine& m) {
        const Vec2 dir = m.applyVec({std::cos(run.rotation), std::sin(run.rotation)});
        const double dirLen = dir.length();
        const double det = m.det();
        if (!(dirLen > 0) || det == 0 || !std::isfinite(det)) return false;
        const double hScale = std::abs(det) / dirLen;
        run.anchor = m.apply(run.anchor);
        run.rotation = std::atan2(dir.y, dir.x);
        run.height *= hScale;
        run.widthFactor *= dirLen / hScale;
        run.fitWidth *= dirLen;
        run.estimatedWidth *= dirLen;
        if (det < 0) run.mirrorY = !run.mirrorY;
        return true;
    }

    // Bounds from the estimated width, with slack for the real font's
    // metrics, placed as the alignment puts the text.
    static Box2 runBox(const TextRun& run) {
        Box2 box;
        const double w = (run.fitWidth > 0 ? run.fitWidth : run.estimatedWidth * 1.3) + run.height * 0.2;
        const double x0 = run.fitWidth > 0 || run.hAlign == HAlign::Left ? -run.height * 0.1
                          : run.hAlign == HAlign::Centre                 ? -w / 2
                                                                         : -w;
        const double h = run.height;
        const double y0 = run.vAlign == VAlign::Baseline ? -0.4 * h
                          : run.vAlign == VAlign::Bottom ? -0.1 * h
                          : run.vAlign == VAlign::Middle ? -0.9 * h
                                                         : -1.6 * h;
        const double cs = std::cos(run.rotation), sn = std::sin(run.rotation);
        for (double lx : {x0, x0 + w})
            for (double ly : {y0, y0 + 1.7 * h}) {
                // Mirrored text extends the other way from its anchor.
                const double mx = run.mirrorX ? -lx : lx, my = run.mirrorY ? -ly : ly;
                box.add(Vec2{run.anchor.x + mx * cs - my * sn, run.anchor.y + mx * sn + my * cs});
            }
        return box;
    }

    void text(TextRun run, const Style& s, const Affine& m) {
        if (run.text.empty() || !(run.height > 0) || !std::isfinite(run.height)) return;
        if (!mapRun(run, m)) return;
        if (!finite(run.anchor)) {
            ++counts_.nonFinite;
            return;
        }
        if (!room(4)) return;

        Style ts = s;
        if (run.trueColour >= 0)
            ts.colour = fromTrue(run.trueColour);
        else if (run.aci >= 1 && run.aci <= 255)
            ts.colour = fromIndex(run.aci);
        Prim& p = newPrim(PrimKind::Text, ts);
        p.first = std::uint32_t(geo_->texts.size());
        p.count = 1;
        p.box = runBox(run);
        geo_->texts.push_back(std::move(run));
    }

    // Laid-out text in the entity's frame `m`: stroke runs become polylines,
    // the rest text primitives; bars of stacked fractions become lines.
    void place(TextLayout&& layout, const Style& s, const Affine& m) {
        Style plain = s;
        plain.pattern.clear();  // linetypes do not apply to text
        for (LaidRun& lr : layout.runs) {
            if (lr.strokes())
                strokeRun(lr, plain, m);
            else
                text(std::move(lr.run), s, m);
        }
        for (const auto& l : layout.lines) chain({m.apply(l[0]), m.apply(l[1])}, false, plain);
    }

    // One run set in stroke fonts, aligned with the glyphs' own metrics.
    void strokeRun(const LaidRun& lr, const Style& entityStyle, const Affine& m) {
        const TextRun& run = lr.run;
        if (run.text.empty() || !(run.height > 0) || !std::isfinite(run.height)) return;
        Style s = entityStyle;  // an MTEXT run may have its own colour
        if (run.trueColour >= 0)
            s.colour = fromTrue(run.trueColour);
        else if (run.aci >= 1 && run.aci <= 255)
            s.colour = fromIndex(run.aci);
        text::SetOptions o;
        o.height = run.height;
        o.widthFactor = run.widthFactor;
        o.oblique = run.oblique;
        o.tracking = lr.tracking;
        o.vertical = lr.vertical;
        const text::SetText set =
            text::setText(decodeUtf8(run.text), *lr.fonts, fonts_.bigFontEncoder(), o, lr.decorations);
        if (set.damaged && lr.fonts->main) fonts_.noteDamagedGlyph(*lr.fonts->main);
        const double h = run.height;
        double sx = 1, x0 = 0, y0 = 0;
        if (lr.vertical) {
            // A column of text is centred on its point; top, middle and
            // bottom say where the column starts.
            y0 = run.vAlign == VAlign::Middle ? set.depth / 2 : run.vAlign == VAlign::Bottom ? set.depth : 0;
        } else {
            if (run.fitWidth > 0 && set.width > 0) {
                sx = run.fitWidth / set.width;
                // Mirrored, the text still spans its two points.
                if (run.mirrorX) x0 = -run.fitWidth;
            } else {
                x0 = run.hAlign == HAlign::Left     ? 0
                     : run.hAlign == HAlign::Centre ? -set.width / 2
                                                    : -set.width;
            }
            const text::StrokeFont* f = lr.fonts->main.get();
            const double below = f && f->above() > 0 ? h * f->below() / f->above() : h / 3;
            y0 = run.vAlign == VAlign::Baseline ? 0
                 : run.vAlign == VAlign::Bottom ? below
                 : run.vAlign == VAlign::Middle ? -h / 2
                                                : -h;
        }
        // Line frame to the entity's frame: align, mirror, rotate, place.
        const Affine frame = m * Affine::translate(run.anchor.x, run.anchor.y) *
                             Affine::rotate(run.rotation) *
                             Affine::scale(run.mirrorX ? -1 : 1, run.mirrorY ? -1 : 1) *
                             Affine::translate(x0, y0) * Affine::scale(sx, 1);
        bool stroked = false;
        if (!set.strokes.empty()) {
            std::size_t total = 0;
            for (const auto& st : set.strokes) total += st.size();
            if (room(total)) {
                Prim& p = newPrim(PrimKind::Strokes, s);
                p.first = std::uint32_t(geo_->rings.size());
                for (const auto& st : set.strokes) {
                    const std::uint32_t start = std::uint32_t(geo_->points.size());
                    for (const text::GlyphPoint& g : st) {
                        const Vec2 w = frame.apply({g.x, g.y});
                        if (!finite(w)) continue;
                        geo_->points.push_back(w);
                        p.box.add(w);
                    }
                    const std::uint32_t n = std::uint32_t(geo_->points.size()) - start;
                    if (n >= 2) {
                        geo_->rings.push_back({start, n});
                        ++p.count;
                    } else {
                        geo_->points.resize(start);
                    }
                }
                if (p.count == 0) {
                    geo_->prims.pop_back();
                } else {
                    geo_->strokeTexts.push_back({std::uint32_t(geo_->prims.size() - 1), run.text, p.box});
                    stroked = true;
                }
            }
        }
        // What the stroke fonts lack goes to the system family, stretched to
        // the room the layout gave it.
        for (const text::SetText::Fallback& fb : set.fallbacks) {
            TextRun t;
            t.text = fb.text;
            t.pieceOfStrokes = stroked;
            t.family = lr.fonts->family;
            t.height = h;
            t.widthFactor = run.widthFactor;
            t.oblique = run.oblique;
            t.rotation = run.rotation;
            t.mirrorX = run.mirrorX;
            t.mirrorY = run.mirrorY;
            t.aci = run.aci;
            t.trueColour = run.trueColour;
            t.fitWidth = fb.width * sx;
            t.estimatedWidth = t.fitWidth;
            const Vec2 local{(x0 + fb.x * sx) * (run.mirrorX ? -1 : 1), (y0 + fb.y) * (run.mirrorY ? -1 : 1)};
            t.anchor =
                (Affine::translate(run.anchor.x, run.anchor.y) * Affine::rotate(run.rotation)).apply(local);
            text(std::move(t), entityStyle, m);
        }
        if (stroked)
            for (std::size_t i = geo_->strokeTexts.back().prim + 1; i < geo_->prims.size(); ++i)
                geo_->strokeTexts.back().box.add(geo_->prims[i].box);
    }

    void mapAll(std::vector<Vec2>& pts, const Affine& m) {
        if (m.identity()) return;
        for (Vec2& p : pts) p = m.apply(p);
    }

    void entity(const cad::Entity& e, const Context& ctx) {
        if (e.invisible) return;
        const int layer = effectiveLayer(e, ctx);
        if (out_.layers[std::size_t(layer)].frozen) return;
        using T = cad::EntityType;
        switch (e.type) {
            case T::Line: {
                const auto& l = static_cast<const cad::Line&>(e);
                const Style s = styleOf(e, ctx, layer);
                chain({ctx.m.apply({l.start.x, l.start.y}), ctx.m.apply({l.end.x, l.end.y})}, false, s);
                break;
            }
            case T::XLine:
            case T::Ray: {
                const auto& x = static_cast<const cad::XLine&>(e);
                const Style s = styleOf(e, ctx, layer);
                const Vec2 b = ctx.m.apply({x.base.x, x.base.y});
                Vec2 dir = ctx.m.applyVec({x.direction.x, x.direction.y});
                if (!finite(b) || !finite(dir)) {
                    ++counts_.nonFinite;
                    break;
                }
                if (!(dir.length() > 0)) break;
                addPolylinePrim(std::vector<Vec2>{b, b + dir * (1 / dir.length())}.data(), 2, false, s);
                if (!geo_->prims.empty() && geo_->prims.back().kind == PrimKind::Polyline) {
                    geo_->prims.back().flags |= kInfinite;
                    infinite_.push_back({geo_->prims.size() - 1, &x});
                    ++placeDependent_;
                }
                break;
            }
            case T::Point: {
                const auto& p = static_cast<const cad::Point&>(e);
                const Vec2 w = ctx.m.apply({p.position.x, p.position.y});
                if (finite(w))
                    addPolylinePrim(&w, 1, false, styleOf(e, ctx, layer));
                else
                    ++counts_.nonFinite;
                break;
            }
            case T::Circle:
            case T::Arc: {
                const Style s = styleOf(e, ctx, layer);
                scratch_.clear();
                const Affine m = ctx.m * ocsAffine(e.extrusion);
                if (e.type == T::Circle) {
                    const auto& c = static_cast<const cad::Circle&>(e);
                    if (!std::isfinite(c.radius)) {
                        ++counts_.nonFinite;
                        break;
                    }
                    if (!(c.radius > 0)) break;
                    appendArc(scratch_, {c.center.x, c.center.y}, c.radius, 0, kTwoPi, ctx.tol);
                    scratch_.pop_back();  // closed below
                    mapAll(scratch_, m);
                    chain(scratch_, true, s);
                } else {
                    const auto& a = static_cast<const cad::Arc&>(e);
                    if (!std::isfinite(a.radius)) {
                        ++counts_.nonFinite;
                        break;
                    }
                    if (!(a.radius > 0)) break;
                    appendArc(scratch_, {a.center.x, a.center.y}, a.radius, a.startAngle, a.endAngle,
                              ctx.tol);
                    mapAll(scratch_, m);
                    chain(scratch_, false, s);
                }
                break;
            }
            case T::Ellipse: {
                const auto& el = static_cast<const cad::Ellipse&>(e);
                const Style s = styleOf(e, ctx, layer);
                scratch_.clear();
                Vec2 major{el.majorAxis.x, el.majorAxis.y};
                double t0 = el.startParam, t1 = el.endParam;
                // A normal pointing down mirrors the curve in the top view.
                if (el.extrusion.z < 0) {
                    t0 = -el.endParam;
                    t1 = -el.startParam;
                }
                const double ratio = el.extrusion.z < 0 ? -el.ratio : el.ratio;
                const bool full = std::abs(std::fmod(t1 - t0, kTwoPi)) < 1e-9;
                appendEllipse(scratch_, {el.center.x, el.center.y}, major, ratio, t0, t1, ctx.tol);
                if (full && !scratch_.empty()) scratch_.pop_back();
                mapAll(scratch_, ctx.m);
                chain(scratch_, full, s);
                break;
            }
            case T::LwPolyline: {
                const auto& p = static_cast<const cad::LwPolyline&>(e);
                std::vector<VertexW> v;
                v.reserve(p.vertices.size());
                for (const cad::LwVertex& x : p.vertices) {
                    const double sw = p.constantWidth > 0 ? p.constantWidth : x.startWidth;
                    const double ew = p.constantWidth > 0 ? p.constantWidth : x.endWidth;
                    v.push_back({{x.pt.x, x.pt.y}, sw, ew, x.bulge});
                }
                polyline2d(e, v, p.closed, ctx, layer);
                break;
            }
            case T::Polyline: oldPolyline(static_cast<const cad::Polyline&>(e), ctx, layer); break;
            case T::Spline: spline(static_cast<const cad::Spline&>(e), ctx, layer); break;
            case T::Text:
            case T::AttDef:
            case T::Attrib: {
                // Definitions show their tag only outside blocks; inside, the
                // insert's attributes stand for them.
                if (e.type == T::AttDef && ctx.depth > 0) break;
                const auto& t = static_cast<const cad::Text&>(e);
                if (e.type != T::Text && static_cast<const cad::Attrib&>(e).hidden()) break;
                const std::string* shown =
                    e.type == T::AttDef ? &static_cast<const cad::AttDef&>(e).tag : nullptr;
                place(layoutText(t, d_.findTextStyle(t.style), d_.header.textSize, fonts_, shown),
                      styleOf(e, ctx, layer), ctx.m * ocsAffine(e.extrusion));
                break;
            }
            case T::MText: {
                const auto& m = static_cast<const cad::MText&>(e);
                if (mtextAtLimit(m)) ++counts_.mtextCut;
                place(layoutMText(m, d_.findTextStyle(m.style), d_.header.textSize, fonts_),
                      styleOf(e, ctx, layer), ctx.m);
                break;
            }
            case T::Insert: insert(static_cast<const cad::Insert&>(e), ctx, layer); break;
            case T::Dimension:
            case T::ArcDimension:
            case T::LargeRadialDimension: {
                const auto& dim = static_cast<const cad::Dimension&>(e);
                const cad::Block* b = d_.findBlock(dim.blockName);
                if (b && !b->entities.empty()) {
                    Context child = childContext(e, ctx, layer,
                                                 ctx.m * Affine::translate(dim.insertion.x, dim.insertion.y));
                    block(*b, child);
                } else {
                    const cad::DimStyle st =
                        cad::annotation::effectiveDimStyle(&d_, dim.style, dim.overrides);
                    parts(e, cad::annotation::buildDimension(dim, st, &d_), ctx, layer);
                }
                break;
            }
            case T::Leader: {
                const auto& l = static_cast<const cad::Leader&>(e);
                parts(e,
                      cad::annotation::buildLeader(
                          l, cad::annotation::effectiveDimStyle(&d_, l.style, l.overrides)),
                      ctx, layer);
                break;
            }
            case T::MultiLeader:
                parts(e, cad::annotation::buildMultiLeader(static_cast<const cad::MultiLeader&>(e), &d_), ctx,
                      layer);
                break;
            case T::MLine: {
                const auto& ml = static_cast<const cad::MLine&>(e);
                parts(e, cad::annotation::buildMLine(ml, d_.findMLineStyle(ml.styleHandle, ml.styleName)),
                      ctx, layer);
                break;
            }
            case T::Tolerance: {
                const auto& t = static_cast<const cad::Tolerance&>(e);
                parts(e,
                      cad::annotation::buildTolerance(
                          t, cad::annotation::effectiveDimStyle(&d_, t.style, t.overrides)),
                      ctx, layer);
                break;
            }
            case T::Table: {
                const auto& t = static_cast<const cad::Table&>(e);
                const cad::Block* b = d_.findBlock(t.blockName);
                if (b && !b->entities.empty())
                    insert(t, ctx, layer);
                else
                    parts(e, cad::annotation::buildTable(t), ctx, layer);
                break;
            }
            case T::Helix: spline(static_cast<const cad::Spline&>(e), ctx, layer); break;
            case T::Shape: shape(static_cast<const cad::Shape&>(e), ctx, layer); break;
            case T::Solid:
            case T::Trace: {
                const auto& so = static_cast<const cad::Solid&>(e);
                const Affine m = ctx.m * ocsAffine(e.extrusion);
                // Corners 1 2 4 3 make the outline; a triangle repeats 3 as 4.
                std::vector<Vec2> r;
                for (int i : {0, 1, 3, 2}) r.push_back(m.apply({so.corners[i].x, so.corners[i].y}));
                if (r[2] == r[3]) r.pop_back();
                const Style s = styleOf(e, ctx, layer);
                if (d_.header.fillMode)
                    polygon({r}, s);
                else
                    chain(r, true, s);
                break;
            }
            case T::Face3D: {
                const auto& f = static_cast<const cad::Face3D&>(e);
                const Style s = styleOf(e, ctx, layer);
                for (int i = 0; i < 4; ++i) {
                    if (f.invisibleEdges & (1 << i)) continue;
                    const cad::Vec3& a = f.corners[i];
                    const cad::Vec3& b = f.corners[(i + 1) % 4];
                    if (a.x == b.x && a.y == b.y) continue;
                    chain({ctx.m.apply({a.x, a.y}), ctx.m.apply({b.x, b.y})}, false, s);
                }
                break;
            }
            case T::Hatch: hatch(static_cast<const cad::Hatch&>(e), ctx, layer); break;
            case T::Wipeout:
            case T::Image: {
                const auto& im = static_cast<const cad::RasterImage&>(e);
                // Pixel space to world: corners of the image (or its clip polygon).
                auto px = [&](double u, double v) {
                    return ctx.m.apply({im.insertion.x + im.uVector.x * u + im.vVector.x * v,
                                        im.insertion.y + im.uVector.y * u + im.vVector.y * v});
                };
                std::vector<Vec2> r;
                if (im.clipping && im.clipBoundary.size() >= 3) {
                    for (const cad::Vec2& c : im.clipBoundary) r.push_back(px(c.x + 0.5, c.y + 0.5));
                } else if (im.clipping && im.clipBoundary.size() == 2) {
                    const cad::Vec2 a = im.clipBoundary[0], b = im.clipBoundary[1];
                    r = {px(a.x + 0.5, a.y + 0.5), px(b.x + 0.5, a.y + 0.5), px(b.x + 0.5, b.y + 0.5),
                         px(a.x + 0.5, b.y + 0.5)};
                } else {
                    const double w = im.imageSize.x, h = im.imageSize.y;
                    r = {px(0, 0), px(w, 0), px(w, h), px(0, h)};
                }
                const Style s = styleOf(e, ctx, layer);
                if (e.type == T::Wipeout) {
                    polygon({r}, s, kBackgroundFill);
                } else {
                    // The picture, then its frame; without it, the frame and the file's name.
                    if (!picture(im, px, s)) missingPicture(im, s, r);
                    chain(r, true, s);
                }
                break;
            }
            case T::Proxy: {
                // Its graphics are in world coordinates: a block inserted in place.
                const Context child = childContext(e, ctx, layer, ctx.m);
                for (const auto& g : static_cast<const cad::ProxyEntity&>(e).graphics) {
                    if (out_.truncated) break;
                    if (g) entity(*g, child);
                }
                break;
            }
            case T::Viewport: viewportFrame(static_cast<const cad::Viewport&>(e), ctx, layer); break;
            case T::Ole2Frame: oleFrame(static_cast<const cad::Ole2Frame&>(e), ctx, layer); break;
            case T::PdfUnderlay:
            case T::DwfUnderlay:
            case T::DgnUnderlay: underlay(static_cast<const cad::Underlay&>(e), ctx, layer); break;
            case T::Count_: notDrawn(e); break;
        }
    }

    // The points of the lines an entity has just become, as one outline.
    void keepOutline(std::uint64_t handle, std::size_t firstPrim) {
        std::vector<Vec2>& outline = out_.outlines[handle];
        for (std::size_t i = firstPrim; i < geo_->prims.size(); ++i) {
            const Prim& p = geo_->prims[i];
            if (p.kind == PrimKind::Polyline)
                outline.insert(outline.end(), geo_->points.begin() + p.first,
                               geo_->points.begin() + p.first + p.count);
        }
    }

    // A viewport on a sheet is drawn as its frame; what it shows is drawn
    // from the model when the sheet is drawn. The sheet's own paper view
    // (id 1) and viewports clipped by another entity have no frame of theirs.
    void viewportFrame(const cad::Viewport& vp, const Context& ctx, int layer) {
        if (vp.id == 1 || vp.clipsToBoundary()) return;
        if (!(vp.width > 0) || !(vp.height > 0)) return;
        const double hw = vp.width / 2, hh = vp.height / 2;
        const Vec2 c{vp.centre.x, vp.centre.y};
        std::vector<Vec2> r{ctx.m.apply(c + Vec2{-hw, -hh}), ctx.m.apply(c + Vec2{hw, -hh}),
                            ctx.m.apply(c + Vec2{hw, hh}), ctx.m.apply(c + Vec2{-hw, hh})};
        chain(r, true, styleOf(vp, ctx, layer));
    }

    struct VertexW {
        Vec2 p;
        double sw = 0, ew = 0, bulge = 0;
    };

    // 2D polyline in its OCS: bulges become arcs; segments with width become
    // filled quads.
    void polyline2d(const cad::Entity& e, const std::vector<VertexW>& v, bool closed, const Context& ctx,
                    int layer) {
        if (v.empty()) return;
        const Affine m = ctx.m * ocsAffine(e.extrusion);
        const Style s = styleOf(e, ctx, layer);
        bool wide = false;
        for (const VertexW& x : v) wide = wide || x.sw > 0 || x.ew > 0;
        const std::size_t segs = closed ? v.size() : v.size() - 1;
        if (!wide) {
            scratch_.clear();
            scratch_.push_back(v[0].p);
            for (std::size_t i = 0; i < segs; ++i)
                appendBulge(scratch_, v[i].p, v[(i + 1) % v.size()].p, v[i].bulge, ctx.tol);
            if (closed && scratch_.size() > 2) scratch_.pop_back();
            mapAll(scratch_, m);
            chain(scratch_, closed && scratch_.size() > 2, s);
            return;
        }
        for (std::size_t i = 0; i < segs; ++i) {
            const VertexW& a = v[i];
            const VertexW& b = v[(i + 1) % v.size()];
            std::vector<Vec2> centre{a.p};
            appendBulge(centre, a.p, b.p, a.bulge, ctx.tol);
            if (centre.size() < 2) continue;
            // Offset both sides along the chain, width varying linearly.
            std::vector<Vec2> left, right;
            for (std::size_t k = 0; k < centre.size(); ++k) {
                const Vec2 prev = centre[k == 0 ? 0 : k - 1];
                const Vec2 next = centre[k + 1 < centre.size() ? k + 1 : k];
                Vec2 t = next - prev;
                const double len = t.length();
                if (len == 0) continue;
                t = t * (1 / len);
                const double w = a.sw + (a.ew - a.sw) * double(k) / double(centre.size() - 1);
                const Vec2 n{-t.y * w / 2, t.x * w / 2};
                left.push_back(centre[k] + n);
                right.push_back(centre[k] - n);
            }
            if (left.size() < 2) continue;
            std::vector<Vec2> ring(left);
            ring.insert(ring.end(), right.rbegin(), right.rend());
            mapAll(ring, m);
            if (a.sw == 0 && a.ew == 0) {
                std::vector<Vec2> c(centre);
                mapAll(c, m);
                chain(c, false, s);
            } else {
                polygon({ring}, s);
            }
        }
    }

    void oldPolyline(const cad::Polyline& p, const Context& ctx, int layer) {
        using K = cad::Polyline::Kind;
        const Style s = styleOf(p, ctx, layer);
        if (p.kind == K::PolyfaceMesh) {
            std::vector<Vec2> pos;
            for (const cad::PolyVertex& v : p.vertices)
                if (v.flags & 64) pos.push_back(ctx.m.apply({v.pt.x, v.pt.y}));
            for (const cad::PolyVertex& v : p.vertices) {
                if ((v.flags & 128) == 0 || (v.flags & 64)) continue;
                int n = 0;
                while (n < 4 && v.face[n] != 0) ++n;
                for (int i = 0; i < n; ++i) {
                    const int a = v.face[i], b = v.face[(i + 1) % n];
                    if (a < 0) continue;  // invisible edge
                    const std::size_t ia = std::size_t(std::abs(a) - 1), ib = std::size_t(std::abs(b) - 1);
                    if (ia < pos.size() && ib < pos.size()) chain({pos[ia], pos[ib]}, false, s);
                }
            }
            return;
        }
        if (p.kind == K::PolygonMesh) {
            const int M = p.mCount, N = p.nCount;
            if (M <= 0 || N <= 0 || std::size_t(M) * std::size_t(N) > p.vertices.size()) return;
            auto at = [&](int i, int j) {
                const cad::Vec3& q = p.vertices[std::size_t(i) * std::size_t(N) + std::size_t(j)].pt;
                return ctx.m.apply({q.x, q.y});
            };
            for (int i = 0; i < M; ++i) {
                std::vector<Vec2> row;
                for (int j = 0; j < N; ++j) row.push_back(at(i, j));
                chain(row, p.nClosed, s);
            }
            for (int j = 0; j < N; ++j) {
                std::vector<Vec2> col;
                for (int i = 0; i < M; ++i) col.push_back(at(i, j));
                chain(col, p.closed, s);
            }
            return;
        }
        // Spline frames carry control points (flag 16) that are not drawn.
        if (p.kind == K::Polyline3D) {
            std::vector<Vec2> pts;
            for (const cad::PolyVertex& v : p.vertices)
                if (!(v.flags & 16)) pts.push_back(ctx.m.apply({v.pt.x, v.pt.y}));
            chain(pts, p.closed && pts.size() > 2, s);
            return;
        }
        std::vector<VertexW> v;
        for (const cad::PolyVertex& x : p.vertices) {
            if (x.flags & 16) continue;
            v.push_back({{x.pt.x, x.pt.y},
                         x.startWidth > 0 ? x.startWidth : p.defaultStartWidth,
                         x.endWidth > 0 ? x.endWidth : p.defaultEndWidth,
                         x.bulge});
        }
        polyline2d(p, v, p.closed, ctx, layer);
    }

    void spline(const cad::Spline& sp, const Context& ctx, int layer) {
        const Style s = styleOf(sp, ctx, layer);
        scratch_.clear();
        if (sp.controlPoints.size() >= 2) {
            std::vector<Vec2> ctrl;
            for (const cad::Vec3& c : sp.controlPoints) ctrl.push_back({c.x, c.y});
            if (!appendNurbs(scratch_, sp.degree, sp.knots, ctrl, sp.weights, ctx.tol)) return;
        } else if (sp.fitPoints.size() >= 2) {
            std::vector<Vec2> fit;
            for (const cad::Vec3& c : sp.fitPoints) fit.push_back({c.x, c.y});
            appendThroughPoints(scratch_, fit, sp.closed(), ctx.tol);
        } else {
            return;
        }
        mapAll(scratch_, ctx.m);
        chain(scratch_, false, s);
    }

    // A SHAPE: one shape of a shape file, named by a text style flagged as a
    // shape file (DWG) or by the shape's name in any such style (DXF). A file
    // the user lacks is drawn with our stand-in shapes where there are some,
    // else as a marked box the shape's size, so the user sees it is there.
    void shape(const cad::Shape& sh, const Context& ctx, int layer) {
        const text::Glyph* glyph = nullptr;
        const text::ShapeFont* font = nullptr;
        std::string wanted, lacking;
        auto useFont = [&](const std::shared_ptr<const text::ShapeFont>& f) {
            const std::uint32_t n = sh.number > 0 ? std::uint32_t(sh.number) : f->numberOf(sh.name);
            if (n == 0 || !(glyph = f->glyph(n))) return;
            font = f.get();
            // The glyph lives in its font: keep the font for the resolve.
            if (std::find(shapeFonts_.begin(), shapeFonts_.end(), f) == shapeFonts_.end())
                shapeFonts_.push_back(f);
        };
        auto tryStyle = [&](const cad::TextStyle& st, bool standIn) {
            if (glyph || st.fontFile.empty()) return;
            if (wanted.empty()) wanted = text::fontFileName(st.fontFile);
            if (standIn) {
                if (const auto f = text::standInShapeFont(st.fontFile)) {
                    useFont(f);
                    if (glyph) {
                        diag().warn(
                            cad::WarningCode::FontSubstituted,
                            "字体替换：" + text::fontFileName(st.fontFile) + " → " + f->displayName());
                        ++placeDependent_;
                    }
                }
                return;
            }
            const std::string path = fonts_.finder().find(st.fontFile);
            const auto f = path.empty() ? nullptr : text::loadShapeFont(path);
            if (f)
                useFont(f);
            else if (const std::string name = text::fontFileName(st.fontFile);
                     lacking.find(name) == std::string::npos)
                // Unnamed shape styles leave open which file it was: name them all.
                lacking += (lacking.empty() ? "" : "、") + name;
        };
        const cad::TextStyle* own = sh.style.empty() ? nullptr : d_.findTextStyle(sh.style);
        for (const bool standIn : {false, true}) {
            if (own) tryStyle(*own, standIn);
            for (const cad::TextStyle& st : d_.textStyles)
                if (st.flags & 1) tryStyle(st, standIn);
        }
        // A shape that names its style lacks that style's file.
        if (own && own->fontFile.size() && fonts_.finder().find(own->fontFile).empty())
            lacking = text::fontFileName(own->fontFile);
        // A DXF shape named as a stand-in shape is, without any shape style.
        if (!glyph && wanted.empty() && !sh.name.empty())
            if (const auto f = text::standInShapeFont("ltypeshp"); f && f->numberOf(sh.name)) {
                useFont(f);
                if (glyph) {
                    diag().warn(cad::WarningCode::FontSubstituted, "形以替代形显示：" + f->displayName());
                    ++placeDependent_;
                }
            }
        // A text font is scaled so its capitals are `size` high; a plain shape
        // file's vectors are in drawing units times the size.
        const double unit =
            font && font->isTextFont() && font->above() > 0 ? sh.size / font->above() : sh.size;
        const double wf = sh.widthFactor > 0 ? sh.widthFactor : 1;
        const Affine m = ctx.m * ocsAffine(sh.extrusion) * Affine::translate(sh.insertion.x, sh.insertion.y) *
                         Affine::rotate(sh.rotation) * Affine{1, 0, std::tan(sh.oblique), 1, 0, 0} *
                         Affine::scale(unit * wf, unit);
        Style s = styleOf(sh, ctx, layer);
        s.pattern.clear();
        if (!glyph) {
            shapeMarker(sh, s, m);
            diag().warn(cad::WarningCode::MissingReference,
                        !lacking.empty() ? "形文件未找到，以方框代替：" + lacking
                        : wanted.empty() ? "没有形文件，形以方框代替"
                                         : "形文件中没有该形，以方框代替：" + wanted);
            ++placeDependent_;
            return;
        }
        std::vector<Vec2> pts;
        for (const auto& stroke : glyph->strokes) {
            pts.clear();
            for (const text::GlyphPoint& g : stroke) pts.push_back(m.apply({g.x, g.y}));
            if (pts.size() == 1) pts.push_back(pts[0]);  // a dot
            chain(pts, false, s);
        }
    }

    // A shape without its file: a unit box in the shape's own units, with
    // the shape's number (or name) inside.
    void shapeMarker(const cad::Shape& sh, const Style& s, const Affine& m) {
        std::vector<Vec2> box{m.apply({0, 0}), m.apply({1, 0}), m.apply({1, 1}), m.apply({0, 1})};
        chain(box, true, s);
        TextRun run;
        run.text = sh.number > 0 ? std::to_string(sh.number) : sh.name;
        if (run.text.empty()) return;
        run.family = text::kSongFamily;
        run.anchor = {0.5, 0.5};
        run.height = 0.3;
        run.hAlign = HAlign::Centre;
        run.vAlign = VAlign::Middle;
        run.estimatedWidth = 0.6 * run.height * double(run.text.size());
        // Long names shrink to fit the box.
        if (run.estimatedWidth > 0.9) run.fitWidth = 0.9;
        text(std::move(run), s, m);
    }

    // An annotation drawn as the list of parts it was turned into: like a
    // block of its own, so that BYBLOCK and layer "0" parts take its look.
    void parts(const cad::Entity& owner, const cad::EntityList& list, const Context& ctx, int layer) {
        Context child = childContext(owner, ctx, layer, ctx.m);
        for (const auto& p : list) {
            if (out_.truncated) break;
            entity(*p, child);
        }
    }

    Context childContext(const cad::Entity& e, const Context& ctx, int layer, const Affine& m) {
        Context child;
        child.m = m;
        child.layer = layer;
        child.byBlock = colourOf(e, ctx, layer);
        child.byBlockLinetype = linetypeOf(e, ctx, layer);
        child.ltScale = ctx.ltScale * (e.ltScale > 0 ? e.ltScale : 1);
        const double mag = ctx.frameMag * std::sqrt(std::abs(m.det()));
        child.tol = mag > 0 ? diag_ * opt_.relativeTolerance / mag : ctx.tol;
        child.depth = ctx.depth + 1;
        child.frameMag = ctx.frameMag;
        return child;
    }

    void block(const cad::Block& b, const Context& ctx) {
        if (std::find(stack_.begin(), stack_.end(), &b) != stack_.end()) {
            ++cycles_;
            return;
        }
        if (ctx.depth > limits::kMaxInsertDepth) {
            ++counts_.tooDeep;
            return;
        }
        if (b.isXref() && b.entities.empty()) {  // its file was not found
            notDrawnType("XREF");
            return;
        }
        stack_.push_back(&b);
        for (const auto& e : b.entities) {
            if (out_.truncated || !visit()) break;
            if (e) entity(*e, ctx);
        }
        stack_.pop_back();
    }

    // Points all recorded blocks may hold together; past it blocks are
    // resolved per insert as before.
    static constexpr std::size_t kMaxSharedPoints = 4'000'000;
    static constexpr std::size_t kMaxSharedLooks = 100'000;

    // A block's content for one insert. The first insert with a given look
    // resolves it in place; the second records it in block coordinates and
    // maps it; later ones only map it. Content whose result depends on more
    // than the look (infinite lines, missing shape files, limits met) is
    // resolved per insert, as are inserts that stretch or shear the block.
    void sharedBlock(const cad::Block& b, const Context& child) {
        if (!similarity(child.m) || sharedPoints_ > kMaxSharedPoints) {
            block(b, child);
            return;
        }
        SharedKey key{&b,
                      child.layer,
                      child.byBlock.rgb,
                      child.byBlock.contrast,
                      child.byBlockLinetype,
                      child.ltScale,
                      child.tol,
                      child.depth,
                      stack_};
        auto it = shared_.find(key);
        if (it == shared_.end()) {
            // Inserts that all differ in scale share nothing: keep the table small.
            if (shared_.size() >= kMaxSharedLooks) {
                block(b, child);
                return;
            }
            it = shared_.emplace(std::move(key), SharedBlock()).first;
        }
        SharedBlock& sb = it->second;
        if (sb.recorded) {
            if (!sb.reusable || !reuse(sb, child.m)) block(b, child);
            return;
        }
        if (++sb.seen < 2) {
            block(b, child);
            return;
        }
        record(b, child, sb);
    }

    void record(const cad::Block& b, const Context& child, SharedBlock& sb) {
        const std::size_t visits0 = insertVisits_, log0 = notDrawnLog_.size(), infinite0 = infinite_.size();
        const LimitCounts counts0 = counts_;
        const int cycles0 = cycles_, dependent0 = placeDependent_;
        const std::map<std::string, int> missing0 = missingBlocks_;
        const bool cut0 = visitsCut_;
        ResolvedDrawing* outer = geo_;
        const std::size_t pointsBefore0 = pointsBefore_, primsBefore0 = primsBefore_;
        pointsBefore_ += outer->points.size();
        primsBefore_ += outer->prims.size();
        sb.geo = std::make_unique<ResolvedDrawing>();
        geo_ = sb.geo.get();
        ++recording_;
        Context local = child;
        local.m = Affine();
        local.frameMag = child.frameMag * std::sqrt(std::abs(child.m.det()));
        block(b, local);
        --recording_;
        geo_ = outer;
        pointsBefore_ = pointsBefore0;
        primsBefore_ = primsBefore0;

        sb.recorded = true;
        sb.visits = insertVisits_ - visits0;
        sb.counts = counts_ - counts0;
        for (const auto& [name, n] : missingBlocks_) {
            const auto it = missing0.find(name);
            const int delta = n - (it == missing0.end() ? 0 : it->second);
            if (delta > 0) sb.missingBlocks[name] = delta;
        }
        sb.notDrawn.assign(notDrawnLog_.begin() + std::ptrdiff_t(log0), notDrawnLog_.end());
        if (!recording_) notDrawnLog_.clear();
        sb.reusable =
            placeDependent_ == dependent0 && cycles_ == cycles0 && visitsCut_ == cut0 && !out_.truncated;
        // Infinite lines found while recording point into the recorded
        // primitives: they move with the copy.
        for (std::size_t i = infinite0; i < infinite_.size(); ++i) infinite_[i].first += outer->prims.size();
        if (!mapInto(*sb.geo, child.m, *outer)) {
            // Mapped out of range: resolve this insert in place instead. The
            // first attempt's counts stand; they are few and only for a
            // drawing of coordinates near overflow.
            infinite_.resize(infinite0);
            sb.reusable = false;
        }
        if (sb.reusable)
            sharedPoints_ += sb.geo->points.size();
        else
            sb.geo.reset();
    }

    // A further insert of recorded content; false when it must be resolved
    // in place (a limit would be met inside it, or its map overflows).
    bool reuse(const SharedBlock& sb, const Affine& m) {
        if (insertVisits_ + sb.visits > visitBudget_) return false;
        if (pointsBefore_ + geo_->points.size() + sb.geo->points.size() + 4 > opt_.maxPoints ||
            primsBefore_ + geo_->prims.size() + sb.geo->prims.size() >= 0xFFFFFFF0u)
            return false;
        if (!mapInto(*sb.geo, m, *geo_)) return false;
        insertVisits_ += sb.visits;
        counts_ += sb.counts;
        for (const auto& [name, n] : sb.missingBlocks) missingBlocks_[name] += n;
        for (const std::string& t : sb.notDrawn) notDrawnType(t);
        return true;
    }

    // Appends `src` mapped by `m` to `dst`; false, with `dst` as it was,
    // when a mapped coordinate is not finite.
    static bool mapInto(const ResolvedDrawing& src, const Affine& m, ResolvedDrawing& dst) {
        const std::size_t primBase = dst.prims.size(), pointBase = dst.points.size(),
                          ringBase = dst.rings.size(), textBase = dst.texts.size(),
                          imageBase = dst.images.size(), strokeBase = dst.strokeTexts.size();
        auto undo = [&] {
            dst.prims.resize(primBase);
            dst.points.resize(pointBase);
            dst.rings.resize(ringBase);
            dst.texts.resize(textBase);
            dst.images.resize(imageBase);
            dst.strokeTexts.resize(strokeBase);
            return false;
        };
        for (const Vec2& p : src.points) {
            const Vec2 w = m.apply(p);
            if (!finite(w) && finite(p)) return undo();
            dst.points.push_back(w);
        }
        for (const Ring& r : src.rings) dst.rings.push_back({r.first + std::uint32_t(pointBase), r.count});
        for (const TextRun& t : src.texts) {
            dst.texts.push_back(t);
            if (!mapRun(dst.texts.back(), m) || !finite(dst.texts.back().anchor)) return undo();
        }
        for (const PlacedImage& im : src.images) {
            PlacedImage placed = im;
            placed.origin = m.apply(im.origin);
            placed.uEdge = m.applyVec(im.uEdge);
            placed.vEdge = m.applyVec(im.vEdge);
            dst.images.push_back(std::move(placed));
        }
        for (Prim p : src.prims) {
            p.box = Box2();
            switch (p.kind) {
                case PrimKind::Polyline:
                case PrimKind::Point:
                    p.first += std::uint32_t(pointBase);
                    for (std::uint32_t i = 0; i < p.count; ++i) p.box.add(dst.points[p.first + i]);
                    break;
                case PrimKind::Polygon:
                case PrimKind::Strokes:
                    p.first += std::uint32_t(ringBase);
                    for (std::uint32_t r = 0; r < p.count; ++r) {
                        const Ring& ring = dst.rings[p.first + r];
                        for (std::uint32_t i = 0; i < ring.count; ++i) p.box.add(dst.points[ring.first + i]);
                    }
                    break;
                case PrimKind::Text:
                    p.first += std::uint32_t(textBase);
                    p.box = runBox(dst.texts[p.first]);
                    break;
                case PrimKind::Image: {
                    p.first += std::uint32_t(imageBase);
                    const PlacedImage& im = dst.images[p.first];
                    for (const Vec2 c : {im.origin, im.origin + im.uEdge, im.origin + im.vEdge,
                                         im.origin + im.uEdge + im.vEdge})
                        p.box.add(c);
                    break;
                }
            }
            dst.prims.push_back(p);
        }
        // A stroke text's box covers its strokes and the pieces set in a
        // system font right after them.
        for (const ResolvedDrawing::StrokeText& st : src.strokeTexts) {
            ResolvedDrawing::StrokeText copy = st;
            copy.prim += std::uint32_t(primBase);
            copy.box = dst.prims[copy.prim].box;
            for (std::size_t i = copy.prim + 1; i < dst.prims.size(); ++i) {
                const Prim& p = dst.prims[i];
                if (p.kind != PrimKind::Text || !dst.texts[p.first].pieceOfStrokes) break;
                copy.box.add(p.box);
            }
            dst.strokeTexts.push_back(std::move(copy));
        }
        return true;
    }

    void insert(const cad::Insert& ins, const Context& ctx, int layer) {
        const cad::Block* b = d_.findBlock(ins.blockName);
        if (b) {
            const long cols = std::clamp(ins.columnCount, 1, limits::kMaxArraySide);
            const long rows = std::clamp(ins.rowCount, 1, limits::kMaxArraySide);
            const long cells = std::min(cols * rows, limits::kMaxArrayCells);
            if (cells < long(std::max(ins.columnCount, 1)) * long(std::max(ins.rowCount, 1)))
                ++counts_.arraysCut;
            const Affine place = ctx.m * ocsAffine(ins.extrusion) *
                                 Affine::translate(ins.insertion.x, ins.insertion.y) *
                                 Affine::rotate(ins.rotation);
            const double sx = std::isfinite(ins.scale.x) ? ins.scale.x : 1;
            const double sy = std::isfinite(ins.scale.y) ? ins.scale.y : 1;
            const Affine local = Affine::scale(sx, sy) * Affine::translate(-b->basePoint.x, -b->basePoint.y);
            long done = 0;
            for (long r = 0; r < rows && done < cells && !visitsCut_; ++r)
                for (long c = 0; c < cols && done < cells; ++c, ++done) {
                    const Affine m =
                        place * Affine::translate(double(c) * ins.columnSpacing, double(r) * ins.rowSpacing) *
                        local;
                    if (!visit()) break;
                    Context child = childContext(ins, ctx, layer, m);
                    const std::size_t first = geo_->prims.size();
                    sharedBlock(*b, child);
                    if (out_.truncated) return;
                    if (ins.clip) clipInsert(*ins.clip, m, first);
                }
        } else {
            ++missingBlocks_[ins.blockName];
        }
        // Attributes are stored in the insert's coordinates, outside the block.
        for (const cad::Attrib& a : ins.attributes) {
            if (a.hidden() || a.invisible) continue;
            const int al = effectiveLayer(a, ctx);
            if (out_.layers[std::size_t(al)].frozen) continue;
            Context actx = ctx;
            actx.byBlock = colourOf(ins, ctx, layer);
            place(layoutText(a, d_.findTextStyle(a.style), d_.header.textSize, fonts_), styleOf(a, actx, al),
                  ctx.m * ocsAffine(a.extrusion));
        }
    }

    // An insert's clip (XCLIP): its boundary is in the block's coordinates.
    void clipInsert(const cad::InsertClip& clip, const Affine& m, std::size_t firstPrim) {
        std::vector<Vec2> boundary;
        boundary.reserve(clip.boundary.size());
        for (const cad::Vec2& p : clip.boundary) boundary.push_back(m.apply({p.x, p.y}));
        clipPrims(*geo_, firstPrim, boundary, clip.inverted);
    }

    // The IMAGE's picture, clipped, placed along its pixel vectors; false
    // when its file cannot be read.
    template <class PixelToWorld>
    bool picture(const cad::RasterImage& im, const PixelToWorld& px, const Style& s) {
        std::shared_ptr<const QImage> img;
        if (im.picture) {
            img = decodeEmbeddedPicture(*im.picture);
        } else {
            auto [it, fresh] = pictures_.try_emplace(im.filePath);
            if (fresh) {
                it->second = loadRasterImage(imageFileCandidates(im.filePath, d_.sourcePath));
                if (!it->second.image) {
                    const std::string name = im.filePath.substr(im.filePath.find_last_of("/\\") + 1);
                    ++pictureProblems_[it->second.problem + "：" +
                                       (name.empty() ? std::string("（未命名）") : name)];
                }
            }
            img = it->second.image;
        }
        if (!img) return false;
        const double w = im.imageSize.x, h = im.imageSize.y;
        if (!(w > 0) || !(h > 0)) return false;
        // Adjusted before the clip: the clip's transparency is not the picture's.
        img = adjustPicture(img, {.brightness = im.brightness,
                                  .contrast = im.contrast,
                                  .fade = im.fade,
                                  .transparent = (im.displayFlags & 8) != 0});
        if (im.clipping && im.clipBoundary.size() >= 2)
            img = clipToBoundary(img, im.clipBoundary, w, h, im.clipInverted);
        placeImage(std::move(img), px(0, h), px(w, h), px(0, 0), s);
        return true;
    }

    // A picture whose top-left, top-right and bottom-left corners land on
    // these world points.
    void placeImage(std::shared_ptr<const QImage> img, Vec2 topLeft, Vec2 topRight, Vec2 bottomLeft,
                    const Style& s) {
        PlacedImage placed;
        placed.image = std::move(img);
        placed.origin = topLeft;
        placed.uEdge = topRight - topLeft;
        placed.vEdge = bottomLeft - topLeft;
        Prim& p = newPrim(PrimKind::Image, s);
        p.first = std::uint32_t(geo_->images.size());
        p.count = 1;
        for (const Vec2 c : {placed.origin, placed.origin + placed.uEdge, placed.origin + placed.vEdge,
                             placed.origin + placed.uEdge + placed.vEdge})
            p.box.add(c);
        geo_->images.push_back(std::move(placed));
    }

    // As the CAD program shows a picture it cannot find: the file's name in the frame.
    void missingPicture(const cad::RasterImage& im, const Style& s, const std::vector<Vec2>& r) {
        frameLabel(im.filePath.substr(im.filePath.find_last_of("/\\") + 1), s, r);
    }

    // `label` inside the top left of the frame `r` (its corners from the bottom left).
    void frameLabel(const std::string& name, const Style& s, const std::vector<Vec2>& ring) {
        if (ring.size() < 4 || name.empty()) return;
        std::vector<Vec2> r = ring;
        if (r.size() > 4) {  // a polygon: label its bounding box
            Box2 b;
            for (const Vec2& p : ring) b.add(p);
            r = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
        }
        const Vec2 along = r[1] - r[0], up = r[3] - r[0];
        const double width = along.length(), height = up.length();
        if (!(width > 0) || !(height > 0)) return;
        cad::Text t;
        t.text = name;
        t.height = std::min(height * 0.08, width / (double(name.size()) + 2));
        t.rotation = std::atan2(along.y, along.x);
        const Vec2 at = r[0] + along * (t.height / width) + up * (1 - 2 * t.height / height);
        t.insertion = {at.x, at.y, 0};
        place(layoutText(t, d_.findTextStyle(t.style), d_.header.textSize, fonts_), s, Affine());
    }

    // The picture its OLE data carries, else a frame labelled with its kind.
    void oleFrame(const cad::Ole2Frame& f, const Context& ctx, int layer) {
        const Vec2 a = ctx.m.apply({f.upperLeft.x, f.upperLeft.y});
        const Vec2 c = ctx.m.apply({f.lowerRight.x, f.lowerRight.y});
        const Vec2 b = ctx.m.apply({f.lowerRight.x, f.upperLeft.y});
        const Vec2 d = ctx.m.apply({f.upperLeft.x, f.lowerRight.y});
        const Style s = styleOf(f, ctx, layer);
        auto [it, fresh] = olePictures_.try_emplace(f.data.get());
        if (fresh && f.data) {
            cad::OlePicture found = cad::findOlePicture(*f.data);
            it->second.first = decodeEmbeddedPicture(found.file);
            it->second.second = found.userType;
        }
        if (it->second.first) {
            placeImage(it->second.first, a, b, d, s);
            return;
        }
        const std::vector<Vec2> r{d, c, b, a};
        chain(r, true, s);
        const std::string& kind = it->second.second;
        frameLabel(kind.empty() ? "OLE 对象" : "OLE 对象（" + kind + "）", s, r);
    }

    // A PDF page placed by the underlay's insertion point, scale and
    // rotation and clipped by its boundary; DWF and DGN underlays, and a PDF
    // that cannot be read, are frames labelled with what they show.
    void underlay(const cad::Underlay& u, const Context& ctx, int layer) {
        if (!(u.flags & 2)) return;  // turned off in the drawing
        const Affine m = ctx.m * ocsAffine(u.extrusion);
        auto at = [&](double x, double y) {
            const cad::Vec3 p = u.toOcs(x, y);
            return m.apply({p.x, p.y});
        };
        const Style s = styleOf(u, ctx, layer);
        const bool clipped = (u.flags & 1) && u.clipBoundary.size() >= 2;
        auto ring = [&](double w, double h) {
            std::vector<Vec2> r;
            if (clipped && u.clipBoundary.size() == 2) {
                const cad::Vec2 p = u.clipBoundary[0], q = u.clipBoundary[1];
                r = {at(p.x, p.y), at(q.x, p.y), at(q.x, q.y), at(p.x, q.y)};
            } else if (clipped) {
                for (const cad::Vec2& p : u.clipBoundary) r.push_back(at(p.x, p.y));
            } else {
                r = {at(0, 0), at(w, 0), at(w, h), at(0, h)};
            }
            return r;
        };
        const std::string name = u.filePath.substr(u.filePath.find_last_of("/\\") + 1);
        if (u.type == cad::EntityType::PdfUnderlay) {
            auto [it, fresh] = underlayPages_.try_emplace(u.filePath + '\n' + u.pageName);
            if (fresh) {
                it->second = loadPdfPage(imageFileCandidates(u.filePath, d_.sourcePath), u.pageName);
                if (!it->second.image)
                    ++pictureProblems_[it->second.problem + "：" +
                                       (name.empty() ? std::string("（未命名）") : name)];
            }
            const UnderlayPage& page = it->second;
            if (page.image) {
                const double w = page.width, h = page.height;
                std::shared_ptr<const QImage> img = adjustPicture(page.image, {.fade = u.fade});
                if (clipped) {
                    // clipToBoundary counts pixel centres from 0: shift by half a unit.
                    std::vector<cad::Vec2> b;
                    for (const cad::Vec2& p : u.clipBoundary) b.push_back({p.x - 0.5, p.y - 0.5});
                    img = clipToBoundary(img, b, w, h, u.clipInverted);
                }
                placeImage(std::move(img), at(0, h), at(w, h), at(0, 0), s);
                chain(ring(w, h), true, s);
                return;
            }
        }
        // Without the page its size is unknown: the clip boundary (used or
        // not), or a unit square at the insertion point, stands for it.
        std::vector<Vec2> r;
        if (u.clipBoundary.size() >= 3)
            for (const cad::Vec2& p : u.clipBoundary) r.push_back(at(p.x, p.y));
        else
            r = ring(1, 1);
        chain(r, true, s);
        const char* kind = u.type == cad::EntityType::PdfUnderlay   ? "PDF 参考底图"
                           : u.type == cad::EntityType::DwfUnderlay ? "DWF 参考底图"
                                                                    : "DGN 参考底图";
        frameLabel(name.empty() ? std::string(kind) : std::string(kind) + "：" + name, s, r);
    }

    void hatch(const cad::Hatch& h, const Context& ctx, int layer) {
        const Affine m = ctx.m * ocsAffine(h.extrusion);
        std::vector<std::vector<Vec2>> rings;
        for (const cad::HatchLoop& loop : h.loops) {
            std::vector<Vec2> r = hatchLoopPoints(loop, ctx.tol);
            if (r.size() >= 3) rings.push_back(std::move(r));
        }
        if (rings.empty()) return;
        Style s = styleOf(h, ctx, layer);
        s.pattern.clear();
        if (h.solidFill || h.gradient) {
            if (h.gradient && !h.gradientColors.empty() && h.color == cad::kColorByLayer && h.trueColor < 0)
                s.colour = fromTrue(h.gradientColors.front());
            for (auto& r : rings) mapAll(r, m);
            polygon(rings, s);
            return;
        }
        if (h.patternLines.empty()) {
            notDrawnType("HATCH (no pattern data)");
            return;
        }
        const bool ok = hatchPatternSegments(rings, h.patternLines, [&](Vec2 a, Vec2 b) {
            if (a == b) {
                const Vec2 p = m.apply(a);
                addPolylinePrim(&p, 1, false, s);
            } else {
                const Vec2 q[2] = {m.apply(a), m.apply(b)};
                addPolylinePrim(q, 2, false, s);
            }
        });
        if (!ok) ++counts_.denseHatches;
    }

    // XLINE/RAY reach far past the drawing's extents in their direction(s).
    void finishInfinite(std::size_t pi, const cad::XLine* xl) {
        Prim& p = geo_->prims[pi];
        Vec2* pts = &geo_->points[p.first];
        const Vec2 base = pts[0];
        Vec2 dir = pts[1] - pts[0];
        // Mapped with a block's shared content, the direction has its size.
        if (const double len = dir.length(); len > 0 && len != 1) dir = dir * (1 / len);
        Box2 ext = out_.extents;
        ext.add(base);
        const double reach =
            std::max({ext.width(), ext.height(), 1.0}) * 100 + (base - ext.centre()).length();
        pts[1] = base + dir * reach;
        if (xl->type == cad::EntityType::XLine) pts[0] = base - dir * reach;
        p.box = Box2::of(pts[0], pts[1]);
        p.flags &= std::uint8_t(~kInfinite);
    }
};

}  // namespace

int ResolvedDrawing::layerIndex(const std::string& name) const {
    const std::string key = cad::upperAscii(name);
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (cad::upperAscii(layers[i].name) == key) return int(i);
    return -1;
}

bool ResolvedDrawing::setLayerOn(const std::string& name, bool on) {
    const int i = layerIndex(name);
    if (i < 0) return false;
    layers[std::size_t(i)].on = on;
    return true;
}

namespace {

// Top-level entities per part when a drawing is resolved on several threads;
// smaller drawings are resolved on the calling thread.
constexpr std::size_t kEntitiesPerPart = 20'000;

unsigned threadsFor(const ResolveOptions& o, std::size_t entities) {
    unsigned t = o.threads > 0 ? unsigned(o.threads) : std::max(1u, std::thread::hardware_concurrency());
    t = std::min<unsigned>(t, 8);
    if (o.threads <= 0 && entities < 2 * kEntitiesPerPart) t = 1;
    return std::max(1u, std::min<unsigned>(t, unsigned(std::max<std::size_t>(1, entities))));
}

// The entities split into consecutive parts resolved side by side, then
// joined in drawing order. Null when a part met a limit whose outcome
// depends on everything before it.
std::shared_ptr<ResolvedDrawing> resolveInParts(const cad::Drawing& drawing, const ResolveOptions& options,
                                                const cad::EntityList& list, unsigned threads) {
    const Resolver::Setup setup = Resolver::setup(drawing, options, list);
    // More parts than threads, so a dense part does not leave a core idle.
    const std::size_t parts = std::min<std::size_t>(list.size(), std::size_t(threads) * 4);
    std::vector<std::shared_ptr<ResolvedDrawing>> outs(parts);
    std::vector<std::unique_ptr<Resolver>> resolvers(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        outs[i] = std::make_shared<ResolvedDrawing>();
        resolvers[i] = std::make_unique<Resolver>(drawing, options, *outs[i]);
    }
    std::atomic<std::size_t> next{0}, points{0};
    std::vector<std::exception_ptr> failed(threads);
    auto work = [&](unsigned t) {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < parts;) {
                const std::size_t begin = list.size() * i / parts, end = list.size() * (i + 1) / parts;
                resolvers[i]->start(setup, end - begin, 64);
                resolvers[i]->sharePointCount(&points);
                resolvers[i]->range(list, begin, end);
            }
        } catch (...) {
            next = parts;  // the others stop after their current part
            failed[t] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);

    // The parts that stand as resolved: up to the first one that met a
    // limit, or would have met one after those before it. From there the
    // first resolver goes on alone, as a resolve in one piece would.
    std::size_t visits = 0, kept = 0;
    std::size_t total[4] = {0, 0, 0, 0};
    for (; kept < parts; ++kept) {
        const Resolver& r = *resolvers[kept];
        const ResolvedDrawing& o = *outs[kept];
        if (r.orderDependent() || visits + r.visits() > setup.visitBudget ||
            total[1] + o.points.size() + 4 > options.maxPoints || total[0] + o.prims.size() >= 0xFFFFFFF0u)
            break;
        visits += r.visits();
        total[0] += o.prims.size();
        total[1] += o.points.size();
        total[2] += o.rings.size();
        total[3] += o.texts.size();
    }
    if (kept == 0) return nullptr;
    for (std::size_t i = 1; i < kept; ++i) {
        if (!resolvers[0]->absorb(*resolvers[i], i == 1 ? total : nullptr)) {
            kept = i;
            break;
        }
        resolvers[i].reset();
        outs[i].reset();
    }
    if (kept < parts) {
        for (std::size_t i = kept; i < parts; ++i) {
            resolvers[i].reset();
            outs[i].reset();
        }
        resolvers[0]->sharePointCount(nullptr);
        resolvers[0]->range(list, list.size() * kept / parts, list.size());
    }
    resolvers[0]->finish();
    resolvers.clear();
    // The parts were freed on this thread but grown on the others: give
    // their arenas' free pages back rather than keep them for the next load.
    malloc_trim(0);
    return outs[0];
}

}  // namespace

std::shared_ptr<ResolvedDrawing> resolveDrawing(const cad::Drawing& drawing, const ResolveOptions& options) {
    const cad::EntityList& list = options.entities ? *options.entities : drawing.entities;
    if (const unsigned threads = threadsFor(options, list.size()); threads > 1)
        if (auto out = resolveInParts(drawing, options, list, threads)) return out;
    auto out = std::make_shared<ResolvedDrawing>();
    Resolver r(drawing, options, *out);
    r.start(Resolver::setup(drawing, options, list), drawing.entities.size());
    r.range(list, 0, list.size());
    r.finish();
    return out;
}

}  // namespace cad::render
