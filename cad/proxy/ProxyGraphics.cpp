/*
 * Turns the graphics metafile stored with a proxy entity into ordinary entities. The data is an
 * 8-byte header, holding a total size that is ignored and a command count, followed by commands
 * that each start with an 8-byte length and type. Reader::run walks these commands, and command()
 * either emits entities or updates the current traits and transform stack that every later shape
 * takes. Bad command data throws Broken, which marks the result damaged and moves on to the next
 * command. expandProxyGraphics builds layer and linetype tables from a drawing, replaces each
 * proxy's raw bytes with its entities in model space, paper space and every block, and reports
 * damage, unknown commands and caps.
 */
#include "cad/proxy/ProxyGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "cad/Limits.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dxf/TextDecoder.h"
#include "cad/model/Vec3Math.h"

namespace cad::proxy {

namespace {

// Command numbers of the metafile.
enum Command : std::uint32_t {
    kExtents = 1,
    kCircle = 2,
    kCircle3P = 3,
    kArc = 4,
    kArc3P = 5,
    kPolyline = 6,
    kPolygon = 7,
    kMesh = 8,
    kShell = 9,
    kText = 10,
    kText2 = 11,
    kXLine = 12,
    kRay = 13,
    kColour = 14,
    kLayer = 16,
    kLinetype = 18,
    kMarker = 19,
    kFill = 20,
    kTrueColour = 22,
    kLineweight = 23,
    kLtScale = 24,
    kThickness = 25,
    kPlotStyle = 26,
    kPushClip = 27,
    kPopClip = 28,
    kPushTransform = 29,
    kPushTransform2 = 30,
    kPopTransform = 31,
    kPolylineNormal = 32,
    kLwPolyline = 33,
    kMaterial = 34,
    kMapper = 35,
    kUnicodeText = 36,
    kUnicodeText2 = 38,
    kEllipticArc = 44,
};

// Thrown by Bytes and the command handlers. run catches it per command, so only the faulty command
// is lost.
struct Broken {};  // a command's data ended early or made no sense

// Little-endian reader over one command's data.
class Bytes {
public:
    // Each read checks the bytes left before it moves and throws Broken rather than read past n.
    // i_ only moves forward and never passes n_.
    Bytes(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    std::size_t left() const { return n_ - i_; }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = std::uint32_t(p_[i_]) | std::uint32_t(p_[i_ + 1]) << 8 |
                          std::uint32_t(p_[i_ + 2]) << 16 | std::uint32_t(p_[i_ + 3]) << 24;
        i_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64() {
        need(8);
        std::uint64_t v = 0;
        // Builds the value from the last byte down, so the first byte ends up lowest. NaN and
        // infinities throw, so every double a command reads is finite.
        for (int k = 7; k >= 0; --k) v = v << 8 | p_[i_ + std::size_t(k)];
        i_ += 8;
        double d;
        std::memcpy(&d, &v, 8);
        if (!std::isfinite(d)) throw Broken{};
        return d;
    }
    Vec3 vec() {
        Vec3 v;
        v.x = f64();
        v.y = f64();
        v.z = f64();
        return v;
    }
    // A count of items of `itemBytes` each that must fit in what is left.
    std::size_t count(std::size_t itemBytes) {
        // Rejects a count whose items cannot all fit in the bytes left, before anything is
        // allocated. With 100 bytes left and 24-byte points, 4 passes and 5 throws. An itemBytes
        // of 0 skips the test.
        const std::uint32_t n = u32();
        if (itemBytes > 0 && n > left() / itemBytes) throw Broken{};
        return n;
    }
    // 8-bit string, zero-terminated, padded to four bytes.
    std::string str8() {
        // The text runs to the first zero byte, and a missing terminator throws in need(1).
        // Padding counts from the string's start: "AB" plus its zero is 3 bytes, padded by 1 to 4.
        const std::size_t start = i_;
        while (i_ < n_ && p_[i_] != 0) ++i_;
        std::string s(reinterpret_cast<const char*>(p_ + start), i_ - start);
        need(1);
        ++i_;
        pad(start);
        return s;
    }
    // UTF-16 string, zero-terminated, padded to four bytes; returned as UTF-8.
    std::string str16() {
        const std::size_t start = i_;
        std::string out;
        char32_t high = 0;
        for (;;) {
            need(2);
            // Units are little-endian. A high surrogate waits for the next unit, and a low one
            // right after it joins into one code point: D83D DE00 gives U+1F600. An unpaired high
            // surrogate is dropped, and an unpaired low one is passed to appendUtf8 as it is.
            const char32_t u = char32_t(p_[i_] | p_[i_ + 1] << 8);
            i_ += 2;
            if (u == 0) break;
            if (u >= 0xD800 && u < 0xDC00) {
                high = u;
                continue;
            }
            if (u >= 0xDC00 && u < 0xE000 && high) {
                dxf::appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            } else {
                dxf::appendUtf8(out, u);
            }
            high = 0;
        }
        pad(start);
        return out;
    }
    const std::uint8_t* here() const { return p_ + i_; }

private:
    void need(std::size_t k) const {
        if (k > n_ - i_) throw Broken{};
    }
    // Moves to the next multiple of four bytes counted from `start`, clamped to the end of the
    // data. Padding missing at the very end is therefore not an error.
    void pad(std::size_t start) {
        const std::size_t used = i_ - start;
        i_ = std::min(n_, i_ + (4 - used % 4) % 4);
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
};

// Returns `a` scaled to length 1, or `fallback` for a vector that is zero, tiny or not finite, so
// a degenerate normal or direction cannot produce NaN.
Vec3 unit(const Vec3& a, const Vec3& fallback = {0, 0, 1}) {
    const double l = length(a);
    return l > 1e-300 && std::isfinite(l) ? a * (1 / l) : fallback;
}

// The object coordinate system of a normal, for entities stored in it.
struct Ocs {
    Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    // The axes are the OCS x and y axes sent through ocsToWcs for this normal. from() projects a
    // world vector onto them to get OCS coordinates, and angle() measures a direction in the OCS
    // plane from ax.
    explicit Ocs(const Vec3& normal) {
        az = unit(normal);
        ax = unit(ocsToWcs({1, 0, 0}, az), {1, 0, 0});
        ay = unit(ocsToWcs({0, 1, 0}, az), {0, 1, 0});
    }
    Vec3 from(const Vec3& w) const { return {dot(w, ax), dot(w, ay), dot(w, az)}; }
    double angle(const Vec3& dir) const { return std::atan2(dot(dir, ay), dot(dir, ax)); }
};

// A pushed model transform: 4 x 4, rows, points as columns.
struct Matrix {
    // Row-major. point() adds the last column as translation, direction() leaves it out, and
    // neither uses the last row. A product A*B applies B first, then A.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Vec3 point(const Vec3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    Vec3 direction(const Vec3& d) const {
        return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
    }
    Matrix operator*(const Matrix& b) const {
        Matrix r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
};

// Centre of the circle through three points; false when they are in a line.
bool circleThrough(const Vec3& a, const Vec3& b, const Vec3& c, Vec3& centre, Vec3& normal) {
    const Vec3 ab = b - a, ac = c - a;
    const Vec3 n = cross(ab, ac);
    const double nn = dot(n, n);
    // nn equals |ab|²|ac|² times sin² of the angle at a, so the test asks for sin² above 1e-24;
    // written negated, it also rejects NaN. The centre follows the usual circumcentre formula, and
    // the normal makes a, b, c run counter-clockwise.
    if (!(nn > 1e-24 * dot(ab, ab) * dot(ac, ac)) || nn == 0) return false;
    centre = a + (cross(n, ab) * dot(ac, ac) + cross(ac, n) * dot(ab, ab)) * (1 / (2 * nn));
    normal = unit(n);
    return true;
}

class Reader {
public:
    Reader(const GraphicsTables& t, GraphicsProblems& p) : t_(t), problems_(p) {}

    // Fewer than eight bytes cannot hold the header. An empty buffer is not reported; a short one
    // is.
    EntityList run(const std::uint8_t* data, std::size_t size) {
        if (size < 8) {
            if (size > 0) problems_.damaged = true;
            return std::move(out_);
        }
        Bytes head(data, 8);
        (void)head.u32();  // total size, as the writer saw it
        const std::uint32_t commands = head.u32();
        std::size_t at = 8;
        // Stops at the declared count, at the command cap, or when fewer than eight bytes remain
        // for the next header. len counts the header too, so len 8 is a command with no payload. A
        // length below that or past the data ends the whole read, because the next command's start
        // would be unknown.
        for (std::uint32_t i = 0; i < commands && at + 8 <= size; ++i) {
            if (i >= limits::kMaxProxyCommands) {
                problems_.cut = true;
                break;
            }
            Bytes ch(data + at, 8);
            const std::uint32_t len = ch.u32();
            const std::uint32_t type = ch.u32();
            if (len < 8 || len > size - at) {
                problems_.damaged = true;
                break;
            }
            try {
                command(type, Bytes(data + at + 8, len - 8));
            } catch (const Broken&) {
                problems_.damaged = true;
            }
            // Checked after each command, so the list can pass kMaxEntities by the entities of
            // that one command.
            if (out_.size() >= limits::kMaxEntities) {
                problems_.cut = true;
                break;
            }
            at += len;
        }
        return std::move(out_);
    }

private:
    const GraphicsTables& t_;
    GraphicsProblems& problems_;
    EntityList out_;
    std::vector<Matrix> transforms_;
    std::size_t clips_ = 0;
    // The current traits.
    int colour_ = kColorByBlock;
    std::int32_t trueColour_ = -1;
    std::string layer_ = "0";
    std::string linetype_ = "BYBLOCK";
    int lineweight_ = kLineweightByBlock;
    double ltScale_ = 1;
    double thickness_ = 0;
    bool fill_ = false;
    // Set only by ansi(), to the decoder it makes and owns in ownDecoder_.
    dxf::TextDecoder* decoder_ = nullptr;
    std::unique_ptr<dxf::TextDecoder> ownDecoder_;

    // Only the innermost matrix is applied, because each pushed matrix already includes those
    // outside it. With no transform, the input is returned as it is.
    Vec3 pt(const Vec3& p) const { return transforms_.empty() ? p : transforms_.back().point(p); }
    Vec3 dir(const Vec3& d) const { return transforms_.empty() ? d : transforms_.back().direction(d); }

    // Stamps the current traits on the entity and moves it into out_. The returned reference stays
    // valid because the list holds the same heap object.
    template <class E>
    E& add(std::unique_ptr<E> e) {
        e->color = colour_;
        e->trueColor = trueColour_;
        e->layer = layer_;
        e->linetype = linetype_;
        e->lineweight = static_cast<std::int16_t>(lineweight_);
        e->ltScale = ltScale_;
        e->thickness = thickness_;
        E& ref = *e;
        out_.push_back(std::move(e));
        return ref;
    }

    // Each point is mapped to world as it is read. More than kMaxVertices throws before any point
    // is read.
    std::vector<Vec3> points(Bytes& b, std::size_t n) {
        if (n > limits::kMaxVertices) throw Broken{};
        std::vector<Vec3> v;
        v.reserve(n);
        for (std::size_t i = 0; i < n; ++i) v.push_back(pt(b.vec()));
        return v;
    }

    // A radius that is not positive, or NaN, draws nothing. The centre is stored in the OCS of the
    // normal, with the unit normal as extrusion.
    void circle(const Vec3& centre, double radius, const Vec3& normal) {
        if (!(radius > 0)) return;
        auto c = std::make_unique<Circle>();
        const Ocs o(normal);
        c->extrusion = o.az;
        c->center = o.from(centre);
        c->radius = radius;
        add(std::move(c));
    }

    // Arc from `start` (a direction from the centre) sweeping `sweep` radians
    // counter-clockwise about `normal`; type 1 adds the two radii, 2 the chord.
    void arc(const Vec3& centre, double radius, const Vec3& normal, const Vec3& start, double sweep,
             int type) {
        if (!(radius > 0) || sweep == 0) return;
        const Ocs o(normal);
        // Both angles are measured in the OCS of the normal. A negative sweep becomes the same arc
        // run counter-clockwise: start angle 0 with sweep -π/2 gives start -π/2 and end 0.
        double a0 = o.angle(start), a1 = a0 + sweep;
        if (sweep < 0) std::swap(a0, a1);
        auto a = std::make_unique<Arc>();
        a->extrusion = o.az;
        a->center = o.from(centre);
        a->radius = radius;
        a->startAngle = a0;
        a->endAngle = a1;
        const Vec3 c = a->center;
        add(std::move(a));
        // p0 and p1 are the arc's ends in the OCS. Type 1 closes it through the centre and type 2
        // with its chord, either way as a lightweight polyline in the same OCS at the centre's
        // elevation.
        if (type != 1 && type != 2) return;
        const Vec3 p0{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0), c.z};
        const Vec3 p1{c.x + radius * std::cos(a1), c.y + radius * std::sin(a1), c.z};
        std::vector<LwVertex> v;
        if (type == 1)
            v = {{{p1.x, p1.y}}, {{c.x, c.y}}, {{p0.x, p0.y}}};
        else
            v = {{{p1.x, p1.y}}, {{p0.x, p0.y}}};
        auto l = std::make_unique<LwPolyline>();
        l->extrusion = o.az;
        l->elevation = c.z;
        l->vertices = std::move(v);
        add(std::move(l));
    }

    void polyline(std::vector<Vec3> v, bool closed) {
        if (v.empty()) return;
        // A closed shape drawn while fill is on becomes a solid hatch. Its single polyline loop
        // takes each point's x and y, and the first point's z becomes the elevation. Fewer than
        // three points are drawn as outlines even with fill on.
        if (closed && fill_ && v.size() >= 3) {
            auto h = std::make_unique<Hatch>();
            h->solidFill = true;
            h->patternName = "SOLID";
            HatchLoop loop;
            loop.isPolyline = true;
            loop.flags = 1 | 2;
            for (const Vec3& p : v) loop.polyline.push_back({{p.x, p.y}});
            h->elevation = v.front().z;
            h->loops.push_back(std::move(loop));
            add(std::move(h));
            return;
        }
        // A single point is drawn as a point. Two or more become a 3D polyline with one vertex per
        // point.
        if (v.size() == 1) {
            auto p = std::make_unique<Point>();
            p->position = v.front();
            add(std::move(p));
            return;
        }
        auto p = std::make_unique<Polyline>();
        p->kind = Polyline::Kind::Polyline3D;
        p->flags = 8 | (closed ? 1 : 0);
        p->closed = closed;
        for (const Vec3& q : v) {
            PolyVertex pv;
            pv.pt = q;
            pv.flags = 32;
            p->vertices.push_back(pv);
        }
        add(std::move(p));
    }

    void text(const Vec3& at, const Vec3& normal, const Vec3& direction, double height, double width,
              double oblique, std::string s, const std::string& style, int generation) {
        // Empty text, or a height that is not positive, draws nothing. The insertion goes through
        // pt and both vectors through dir, and the rotation is the transformed direction's angle
        // in the OCS of the transformed normal.
        if (s.empty() || !(height > 0)) return;
        const Vec3 n = unit(dir(normal));
        const Vec3 d = dir(direction);
        // Height scales with the transform across the writing direction.
        const Vec3 across = dir(cross(unit(normal), unit(direction, {1, 0, 0})));
        // `across` is the in-plane unit vector at right angles to the writing direction, sent
        // through the transform. Its length is the transform's scale there: 2 under a uniform
        // scale of 2, which doubles the height. A width factor that is not positive is stored as
        // 1.
        const double scale = transforms_.empty() ? 1 : length(across);
        const Ocs o(n);
        auto t = std::make_unique<Text>();
        t->extrusion = o.az;
        t->insertion = o.from(pt(at));
        t->rotation = o.angle(d);
        t->height = height * (scale > 0 ? scale : 1);
        t->widthFactor = width > 0 ? width : 1;
        t->oblique = oblique;
        t->generation = generation;
        t->style = style;
        t->text = std::move(s);
        add(std::move(t));
    }

    std::string ansi(const std::string& raw) {
        // The decoder is made on first use with the drawing's codepage, or ANSI_936 when the
        // drawing names none. The remaining 8-bit texts of this read reuse it.
        if (!decoder_) {
            ownDecoder_ = std::make_unique<dxf::TextDecoder>();
            ownDecoder_->setCodepage(t_.codepage.empty() ? std::string_view("ANSI_936") : t_.codepage);
            decoder_ = ownDecoder_.get();
        }
        return decoder_->decode(raw);
    }

    // The text style whose font file is `font`, else the standard one.
    std::string styleFor(const std::string& font) const {
        // Font file names are compared without ASCII case, and the first style with that font
        // wins. Without a drawing or a font name, or with no match, STANDARD is used.
        if (t_.drawing && !font.empty()) {
            const std::string want = upperAscii(font);
            for (const TextStyle& s : t_.drawing->textStyles)
                if (upperAscii(s.fontFile) == want) return s.name;
        }
        return "STANDARD";
    }

    void lwPolyline(Bytes& b) {
        // The payload is a byte count followed by that many bytes of DWG bit-coded data, read with
        // the R2010 or R2000 layout as the tables say. Errors from the bit reader become Broken.
        const std::size_t n = b.count(1);
        using dwg::Ver;
        dwg::BitReader r(b.here(), n, t_.r2010OrLater ? Ver::R2010 : Ver::R2000);
        try {
            auto p = std::make_unique<LwPolyline>();
            // The flag bits choose which optional fields follow, as tested below. Bit 512 closes
            // the polyline, and bit 1024 adds vertex ids only in R2010 and later.
            const unsigned flags = static_cast<std::uint16_t>(r.BS());
            if (flags & 4) p->constantWidth = r.BD();
            if (flags & 8) p->elevation = r.BD();
            if (flags & 2) p->thickness = r.BD();
            if (flags & 1) {
                const dwg::Point3 e = r.BD3();
                p->extrusion = unit({e.x, e.y, e.z});
            }
            p->closed = flags & 512;
            const std::int32_t count = r.BL();
            // At least one vertex is required, at least two bits must be left for each vertex, and
            // kMaxVertices caps the count. The bulge, id and width counts may not exceed it, so
            // the indexed loops below stay in range.
            if (count <= 0 || std::uint64_t(count) > r.bitsLeft() / 2 ||
                std::size_t(count) > limits::kMaxVertices)
                throw Broken{};
            std::int32_t bulges = 0, ids = 0, widths = 0;
            if (flags & 16) bulges = r.BL();
            if (t_.r2010OrLater && (flags & 1024)) ids = r.BL();
            if (flags & 32) widths = r.BL();
            if (bulges < 0 || bulges > count || ids < 0 || ids > count || widths < 0 || widths > count)
                throw Broken{};
            p->vertices.resize(std::size_t(count));
            // The first vertex is stored as raw doubles. Each later coordinate is read with DD
            // against the previous one, so the vertices must be read in order.
            dwg::Point2 prev = r.RD2();
            p->vertices[0].pt = {prev.x, prev.y};
            for (std::int32_t i = 1; i < count; ++i) {
                prev.x = r.DD(prev.x);
                prev.y = r.DD(prev.y);
                p->vertices[std::size_t(i)].pt = {prev.x, prev.y};
            }
            for (std::int32_t i = 0; i < bulges; ++i) p->vertices[std::size_t(i)].bulge = r.BD();
            // The ids are read only to step past them.
            for (std::int32_t i = 0; i < ids; ++i) (void)r.BL();
            for (std::int32_t i = 0; i < widths; ++i) {
                p->vertices[std::size_t(i)].startWidth = r.BD();
                p->vertices[std::size_t(i)].endWidth = r.BD();
            }
            // The bit reader's doubles are not checked like f64's, so non-finite coordinates and
            // bulges are rejected here.
            for (const LwVertex& v : p->vertices)
                if (!std::isfinite(v.pt.x) || !std::isfinite(v.pt.y) || !std::isfinite(v.bulge))
                    throw Broken{};
            if (!transforms_.empty()) {
                // Under a transform the vertices go to world coordinates;
                // bulges keep their sense for the rigid moves writers use.
                const Ocs o(p->extrusion);
                // q starts as a copy of p and has its vertices rewritten from p's, which stay
                // untouched until p is replaced.
                auto q = std::make_unique<LwPolyline>(*p);
                Vec3 n = unit(dir(o.az));
                const Ocs to(n);
                q->extrusion = n;
                // Each vertex is rebuilt in world from the source OCS and the elevation,
                // transformed, and expressed in the OCS of the transformed normal. The elevation
                // takes the last vertex's z, which all vertices share under a rigid move.
                for (LwVertex& v : q->vertices) {
                    const Vec3 w = o.ax * v.pt.x + o.ay * v.pt.y + o.az * p->elevation;
                    const Vec3 l = to.from(pt(w));
                    v.pt = {l.x, l.y};
                    q->elevation = l.z;
                }
                p = std::move(q);
            }
            add(std::move(p));
        } catch (const dwg::DwgError&) {
            throw Broken{};
        }
    }

    void shell(Bytes& b) {
        // The vertices come first, then a count of 32-bit words covering all faces. Each face is a
        // signed vertex count whose magnitude is the number of indices that follow, so `read`
        // counts the words used: a face of 3 uses 4.
        const std::vector<Vec3> v = points(b, b.count(24));
        const std::size_t entries = b.count(4);
        std::size_t read = 0;
        while (read < entries) {
            const std::int32_t k = b.i32();
            const std::size_t m = std::size_t(k < 0 ? -std::int64_t(k) : k);
            if (m > b.left() / 4) throw Broken{};
            read += 1 + m;
            std::vector<Vec3> face;
            face.reserve(m);
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint32_t idx = b.u32();
                // An index past the vertex list throws. Faces already added stay, and the rest of
                // the shell is lost.
                if (idx >= v.size()) throw Broken{};
                face.push_back(v[idx]);
            }
            // Each face becomes a closed polyline, so with fill on every face of the shell is
            // filled. Faces with fewer than two vertices are skipped.
            if (face.size() >= 2) polyline(std::move(face), true);
            if (out_.size() >= limits::kMaxEntities) return;
        }
    }

