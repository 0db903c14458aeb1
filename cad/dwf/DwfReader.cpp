/*
 * Loads a DWF file into a Drawing. readDwf checks the leading bytes to choose between a single W2D
 * stream, a DWF 6 package and a DWFx package. For packages, the Assembler reads the manifests into
 * one SheetPlan per 2D sheet and fills in paper and placement from each sheet's descriptor. It
 * then orders the plans by plot order and draws each through a SheetBuilder from W2D or XPS
 * FixedPage graphics. finish turns the collected sheets into the drawing, with the first sheet's
 * entities as model space. Every failure returns a LoadResult instead of throwing.
 */
#include "cad/dwf/DwfReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/Limits.h"
#include "cad/dwf/DwfPackage.h"
#include "cad/dwf/SheetBuilder.h"
#include "cad/dwf/W2dReader.h"
#include "cad/dwf/XmlDocument.h"
#include "cad/dwf/XpsPage.h"

namespace cad::dwf {

namespace {

// Paper size in millimetres, used only when `given`. The colour is packed as 0xRRGGBB and is white
// by default.
struct Paper {
    bool given = false;
    double widthMm = 0, heightMm = 0;
    std::int32_t color = 0xFFFFFF;
};

// One 2D sheet as the package describes it.
struct SheetPlan {
    std::string title;
    int plotOrder = 0;
    Paper paper;
    std::string graphics;  // part holding the sheet's graphics
    bool fixedPage = false;
    Affine placement;  // W2D logical units to paper millimetres
};

// Millimetres per paper unit. Null or any unknown unit name counts as inches.
double mmPerUnit(const std::string* units) {
    if (!units) return 25.4;
    if (*units == "mm" || *units == "millimeters") return 1;
    if (*units == "cm") return 10;
    if (*units == "m") return 1000;
    return 25.4;  // "in", the format's default
}

// Reads three decimal integers, clamps each to 0..255 and packs them as 0xRRGGBB, so "255 128 0"
// gives 0xFF8000. strtol skips only leading whitespace, so the values must be space-separated. Any
// other separator, or fewer than three numbers, returns `fallback`.
std::int32_t parseRgb(const std::string* s, std::int32_t fallback) {
    if (!s) return fallback;
    const char* p = s->c_str();
    int c[3];
    for (int& v : c) {
        char* e = nullptr;
        const long n = std::strtol(p, &e, 10);
        if (e == p) return fallback;
        v = int(std::clamp(n, 0L, 255L));
        p = e;
    }
    return c[0] << 16 | c[1] << 8 | c[2];
}

// Reads the part under the per-sheet stream limit. A missing or unreadable part and a part that
// does not parse as XML each log a warning and give nullopt.
std::optional<XmlElement> readXmlPart(ZipPackage& pkg, const std::string& name, Diagnostics& diag) {
    std::string error;
    auto bytes = pkg.read(name, &error, limits::kMaxSheetStreamBytes);
    if (!bytes) {
        diag.warn(WarningCode::MissingReference, "DWF 包中的说明文件无法读取：" + error);
        return std::nullopt;
    }
    auto doc =
        parseXml(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error);
    if (!doc) diag.warn(WarningCode::DamagedObject, "DWF 包中的说明文件已损坏");
    return doc;
}

// The graphics of a section from its descriptor: paper, the W2D stream or
// FixedPage, and the W2D's placement on the paper.
void readDescriptor(const XmlElement& page, SheetPlan& plan) {
    // The descriptor's name fills the title only when the manifest gave none.
    if (const std::string* po = page.attr("plotOrder")) plan.plotOrder = std::atoi(po->c_str());
    if (const std::string* n = page.attr("name"); n && plan.title.empty()) plan.title = *n;
    // Paper units default to inches, and the transform also uses inches when there is no Paper
    // element.
    double unitMm = 25.4;
    if (const XmlElement* paper = page.child("Paper")) {
        unitMm = mmPerUnit(paper->attr("units"));
        const double w = paper->attr("width") ? std::atof(paper->attr("width")->c_str()) : 0;
        const double h = paper->attr("height") ? std::atof(paper->attr("height")->c_str()) : 0;
        // A size is accepted only when both sides are positive and under 1e7 units; otherwise
        // paper stays not given. The colour is read either way.
        if (w > 0 && h > 0 && w < 1e7 && h < 1e7) {
            plan.paper.given = true;
            plan.paper.widthMm = w * unitMm;
            plan.paper.heightMm = h * unitMm;
        }
        plan.paper.color = parseRgb(paper->attr("color"), 0xFFFFFF);
    }
    const XmlElement* resources = page.child("Resources");
    if (!resources) return;
    for (const XmlElement& r : resources->children) {
        const std::string* role = r.attr("role");
        const std::string* href = r.attr("href");
        if (!role || !href || *role != "2d streaming graphics") continue;
        // A descriptor resource overrides the graphics part the manifest's Toc named.
        plan.graphics = *href;
        const std::string* mime = r.attr("mime");
        plan.fixedPage = mime && mime->find("fixedpage") != std::string::npos;
        if (const std::string* t = r.attr("transform")) {
            // Sixteen numbers, row vectors: x' = x m00 + y m10 + m30.
            double m[16] = {};
            const char* p = t->c_str();
            int k = 0;
            for (; k < 16; ++k) {
                char* e = nullptr;
                m[k] = std::strtod(p, &e);
                if (e == p) break;
                p = e;
            }
            // Only the 2D terms of the 4×4 matrix are kept (m00, m01, m10, m11, m30, m31), scaled
            // from paper units to millimetres. Fewer than sixteen numbers, or a singular or
            // non-finite result, leave placement unchanged.
            if (k == 16) {
                Affine a;
                a.a = m[0] * unitMm;
                a.b = m[1] * unitMm;
                a.c = m[4] * unitMm;
                a.d = m[5] * unitMm;
                a.e = m[12] * unitMm;
                a.f = m[13] * unitMm;
                if (std::isfinite(a.det()) && a.det() != 0) plan.placement = a;
            }
        } else {
            // Without a transform, W2D units are taken as paper units and scaled to millimetres.
            plan.placement.a = plan.placement.d = unitMm;
        }
        // Only the first 2D graphics resource is used.
        return;
    }
}

// Gathers sheets, counts and diagnostics for one load. fromStream or fromPackage is called once,
// and each ends in finish or fail.
class Assembler {
public:
    Assembler(const std::atomic<bool>* cancel) : cancel_(cancel) { drawing_ = std::make_shared<Drawing>(); }

