/*
 * Draws one XPS FixedPage into a SheetBuilder. readFixedPage reads and parses the part, checks
 * that its root is a FixedPage and reports its size in millimetres. A PageReader then walks the
 * element tree, from the page root or from one named Canvas. On the way down, each Canvas composes
 * its transform and opacity onto the outer ones and pushes a scope of keyed resources, which
 * StaticResource references search innermost first. Path elements become fills, strokes or image
 * placements, Glyphs become text, and each kind met is counted in the shared counts map.
 */
#include "cad/dwf/XpsPage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cad/Limits.h"
#include "cad/dwf/RasterFile.h"
#include "cad/dwf/XmlDocument.h"
#include "cad/dwf/XpsGeometry.h"

namespace cad::dwf {

namespace {

// Page units are 1/96 inch: 96 units give 25.4 mm, one unit about 0.265 mm.
constexpr double kMmPerPageUnit = 25.4 / 96;
// Capital height of Latin text over the em size of its font.
constexpr double kCapHeightPerEm = 0.7;

// rgb packs red, green and blue into the low 24 bits; alpha runs from 0 to 1.
struct Paint {
    std::int32_t rgb = 0;
    double alpha = 1;
};

// Accepts "#RRGGBB", "#AARRGGBB" and "sc#" with three or four decimal values, alpha first when
// there are four. "#80FF0000" gives rgb 0xFF0000 with alpha 128/255, about 0.5; other lengths or a
// non-hex digit give nothing.
std::optional<Paint> parseColor(std::string_view s) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s.size() >= 7 && s[0] == '#') {
        std::uint32_t v = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            const int h = hex(s[i]);
            if (h < 0) return std::nullopt;
            v = v << 4 | std::uint32_t(h);
        }
        if (s.size() == 7) return Paint{std::int32_t(v & 0xFFFFFF), 1};
        if (s.size() == 9) return Paint{std::int32_t(v & 0xFFFFFF), double(v >> 24) / 255};
        return std::nullopt;
    }
    if (s.rfind("sc#", 0) == 0) {
        std::vector<double> c;
        std::string rest(s.substr(3));
        for (char* p = rest.data(); *p && c.size() < 4;) {
            char* e = nullptr;
            const double v = std::strtod(p, &e);
            if (e == p) break;
            c.push_back(v);
            p = e;
            while (*p == ',' || *p == ' ') ++p;
        }
        // scRGB is linear light; near enough for lines on a sheet.
        auto byte = [](double v) {
            // Each channel is clamped to 0..1 and raised to 1/2.2 before scaling to a byte: 0.5
            // becomes about 0.73, so 186.
            return std::uint32_t(
                std::lround(std::clamp(std::pow(std::clamp(v, 0.0, 1.0), 1 / 2.2), 0.0, 1.0) * 255));
        };
        if (c.size() == 4)
            return Paint{std::int32_t(byte(c[1]) << 16 | byte(c[2]) << 8 | byte(c[3])),
                         std::clamp(c[0], 0.0, 1.0)};
        if (c.size() == 3) return Paint{std::int32_t(byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2])), 1};
    }
    return std::nullopt;
}