    void command(std::uint32_t type, Bytes b) {
        switch (type) {
            case kExtents: break;
            case kCircle: {
                const Vec3 c = b.vec();
                const double r = b.f64();
                const Vec3 n = b.vec();
                // A point on the circle carries the transform's scale.
                const Vec3 edge = c + unit(ocsToWcs({1, 0, 0}, unit(n)), {1, 0, 0}) * r;
                // The radius is the distance from the transformed centre to a transformed point on
                // the circle, so under a uniform scale of 3 a radius of 2 becomes 6.
                circle(pt(c), length(pt(edge) - pt(c)), dir(n));
                break;
            }
            case kCircle3P: {
                const Vec3 a = pt(b.vec()), p2 = pt(b.vec()), p3 = pt(b.vec());
                Vec3 c, n;
                if (circleThrough(a, p2, p3, c, n)) circle(c, length(a - c), n);
                break;
            }
            case kArc: {
                const Vec3 c = b.vec();
                const double r = b.f64();
                const Vec3 n = b.vec();
                const Vec3 s = b.vec();
                double sweep = b.f64();
                // The arc kind is an optional trailing word and is 0 when absent.
                const int kind = b.left() >= 4 ? b.i32() : 0;
                const Vec3 wc = pt(c), ws = dir(unit(s, {1, 0, 0}));
                const double wr = length(pt(c + unit(s, {1, 0, 0}) * r) - wc);
                // The mirror test compares wn with the cross product of the transformed start
                // direction and the transformed in-plane perpendicular. Under a mirror they point
                // opposite ways and the dot product is negative.
                Vec3 wn = dir(n);
                // A mirroring transform turns the sweep around.
                if (!transforms_.empty() &&
                    dot(unit(wn), cross(unit(ws), dir(cross(unit(n), unit(s, {1, 0, 0}))))) < 0)
                    sweep = -sweep;
                // Clamped to one full turn each way.
                sweep = std::clamp(sweep, -2 * M_PI, 2 * M_PI);
                arc(wc, wr, wn, ws, sweep, kind);
                break;
            }
            case kArc3P: {
                const Vec3 a = pt(b.vec()), m = pt(b.vec()), e = pt(b.vec());
                const int kind = b.left() >= 4 ? b.i32() : 0;
                Vec3 c, n;
                // Points in a line give the straight segment from start to end instead.
                if (!circleThrough(a, m, e, c, n)) {
                    polyline({a, e}, false);
                    break;
                }
                const Ocs o(n);
                // Counter-clockwise about n from a through m to e.
                const double a0 = o.angle(a - c);
                // The sweep is brought into (0, 2π]: ends at angles 0 and -π/2 give 3π/2.
                double sweep = o.angle(e - c) - a0;
                while (sweep <= 0) sweep += 2 * M_PI;
                arc(c, length(a - c), n, a - c, sweep, kind);
                break;
            }
            // All three forms read a point count and then the points; kPolylineNormal is drawn
            // like a plain polyline. Only the polygon is closed, so only it can be filled.
            case kPolyline: polyline(points(b, b.count(24)), false); break;
            case kPolygon: polyline(points(b, b.count(24)), true); break;
            case kPolylineNormal: polyline(points(b, b.count(24)), false); break;
            case kMesh: {
                const std::uint32_t rows = b.u32(), cols = b.u32();
                // The vertex count is computed in 64 bits and must fit in the bytes left at 24 per
                // point. Both counts are stored with the vertices in read order.
                if (rows == 0 || cols == 0 || std::uint64_t(rows) * cols > b.left() / 24) throw Broken{};
                auto p = std::make_unique<Polyline>();
                p->kind = Polyline::Kind::PolygonMesh;
                p->flags = 16;
                p->mCount = int(rows);
                p->nCount = int(cols);
                for (const Vec3& q : points(b, std::size_t(rows) * cols)) {
                    PolyVertex pv;
                    pv.pt = q;
                    pv.flags = 64;
                    p->vertices.push_back(pv);
                }
                add(std::move(p));
                break;
            }
            case kShell: shell(b); break;
            case kText:
            case kUnicodeText: {
                const Vec3 at = b.vec(), n = b.vec(), d = b.vec();
                const double h = b.f64(), w = b.f64(), ob = b.f64();
                // 8-bit text is decoded with the drawing's codepage, and UTF-16 text is converted
                // directly. Both forms use STANDARD and generation 0.
                std::string s = type == kText ? ansi(b.str8()) : b.str16();
                text(at, n, d, h, w, ob, std::move(s), "STANDARD", 0);
                break;
            }
            case kText2:
            case kUnicodeText2: {
                const bool wide = type == kUnicodeText2;
                const Vec3 at = b.vec(), n = b.vec(), d = b.vec();
                std::string s = wide ? b.str16() : ansi(b.str8());
                (void)b.u32();  // length
                (void)b.u32();  // raw
                const double h = b.f64(), w = b.f64(), ob = b.f64();
                (void)b.f64();  // tracking
                // Backwards and upside-down become generation bits 2 and 4. The surrounding fields
                // are read only to keep the position.
                const bool backwards = b.u32() != 0, upsideDown = b.u32() != 0;
                for (int i = 0; i < 3; ++i) (void)b.u32();  // vertical, underlined, overlined
                std::string font;
                // The wide form puts four words and a typeface name before the font file name.
                // Only the font file name chooses the style.
                if (wide) {
                    for (int i = 0; i < 4; ++i) (void)b.u32();  // bold, italic, charset, pitch
                    (void)b.str16();                            // typeface
                    font = b.str16();
                } else {
                    font = b.str8();
                }
                text(at, n, d, h, w, ob, std::move(s), styleFor(font),
                     (backwards ? 2 : 0) | (upsideDown ? 4 : 0));
                break;
            }
            case kXLine:
            case kRay: {
                // The base and a second point on the line give the direction as their unit
                // difference. Coincident points draw nothing.
                const Vec3 a = pt(b.vec()), c = pt(b.vec());
                const Vec3 d = c - a;
                if (length(d) == 0) break;
                auto x = std::make_unique<XLine>(type == kXLine ? EntityType::XLine : EntityType::Ray);
                x->base = a;
                x->direction = unit(d);
                add(std::move(x));
                break;
            }
            case kEllipticArc: {
                const Vec3 c = b.vec(), n = b.vec();
                const double major = b.f64(), minor = b.f64(), p0 = b.f64(), p1 = b.f64(), angle = b.f64();
                if (!(major > 0) || !(minor > 0)) break;
                // The major axis is built at `angle` in the OCS plane of n, with length `major`,
                // then sent to world and through the transform. The ratio is clamped to 1e-9..1,
                // so a minor axis longer than the major gives a circle. Start and end parameters
                // are kept as read.
                const Vec3 axis = ocsToWcs({std::cos(angle) * major, std::sin(angle) * major, 0}, unit(n));
                auto e = std::make_unique<Ellipse>();
                e->center = pt(c);
                e->majorAxis = dir(axis);
                e->extrusion = unit(dir(n));
                e->ratio = std::clamp(minor / major, 1e-9, 1.0);
                e->startParam = p0;
                e->endParam = p1;
                add(std::move(e));
                break;
            }
            case kColour: {
                const std::uint32_t v = b.u32();
                trueColour_ = -1;
                // An index above 256 falls back to by-layer. Every colour command clears a true
                // colour set earlier.
                colour_ = v <= 256 ? int(v) : kColorByLayer;
                break;
            }
            case kTrueColour: {
                const std::uint32_t v = b.u32();
                trueColour_ = -1;
                // The top byte chooses by layer, by block, a 24-bit colour in the low bytes shown
                // over index 7, or an index in the low byte held to 1..255. Any other top byte
                // leaves the index as it was.
                switch (v >> 24) {
                    case 0xC0: colour_ = kColorByLayer; break;
                    case 0xC1: colour_ = kColorByBlock; break;
                    case 0xC2:
                        colour_ = 7;  // shown through the true colour
                        trueColour_ = std::int32_t(v & 0xFFFFFF);
                        break;
                    case 0xC3: colour_ = std::clamp(int(v & 0xFF), 1, 255); break;
                    default: break;
                }
                break;
            }
            case kLayer: {
                const std::uint32_t i = b.u32();
                // Indices are positions in the tables built by expandProxyGraphics. An unknown
                // layer index keeps the current layer, while an unknown linetype index gives
                // BYLAYER, except for one reserved value that gives BYBLOCK.
                if (i < t_.layers.size()) layer_ = t_.layers[i];
                break;
            }
            case kLinetype: {
                const std::uint32_t i = b.u32();
                if (i < t_.linetypes.size())
                    linetype_ = t_.linetypes[i];
                else if (i == 32766)
                    linetype_ = "BYBLOCK";
                else
                    linetype_ = "BYLAYER";
                break;
            }
            case kLineweight: {
                const std::int32_t v = b.i32();
                // Lineweights from -3 to 211 are kept; any other value becomes the default.
                lineweight_ = v >= -3 && v <= 211 ? v : kLineweightDefault;
                break;
            }
            case kLtScale: {
                const double v = b.f64();
                // Linetype scales that are not positive are ignored.
                if (v > 0) ltScale_ = v;
                break;
            }
            case kThickness: thickness_ = b.f64(); break;
            case kFill: fill_ = b.u32() != 0; break;
            case kMarker:
            case kPlotStyle:
            case kMaterial:
            case kMapper: break;  // nothing this viewer shows
            case kPushClip:
                // Clips are nested but not applied: the graphics show whole.
                if (++clips_ > limits::kMaxProxyNesting) throw Broken{};
                break;
            case kPopClip:
                if (clips_ > 0) --clips_;
                break;
            case kPushTransform:
            case kPushTransform2: {
                // Sixteen doubles are read row by row. A push past the nesting cap throws, and a
                // pop on an empty stack is ignored.
                if (transforms_.size() >= limits::kMaxProxyNesting) throw Broken{};
                Matrix m;
                for (auto& row : m.m)
                    for (double& x : row) x = b.f64();
                // Later transforms act inside earlier ones.
                transforms_.push_back(transforms_.empty() ? m : transforms_.back() * m);
                break;
            }
            case kPopTransform:
                if (!transforms_.empty()) transforms_.pop_back();
                break;
            // Unknown types are counted per type number and skipped using their length.
            default: ++problems_.unknownCommands[type]; break;
        }
        // A fill applies to the next shape only.
        if (type >= kCircle && type <= kShell) fill_ = false;
    }
};

// Each proxy with graphics bytes gets its entities and loses the bytes, which frees their memory,
// so a second pass finds nothing to do. Damage is counted once per entity under its class name.
void expandList(EntityList& list, const GraphicsTables& t, std::map<std::string, int>& damaged,
                std::map<std::uint32_t, int>& unknown, int& cut) {
    for (auto& e : list) {
        auto* p = e ? e->as<ProxyEntity>() : nullptr;
        if (!p || p->graphicsData.empty()) continue;
        GraphicsProblems problems;
        p->graphics = readProxyGraphics(p->graphicsData.data(), p->graphicsData.size(), t, problems);
        p->graphicsData.clear();
        p->graphicsData.shrink_to_fit();
        if (problems.damaged) ++damaged[p->className];
        for (const auto& [type, n] : problems.unknownCommands) unknown[type] += n;
        if (problems.cut) ++cut;
    }
}

}  // namespace

EntityList readProxyGraphics(const std::uint8_t* data, std::size_t size, const GraphicsTables& tables,
                             GraphicsProblems& problems) {
    // A fresh Reader per call, so traits, transforms and the text decoder start anew for each
    // proxy.
    return Reader(tables, problems).run(data, size);
}

void expandProxyGraphics(Drawing& d, Diagnostics& diag) {
    GraphicsTables t;
    // Layers are kept in drawing order, so a layer index in the graphics is a position in
    // d.layers. Linetypes skip BYLAYER and BYBLOCK in any case, so index i is the i-th other
    // linetype.
    for (const Layer& l : d.layers) t.layers.push_back(l.name);
    for (const Linetype& l : d.linetypes) {
        const std::string n = upperAscii(l.name);
        if (n != "BYLAYER" && n != "BYBLOCK") t.linetypes.push_back(l.name);
    }
    t.drawing = &d;
    t.codepage = d.header.codepage;
    // Six-character version strings compare as text, so "AC1024" and later count as R2010 or
    // later.
    t.r2010OrLater = d.header.version >= "AC1024" && d.header.version.size() == 6;
    std::map<std::string, int> damaged;
    std::map<std::uint32_t, int> unknown;
    int cut = 0;
    // The same tables serve model space, paper space and every block, and the counts add up across
    // all of them.
    expandList(d.entities, t, damaged, unknown, cut);
    expandList(d.paperSpaceEntities, t, damaged, unknown, cut);
    for (Block& b : d.blocks) expandList(b.entities, t, damaged, unknown, cut);
    // One warning per class name, carrying the number of its damaged proxies.
    for (const auto& [name, n] : damaged)
        diag.warn(WarningCode::DamagedObject, "自定义对象 " + name + " 的代理图形已损坏，只显示了可读的部分",
                  n);
    // Listed with what was not drawn: most are traits without a visible effect.
    for (const auto& [type, n] : unknown) diag.notDrawn("代理图形命令 " + std::to_string(type), n);
    // A single warning carries the number of proxies that hit a cap.
    diag.warn(WarningCode::LimitHit, "代理图形的命令过多，其余部分未显示", cut);
}

}  // namespace cad::proxy