    LoadResult fromStream(std::span<const std::uint8_t> bytes) {
        // The ten characters after the leading '(' become the version. readAnyDwf calls this only
        // with at least 12 bytes.
        drawing_->header.version = std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 10);
        Sheet sheet;
        SheetBuilder b(*drawing_, sheet.entities, result_.diagnostics);
        const W2dOutcome w = readW2d(bytes, b, true, counts_, result_.diagnostics, cancel_);
        if (w.hasPaper) {
            sheet.paperWidth = w.paperWidthMm;
            sheet.paperHeight = w.paperHeightMm;
        }
        if (!w.recognised) return fail(LoadStatus::NotADrawing, kMsgNotADrawing);
        sheets_.push_back(std::move(sheet));
        return finish();
    }

    LoadResult fromPackage(std::span<const std::uint8_t> bytes, bool dwfx) {
        drawing_->header.version =
            dwfx ? "DWFx" : std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 10);
        std::string error;
        pkg_ = ZipPackage::open(bytes, &error);
        if (!pkg_) return fail(LoadStatus::Damaged, "DWF 文件已损坏：" + error);
        std::vector<std::string> manifests;
        if (dwfx) {
            // A DWFx lists its manifests in the Source attributes of the document sequence.
            // Without one, every member whose key ends in "/manifest.xml" is taken, which leaves
            // out one at the package root.
            if (pkg_->find("DWFDocumentSequence.dwfseq") >= 0) {
                if (auto seq = readXmlPart(*pkg_, "DWFDocumentSequence.dwfseq", result_.diagnostics))
                    for (const XmlElement& ref : seq->children)
                        if (const std::string* src = ref.attr("Source")) manifests.push_back(*src);
            }
            if (manifests.empty())
                for (const std::string& n : pkg_->names())
                    if (packageKey(n).ends_with("/manifest.xml")) manifests.push_back(n);
        } else {
            manifests.push_back("manifest.xml");
        }
        std::vector<SheetPlan> plans;
        for (const std::string& m : manifests) readManifest(m, plans);
        if (plans.empty() && dwfx) {
            // A plain XPS package: every FixedPage is a sheet.
            for (const std::string& n : pkg_->names())
                if (packageKey(n).ends_with(".fpage")) {
                    SheetPlan p;
                    p.graphics = n;
                    p.fixedPage = true;
                    plans.push_back(std::move(p));
                }
        }
        // stable_sort keeps manifest order among sheets with equal plot order, including the
        // default 0.
        std::stable_sort(plans.begin(), plans.end(),
                         [](const SheetPlan& a, const SheetPlan& b) { return a.plotOrder < b.plotOrder; });
        if (plans.size() > limits::kMaxSheets) {
            result_.diagnostics.warn(WarningCode::LimitHit, "图纸数量超出上限，其余图纸未读取");
            // Plans beyond the limit are cut after sorting, so the lowest plot orders are kept.
            plans.resize(limits::kMaxSheets);
        }
        for (const SheetPlan& p : plans) {
            // Cancellation is checked between sheets; readW2d also receives the flag.
            if (cancel_ && cancel_->load(std::memory_order_relaxed))
                return failedLoad(LoadStatus::Cancelled, DrawingFormat::Dwf);
            readSheet(p);
        }
        return finish();
    }

private:
    const std::atomic<bool>* cancel_;
    std::shared_ptr<Drawing> drawing_;
    LoadResult result_;
    std::unique_ptr<ZipPackage> pkg_;
    std::vector<Sheet> sheets_;
    std::map<std::string, int> counts_;
    bool has3d_ = false;
    int sheetsUnread_ = 0;