// Keeps the trailing slash: "/dwf/1/page.fpage" gives "/dwf/1/", and a name without a slash gives
// an empty folder.
std::string folderOf(const std::string& part) {
    const std::size_t slash = part.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A part reference as written in a page: absolute ("/dwf/...") or relative to
// the referring part's folder.
std::string resolvePart(const std::string& folder, const std::string& ref) {
    // Absolute references are used as written. Example: folder "/a/b/" with "../c/x.png" gives
    // "/a/c/x.png"; a ".." at the top is dropped and empty or "." segments vanish, so the result
    // starts with a slash unless nothing is left.
    if (!ref.empty() && ref[0] == '/') return ref;
    std::string path = folder + ref;
    // Fold "./" and "../".
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t j = path.find('/', i);
        const std::string seg = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out;
}

// Extracts the key from "{StaticResource Key}", trimming spaces on both sides: "{StaticResource
// Pen1 }" gives "Pen1". Any other value, or one without a closing brace, gives nothing.
std::optional<std::string> staticResourceKey(const std::string& v) {
    const std::string prefix = "{StaticResource";
    if (v.rfind(prefix, 0) != 0) return std::nullopt;
    std::size_t b = prefix.size();
    while (b < v.size() && v[b] == ' ') ++b;
    std::size_t e = v.find('}', b);
    if (e == std::string::npos) return std::nullopt;
    while (e > b && v[e - 1] == ' ') --e;
    return v.substr(b, e - b);
}

// folder_ anchors relative part references, toMm_ maps page units to sheet millimetres, scopes_ is
// a stack of resource maps kept in step with the recursion, and remote_ owns dictionaries loaded
// from other parts so scope pointers into them stay valid while the page is read.
class PageReader {
public:
    PageReader(ZipPackage& pkg, const std::string& part, SheetBuilder& b, std::map<std::string, int>& counts,
               Diagnostics& diag)
        : pkg_(pkg), folder_(folderOf(part)), b_(b), counts_(counts), diag_(diag) {}

    // toMm_ scales by the unit size and flips y, since page y grows downward: with Height 1056,
    // page (0,0) maps to (0, 279.4) mm and (0,1056) to (0,0). When the named canvas is found only
    // it is drawn; otherwise the whole page is.
    void page(const XmlElement& root, const std::string& canvasName) {
        const double h = root.attr("Height") ? std::atof(root.attr("Height")->c_str()) : 0;
        toMm_.a = kMmPerPageUnit;
        toMm_.d = -kMmPerPageUnit;
        toMm_.f = h * kMmPerPageUnit;
        Affine identity;
        if (!canvasName.empty()) {
            // The page's own resources are pushed first so the named canvas can reach them, and
            // popped again either way.
            pushResources(root, "FixedPage");
            const bool found = findCanvas(root, canvasName, identity);
            scopes_.pop_back();
            if (found) return;
        }
        element(root, identity, 1, 0);
    }

private:
    ZipPackage& pkg_;
    std::string folder_;
    SheetBuilder& b_;
    std::map<std::string, int>& counts_;
    Diagnostics& diag_;
    Affine toMm_;
    std::vector<std::map<std::string, const XmlElement*>> scopes_;
    std::vector<std::unique_ptr<XmlElement>> remote_;  // loaded dictionaries, kept for the scopes

    // Draws only the named canvas, with the transforms of the canvases
    // around it; true when it was found.
    bool findCanvas(const XmlElement& e, const std::string& name, const Affine& outer) {
        for (const XmlElement& c : e.children) {
            if (c.name != "Canvas") continue;
            // t includes this canvas for searching below it, but a match is drawn with outer,
            // since element() applies the canvas's own transform itself.
            const Affine t = outer.after(localTransform(c, "Canvas"));
            const std::string* n = c.attr("Name");
            if (n && *n == name) {
                element(c, outer, 1, 0);
                return true;
            }
            pushResources(c, "Canvas");
            const bool found = findCanvas(c, name, t);
            scopes_.pop_back();
            if (found) return true;
        }
        return false;
    }

    // Searches from the innermost scope outward, so a key defined nearer the element shadows the
    // same key further out; unknown keys give null.
    const XmlElement* resource(const std::string& key) const {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
            if (auto f = it->find(key); f != it->end()) return f->second;
        return nullptr;
    }

    // Pushes exactly one scope, empty when there are no resources, so each call pairs with one
    // pop_back. Keys from a Source dictionary are entered before inline entries, so an inline
    // entry wins on a shared key; an external part that reads but does not parse is passed over
    // without a warning.
    void pushResources(const XmlElement& e, const std::string& owner) {
        std::map<std::string, const XmlElement*> scope;
        if (const XmlElement* res = e.child(owner + ".Resources")) {
            for (const XmlElement& dict : res->children) {
                if (dict.name != "ResourceDictionary") continue;
                if (const std::string* src = dict.attr("Source")) {
                    std::string error;
                    if (auto bytes =
                            pkg_.read(resolvePart(folder_, *src), &error, limits::kMaxSheetStreamBytes)) {
                        auto doc = parseXml(
                            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
                        if (doc) {
                            // Heap storage keeps each loaded root at a fixed address while remote_
                            // grows.
                            remote_.push_back(std::make_unique<XmlElement>(std::move(*doc)));
                            for (const XmlElement& r : remote_.back()->children)
                                if (const std::string* k = r.attr("Key")) scope[*k] = &r;
                        }
                    } else {
                        diag_.warn(WarningCode::MissingReference, "DWFx 页面引用的资源缺失");
                    }
                }
                for (const XmlElement& r : dict.children)
                    if (const std::string* k = r.attr("Key")) scope[*k] = &r;
            }
        }
        scopes_.push_back(std::move(scope));
    }

    // Text that does not hold six numbers gives a default-constructed Affine.
    Affine fromMatrix(const std::string& text) const {
        Affine a;
        if (auto m = parseMatrix(text)) {
            a.a = (*m)[0];
            a.b = (*m)[1];
            a.c = (*m)[2];
            a.d = (*m)[3];
            a.e = (*m)[4];
            a.f = (*m)[5];
        }
        return a;
    }

    // The attribute wins over a child element. A StaticResource reference must name an element
    // with a Matrix attribute, else the default transform is used; a holder is searched for a
    // MatrixTransform child.
    Affine transformOf(const std::string* attr, const XmlElement* holder) const {
        if (attr) {
            if (auto key = staticResourceKey(*attr)) {
                if (const XmlElement* r = resource(*key); r && r->attr("Matrix"))
                    return fromMatrix(*r->attr("Matrix"));
                return {};
            }
            return fromMatrix(*attr);
        }
        if (holder)
            for (const XmlElement& m : holder->children)
                if (m.name == "MatrixTransform" && m.attr("Matrix")) return fromMatrix(*m.attr("Matrix"));
        return {};
    }

    Affine localTransform(const XmlElement& e, const std::string& owner) const {
        return transformOf(e.attr("RenderTransform"), e.child(owner + ".RenderTransform"));
    }

    // Returns past the depth limit or once the builder stops accepting. Path and Glyphs are drawn;
    // Canvas and FixedPage recurse with a composed transform, multiplied opacity and their own
    // resource scope; other elements are skipped with their subtrees. Opacity 0.5 on two nested
    // canvases gives 0.25 inside.
    void element(const XmlElement& e, const Affine& outer, double opacity, int depth) {
        if (depth > limits::kMaxXmlDepth || !b_.accepting()) return;
        if (e.name == "Path") {
            path(e, outer, opacity);
            return;
        }
        if (e.name == "Glyphs") {
            glyphs(e, outer, opacity);
            return;
        }
        if (e.name != "Canvas" && e.name != "FixedPage") return;
        const Affine t = e.name == "Canvas" ? outer.after(localTransform(e, "Canvas")) : outer;
        if (const std::string* o = e.attr("Opacity")) opacity *= std::clamp(std::atof(o->c_str()), 0.0, 1.0);
        pushResources(e, e.name);
        for (const XmlElement& c : e.children) element(c, t, opacity, depth + 1);
        scopes_.pop_back();
    }

    // A brush: a colour, or an image brush, from an attribute or a child element.
    struct Brush {
        std::optional<Paint> color;
        const XmlElement* image = nullptr;
    };
    // An attribute holds a colour literal or a StaticResource key; without it, the first child of
    // the property element such as Path.Fill is used. Only SolidColorBrush, ImageBrush and the two
    // gradient kinds give a result; other brushes leave both fields empty.
    Brush brush(const XmlElement& e, const char* attrName, const std::string& childName) const {
        Brush b;
        const XmlElement* holder = nullptr;
        if (const std::string* v = e.attr(attrName)) {
            if (auto key = staticResourceKey(*v))
                holder = resource(*key);
            else
                b.color = parseColor(*v);
        } else if (const XmlElement* c = e.child(childName); c && !c->children.empty()) {
            holder = &c->children.front();
        }
        if (holder) {
            if (holder->name == "SolidColorBrush" && holder->attr("Color")) {
                b.color = parseColor(*holder->attr("Color"));
                // A brush's Opacity attribute multiplies the colour's own alpha.
                if (b.color && holder->attr("Opacity"))
                    b.color->alpha *= std::clamp(std::atof(holder->attr("Opacity")->c_str()), 0.0, 1.0);
            } else if (holder->name == "ImageBrush") {
                b.image = holder;
            } else if (holder->name == "LinearGradientBrush" || holder->name == "RadialGradientBrush") {
                // Drawn in the colour of its first stop.
                for (const XmlElement& stops : holder->children)
                    for (const XmlElement& s : stops.children)
                        if (s.name == "GradientStop" && s.attr("Color") && !b.color)
                            b.color = parseColor(*s.attr("Color"));
                // Raised for every gradient brush met, also when no stop had a readable colour.
                diag_.warn(WarningCode::Other, "渐变填充以单色显示");
            }
        }
        return b;
    }

    // Invisible below a combined alpha of 0.002: alpha 0.5 under opacity 0.003 gives 0.0015 and
    // hides the element.
    DrawStyle styleFor(const Paint& p, double opacity) const {
        DrawStyle s;
        s.rgb = p.rgb;
        s.visible = p.alpha * opacity > 0.002;
        return s;
    }

    // Data may be abbreviated path text or a StaticResource key naming a geometry element; a
    // Path.Data child must hold a PathGeometry. A PathGeometry's own Transform applies inside the
    // path's, and the placement maps geometry coordinates to millimetres so vertices pass on
    // unchanged.
    void path(const XmlElement& e, const Affine& outer, double opacity) {
        const Affine t = outer.after(localTransform(e, "Path"));
        if (const std::string* o = e.attr("Opacity")) opacity *= std::clamp(std::atof(o->c_str()), 0.0, 1.0);
        std::optional<XpsGeometry> geom;
        Affine geomT;
        if (const std::string* d = e.attr("Data")) {
            if (auto key = staticResourceKey(*d)) {
                if (const XmlElement* r = resource(*key)) {
                    geom = parsePathGeometry(*r);
                    geomT = transformOf(r->attr("Transform"), r->child("PathGeometry.Transform"));
                }
            } else {
                geom = parsePathData(*d);
            }
        } else if (const XmlElement* pd = e.child("Path.Data")) {
            if (const XmlElement* pg = pd->child("PathGeometry")) {
                geom = parsePathGeometry(*pg);
                geomT = transformOf(pg->attr("Transform"), pg->child("PathGeometry.Transform"));
            }
        }
        if (!geom) return;
        ++counts_["path"];
        const Affine world = t.after(geomT);
        b_.setPlacement(toMm_.after(world));
        const Brush fill = brush(e, "Fill", "Path.Fill");
        if (fill.image) {
            imageBrush(*fill.image, t, *geom, opacity);
        } else if (fill.color) {
            std::vector<std::vector<LwVertex>> loops;
            for (const XpsFigure& f : geom->figures)
                if (f.filled && f.vertices.size() >= 3) loops.push_back(f.vertices);
            if (!loops.empty()) b_.fillPaths(loops, styleFor(*fill.color, opacity));
        }
        const Brush stroke = brush(e, "Stroke", "Path.Stroke");
        if (stroke.color) {
            DrawStyle s = styleFor(*stroke.color, opacity);
            // Missing StrokeThickness means 1 unit; weight follows the placement's scale, so
            // thickness 1 at the page's own scale gives about 0.265 mm.
            const double thickness =
                e.attr("StrokeThickness") ? std::atof(e.attr("StrokeThickness")->c_str()) : 1.0;
            const double mmPerUnit = toMm_.after(world).scale();
            s.weightMm = std::max(0.0, thickness) * mmPerUnit;
            if (const std::string* dashes = e.attr("StrokeDashArray"))
                s.linetype = dashLinetype(*dashes, thickness * mmPerUnit);
            for (const XpsFigure& f : geom->figures) b_.path(f.vertices, f.closed, s);
        }
    }

    // StrokeDashArray is in multiples of the stroke thickness.
    std::string dashLinetype(const std::string& text, double thicknessMm) {
        // Reads up to 32 values, dashes positive and gaps negative, each scaled by the stroke
        // thickness in millimetres. An odd count gets a gap as long as its last dash: "2 1 3" at
        // 0.5 mm gives 1, -0.5, 1.5, -1.5.
        std::vector<double> pattern;
        const char* p = text.c_str();
        for (int k = 0; k < 32; ++k) {
            char* e = nullptr;
            const double v = std::strtod(p, &e);
            if (e == p) break;
            pattern.push_back(std::fabs(v) * thicknessMm * (k % 2 ? -1 : 1));
            p = e;
            while (*p == ',' || *p == ' ') ++p;
        }
        if (pattern.size() % 2) pattern.push_back(-std::fabs(pattern.back()));
        double total = 0;
        for (double v : pattern) total += std::fabs(v);
        // An empty, all-zero or non-finite pattern gives an empty name and defines no linetype.
        if (pattern.empty() || !(total > 1e-6) || !std::isfinite(total)) return {};
        char name[64];
        // The name comes from a hash of the text and thickness, so the same dash array at the same
        // width yields the same name each time.
        std::snprintf(name, sizeof name, "XPS_DASH_%zu",
                      std::hash<std::string>{}(text + std::to_string(thicknessMm)) % 1000000);
        b_.defineLinetype(name, pattern);
        return name;
    }

    void imageBrush(const XmlElement& brushEl, const Affine& pathT, const XpsGeometry& geom, double opacity) {
        // Counted as an image even when the picture cannot be read.
        ++counts_["image"];
        const std::string* src = brushEl.attr("ImageSource");
        // The picture fills its viewport (x,y,w,h) in the path's coordinates;
        // without one, the path's own extent.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        // Starting at ±1e300, an empty geometry leaves x1 below x0, and the check below returns.
        for (const XpsFigure& f : geom.figures)
            for (const LwVertex& v : f.vertices) {
                x0 = std::min(x0, v.pt.x);
                y0 = std::min(y0, v.pt.y);
                x1 = std::max(x1, v.pt.x);
                y1 = std::max(y1, v.pt.y);
            }
        if (const std::string* vp = brushEl.attr("Viewport")) {
            // Viewport holds four numbers; two zeros are appended so the six-number reader accepts
            // it. "10,20,100,50" gives the box 10..110 by 20..70.
            if (auto m = parseMatrix(*vp + ",0,0")) {
                x0 = (*m)[0];
                y0 = (*m)[1];
                x1 = x0 + (*m)[2];
                y1 = y0 + (*m)[3];
            }
        }
        if (!(x1 > x0) || !(y1 > y0)) return;
        const Affine brushT = transformOf(brushEl.attr("Transform"), brushEl.child("ImageBrush.Transform"));
        b_.setPlacement(toMm_.after(pathT.after(brushT)));
        DrawStyle s;
        s.visible = opacity > 0.002;
        std::shared_ptr<const std::vector<std::uint8_t>> picture;
        PixelSize px;
        // A source holding a brace is not treated as a part name; the picture is kept only when
        // imageFileSize reports a positive width.
        if (src && src->find('{') == std::string::npos) {
            std::string error;
            if (auto bytes = pkg_.read(resolvePart(folder_, *src), &error)) {
                px = imageFileSize(*bytes);
                if (px.width > 0)
                    picture = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            }
        }
        // Page y grows downward, so the lower left corner is (x0, y1) and the upward vector points
        // toward smaller y.
        const Vec2 lowerLeft{x0, y1}, across{x1 - x0, 0}, upward{0, -(y1 - y0)};
        // Without a readable picture only a frame of the box is drawn, with a warning.
        if (!picture) {
            diag_.warn(WarningCode::MissingReference, "DWFx 页面中的图像无法读取，只显示其边框");
            diag_.notDrawn("IMAGE");
            b_.imageFrame(lowerLeft, across, upward, 1, 1, s);
            return;
        }
        b_.image(lowerLeft, across, upward, px.width, px.height, std::move(picture), s);
    }

    // Only UnicodeString is drawn, after removing a leading "{}" escape. Text height is the em
    // size times 0.7, set along negative page y so it stands upright after the flip: em 12 gives
    // 8.4 units. Without a fill colour, Paint's default colour 0 at full alpha is used; a
    // non-positive em size draws nothing.
    void glyphs(const XmlElement& e, const Affine& outer, double opacity) {
        const Affine t = outer.after(localTransform(e, "Glyphs"));
        if (const std::string* o = e.attr("Opacity")) opacity *= std::clamp(std::atof(o->c_str()), 0.0, 1.0);
        ++counts_["glyphs"];
        std::string text = e.attr("UnicodeString") ? *e.attr("UnicodeString") : std::string();
        if (text.rfind("{}", 0) == 0) text.erase(0, 2);
        if (text.empty()) {
            // Glyph indices alone name shapes in an embedded font we do not read.
            diag_.notDrawn("TEXT");
            return;
        }
        const Brush fill = brush(e, "Fill", "Glyphs.Fill");
        const Paint paint = fill.color.value_or(Paint{});
        const double em =
            e.attr("FontRenderingEmSize") ? std::atof(e.attr("FontRenderingEmSize")->c_str()) : 0;
        const double ox = e.attr("OriginX") ? std::atof(e.attr("OriginX")->c_str()) : 0;
        const double oy = e.attr("OriginY") ? std::atof(e.attr("OriginY")->c_str()) : 0;
        if (!(em > 0)) return;
        b_.setPlacement(toMm_.after(t));
        TextLook look;
        if (const std::string* sim = e.attr("StyleSimulations"); sim) {
            look.italic = sim->find("Italic") != std::string::npos;
            look.bold = sim->find("Bold") != std::string::npos;
        }
        b_.text({ox, oy}, {1, 0}, {0, -em * kCapHeightPerEm}, text, look, styleFor(paint, opacity));
    }
};

}  // namespace

// Stays not ok, with a warning, when the part is missing, not well-formed or not rooted at
// FixedPage. Width and Height convert at 96 units per inch: 816 by 1056 gives 215.9 by 279.4 mm.
// ok is set before drawing, so it reports only that the page was read.
XpsPageOutcome readFixedPage(ZipPackage& package, const std::string& partName, const std::string& canvasName,
                             SheetBuilder& builder, std::map<std::string, int>& counts,
                             Diagnostics& diagnostics) {
    XpsPageOutcome out;
    std::string error;
    auto bytes = package.read(partName, &error, limits::kMaxSheetStreamBytes);
    if (!bytes) {
        diagnostics.warn(WarningCode::MissingReference, "DWFx 图纸页面无法读取：" + error);
        return out;
    }
    auto root =
        parseXml(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error);
    if (!root || root->name != "FixedPage") {
        diagnostics.warn(WarningCode::DamagedObject, "DWFx 图纸页面已损坏");
        return out;
    }
    out.ok = true;
    if (const std::string* w = root->attr("Width")) out.widthMm = std::atof(w->c_str()) * kMmPerPageUnit;
    if (const std::string* h = root->attr("Height")) out.heightMm = std::atof(h->c_str()) * kMmPerPageUnit;
    PageReader reader(package, partName, builder, counts, diagnostics);
    reader.page(*root, canvasName);
    return out;
}

}  // namespace cad::dwf