    // Moves the diagnostics gathered so far into the failed result, so earlier warnings still
    // reach the caller.
    LoadResult fail(LoadStatus status, const std::string& message) {
        LoadResult r = failedLoad(status, DrawingFormat::Dwf);
        r.message = message;
        r.diagnostics = std::move(result_.diagnostics);
        return r;
    }

    void readManifest(const std::string& name, std::vector<SheetPlan>& plans) {
        auto manifest = readXmlPart(*pkg_, name, result_.diagnostics);
        if (!manifest) return;
        const XmlElement* sections = manifest->child("Sections");
        if (!sections) return;
        for (const XmlElement& s : sections->children) {
            const std::string type = s.attr("type") ? *s.attr("type") : std::string();
            // A section whose type mentions eModel but not Global marks the file as holding 3D
            // content. Only ePlot sections become sheets.
            if (type.find("eModel") != std::string::npos && type.find("Global") == std::string::npos)
                has3d_ = true;
            if (type != "com.autodesk.dwf.ePlot") continue;
            SheetPlan plan;
            if (const std::string* t = s.attr("title")) plan.title = *t;
            std::string descriptor;
            if (const XmlElement* toc = s.child("Toc")) {
                for (const XmlElement& r : toc->children) {
                    const std::string* role = r.attr("role");
                    const std::string* href = r.attr("href");
                    if (!role || !href) continue;
                    // The last descriptor in the Toc wins, while for graphics the first entry
                    // wins.
                    if (*role == "descriptor") descriptor = *href;
                    if (*role == "2d streaming graphics" && plan.graphics.empty()) {
                        plan.graphics = *href;
                        const std::string* mime = r.attr("mime");
                        plan.fixedPage = mime && mime->find("fixedpage") != std::string::npos;
                    }
                }
            }
            if (!descriptor.empty())
                if (auto page = readXmlPart(*pkg_, descriptor, result_.diagnostics))
                    readDescriptor(*page, plan);
            // A sheet with no graphics part is counted as unread and left out.
            if (plan.graphics.empty()) {
                result_.diagnostics.warn(WarningCode::MissingReference, "DWF 图纸缺少图形数据");
                ++sheetsUnread_;
                continue;
            }
            plans.push_back(std::move(plan));
        }
    }

    void readSheet(const SheetPlan& p) {
        Sheet sheet;
        sheet.name = p.title;
        SheetBuilder b(*drawing_, sheet.entities, result_.diagnostics);
        if (p.paper.given) {
            sheet.paperWidth = p.paper.widthMm;
            sheet.paperHeight = p.paper.heightMm;
            sheet.paperColor = p.paper.color;
            // The paper itself, under everything drawn on it.
            DrawStyle paper;
            paper.rgb = p.paper.color;
            b.fill(
                {{{0, 0}, {p.paper.widthMm, 0}, {p.paper.widthMm, p.paper.heightMm}, {0, p.paper.heightMm}}},
                paper);
        }
        // Counted after the paper fill, so the fill alone does not make a sheet count as drawn.
        const std::size_t before = sheet.entities.size();
        bool read = false;
        if (p.fixedPage) {
            // Any text after '?' in the href is split off and passed to readFixedPage separately
            // from the part name.
            const std::size_t q = p.graphics.find('?');
            const XpsPageOutcome o =
                readFixedPage(*pkg_, p.graphics.substr(0, q),
                              q == std::string::npos ? std::string() : p.graphics.substr(q + 1), b, counts_,
                              result_.diagnostics);
            read = o.ok;
            if (o.ok && !p.paper.given) {
                sheet.paperWidth = o.widthMm;
                sheet.paperHeight = o.heightMm;
            }
        } else {
            std::string error;
            auto bytes = pkg_->read(p.graphics, &error, limits::kMaxSheetStreamBytes);
            if (!bytes) {
                result_.diagnostics.warn(WarningCode::MissingReference,
                                         "DWF 图纸的图形数据无法读取：" + error);
            } else {
                // The placement must be set before readW2d so that every W2D coordinate maps to
                // paper millimetres.
                b.setPlacement(p.placement);
                const W2dOutcome w = readW2d(*bytes, b, false, counts_, result_.diagnostics, cancel_);
                read = w.recognised;
                if (!w.recognised)
                    result_.diagnostics.warn(WarningCode::DamagedObject, "DWF 图纸的图形数据不是 W2D 格式");
            }
        }
        // A sheet is kept when its graphics were read, or when a partial read still added
        // entities; otherwise it counts as unread.
        if (!read && sheet.entities.size() == before) {
            ++sheetsUnread_;
            return;
        }
        sheets_.push_back(std::move(sheet));
    }

    LoadResult finish() {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return failedLoad(LoadStatus::Cancelled, DrawingFormat::Dwf);
        // With no sheet, a file with 3D sections gets UnsupportedVersion plus a picture note.
        // Anything else is reported as damaged.
        if (sheets_.empty()) {
            if (has3d_) {
                LoadResult r = fail(LoadStatus::UnsupportedVersion, kMsgOnly3d);
                r.pictureNote = kMsgOnly3d;
                return r;
            }
            return fail(LoadStatus::Damaged, "DWF 文件中没有可以显示的图纸。");
        }
        if (has3d_) result_.diagnostics.warn(WarningCode::Other, "文件中的三维模型未显示");
        if (sheetsUnread_)
            result_.diagnostics.warn(WarningCode::DamagedObject,
                                     "有 " + std::to_string(sheetsUnread_) + " 张图纸无法读取");
        Drawing& d = *drawing_;
        d.header.insUnits = 4;  // millimetres on the paper
        d.header.measurement = 1;
        // A layer "0" is inserted first when the sheets did not create one.
        if (!d.findLayer("0")) {
            Layer zero;
            zero.name = "0";
            d.layers.insert(d.layers.begin(), std::move(zero));
        }
        // Until layouts are shown, the first sheet is the drawing's model space.
        sheets_.front().inModelSpace = true;
        // After the move, clearing the first sheet's list leaves it empty, so its entities are
        // held only in model space.
        d.entities = std::move(sheets_.front().entities);
        sheets_.front().entities.clear();
        d.sheets = std::move(sheets_);
        d.sourceCounts = std::move(counts_);
        // The index is built last, once entities and sheets are in place.
        d.buildIndex();
        result_.status = LoadStatus::Ok;
        result_.format = DrawingFormat::Dwf;
        result_.drawing = drawing_;
        return std::move(result_);
    }
};

}  // namespace

namespace {

LoadResult readAnyDwf(std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel) {
    Assembler a(cancel);
    // The two digits after "(DWF V" give the major version. 6 and above is read as a zip package
    // behind the prefix; lower versions are read as a stream.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "(DWF V", 6) == 0) {
        const int major = (bytes[6] - '0') * 10 + (bytes[7] - '0');
        if (major >= 6) return a.fromPackage(bytes, false);
        return a.fromStream(bytes);
    }
    // A zip local header signature at the start is read as a DWFx package.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0)
        return a.fromPackage(bytes, true);
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "(W2D V", 6) == 0) return a.fromStream(bytes);
    return failedLoad(LoadStatus::NotADrawing, DrawingFormat::Dwf);
}

}  // namespace

LoadResult readDwf(std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel) {
    // Loads never throw: memory running out on a huge sheet ends the load.
    try {
        return readAnyDwf(bytes, cancel);
    } catch (const std::exception&) {
        // Any standard exception thrown during the load, such as running out of memory, becomes a
        // Damaged result.
        return failedLoad(LoadStatus::Damaged, DrawingFormat::Dwf);
    }
}

}  // namespace cad::dwf
