/*
 * Reads the text form of ACIS solid data and turns the edges it can trace into lines, circles,
 * ellipses and 3D polylines, all with BYBLOCK color, linetype and lineweight. acisEdges first
 * rejects oversized or binary data. SatModel then splits the text into tokens, closes them into
 * records at each '#', takes the placement from the first body transform, and walks every edge
 * record and every face without loops, following "$n" pointers between records. Whatever cannot be
 * read or drawn is counted in AcisProblems, which reportAcisProblems turns into diagnostics.
 */
#include "cad/solids/AcisText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "cad/Limits.h"
#include "cad/model/Vec3Math.h"

namespace cad::solids {

// Replaces each byte above 32 with 159 minus its value and leaves spaces and control bytes as they
// are; for example a byte of 100 becomes 59.
std::string decipherAcis(std::string_view stored) {
    std::string s(stored);
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u > 32) c = static_cast<char>(159 - u);
    }
    return s;
}

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
// "edge", "tedge-edge": the last part names the class.
bool isA(std::string_view type, std::string_view cls) {
    // When type ends in cls but is longer, the character before the tail must be '-', so
    // "ellipse-curve" is a curve and "spline_curve" is not. An equal length has already matched,
    // so the index cannot underflow.
    return type == cls || (endsWith(type, cls) && type[type.size() - cls.size() - 1] == '-');
}

// Allows a leading '+', which from_chars rejects, and refuses partial parses and non-finite
// values, so "1.5x", "inf" and "1e999" give no number.
std::optional<double> number(std::string_view t) {
    if (t.empty()) return std::nullopt;
    double v = 0;
    const char* b = t.data();
    if (*b == '+') ++b;
    const auto [end, ec] = std::from_chars(b, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "$12" -> 12; "$-1" (no entity) and anything else -> -1.
long pointer(std::string_view t) {
    if (t.size() < 2 || t[0] != '$') return -1;
    long v = -1;
    const auto [end, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), v);
    // Negative numbers and trailing characters both yield -1, which at() turns into no record.
    return ec == std::errc() && end == t.data() + t.size() && v >= 0 ? v : -1;
}

// The views point into the SAT text passed to read, so that text must outlive the model.
struct Record {
    std::string_view type;
    std::size_t first = 0, count = 0;  // into the token list
};

// read must run before edges. edges loads the body placement before converting anything, because
// every point and axis passes through it.
class SatModel {
public:
    explicit SatModel(AcisProblems& p) : problems_(p) {}

    bool read(std::string_view text) {
        std::size_t at = 0;
        if (!header(text, at)) return false;
        return records(text, at);
    }

    // Edge records are converted in file order until kMaxEntities entities exist; then every face
    // is checked for a loop-less sphere or torus.
    EntityList edges() {
        findTransform();
        EntityList out;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (!isA(records_[i].type, "edge")) continue;
            edge(records_[i], out);
            if (out.size() >= limits::kMaxEntities) {
                problems_.cut = true;
                break;
            }
        }
        for (const Record& r : records_)
            if (isA(r.type, "face")) boundlessFace(r, out);
        return out;
    }

private:
    AcisProblems& problems_;
    int version_ = 0;
    std::vector<std::string_view> tokens_;
    std::vector<Record> records_;
    // The body's placement: rows of the rotation, the move, the scale.
    double rot_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 move_;
    double scale_ = 1;

    // A field past the record's end reads as an empty view, which number and pointer both reject,
    // so short records fail softly.
    std::string_view tok(const Record& r, std::size_t i) const {
        return i < r.count ? tokens_[r.first + i] : std::string_view();
    }
    // Turns a pointer into its record; -1 and indices past the end give null.
    const Record* at(long index) const {
        return index >= 0 && std::size_t(index) < records_.size() ? &records_[std::size_t(index)] : nullptr;
    }

    // Three lines: version, record count, body count, flags; the product;
    // the units and tolerances.
    bool header(std::string_view text, std::size_t& at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        // Only the first line is parsed, for the version before its first space: "700 0 1 0" sets
        // version_ to 700, which dataStart relies on. A header with fewer than three newlines
        // fails the whole read.
        std::size_t lines = 0, lineStart = at;
        while (lines < 3) {
            const std::size_t nl = text.find('\n', at);
            if (nl == std::string_view::npos) return false;
            if (lines == 0) {
                const std::string_view first = text.substr(lineStart, nl - lineStart);
                const auto v = number(first.substr(0, first.find(' ')));
                if (!v || *v < 1 || *v > 1e6) return false;
                version_ = int(*v);
            }
            at = nl + 1;
            ++lines;
        }
        return true;
    }

    // Tokens up to each '#'; "@n text" is a counted string, which may hold
    // anything; "-n" before the type gives the record's number.
    bool records(std::string_view text, std::size_t at) {
        // recordStart marks where the open record's tokens begin in tokens_. The method always
        // returns true: damage or a limit sets a flag and stops, keeping the records closed so
        // far, while tokens after the last '#' never become a record.
        std::size_t recordStart = tokens_.size();
        while (at < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (std::isspace(c)) {
                ++at;
                continue;
            }
            if (c == '#') {
                ++at;
                if (!closeRecord(recordStart)) return true;
                recordStart = tokens_.size();
                continue;
            }
            std::size_t end = at;
            if (c == '@') {
                // The digits after '@' give the length, and the string starts one character after
                // them: "@5 hello" yields "hello". The length test is written as n > size - body
                // so that a huge count cannot overflow.
                std::size_t digits = at + 1;
                while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                    ++digits;
                std::size_t n = 0;
                (void)std::from_chars(text.data() + at + 1, text.data() + digits, n);
                const std::size_t body = digits + 1;
                if (digits == at + 1 || body > text.size() || n > text.size() - body) {
                    problems_.damaged = true;
                    return true;
                }
                tokens_.push_back(text.substr(body, n));
                at = body + n;
            } else {
                while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                       text[end] != '#')
                    ++end;
                const std::string_view t = text.substr(at, end - at);
                at = end;
                // The end marker closes the data; what follows is not ours.
                if (tokens_.size() == recordStart && t.starts_with("End-of-")) return true;
                tokens_.push_back(t);
            }
            // The limit is checked after every token, so parsing can stop inside a record, whose
            // tokens then stay unclosed.
            if (tokens_.size() > limits::kMaxAcisTokens) {
                problems_.cut = true;
                return true;
            }
        }
        return true;
    }

    // Returns false only at the record limit, which ends parsing. An empty record (two '#' in a
    // row) is skipped. A mismatched "-n" marks the data damaged, but the record is still kept.
    bool closeRecord(std::size_t start) {
        Record r;
        r.first = start;
        r.count = tokens_.size() - start;
        if (r.count == 0) return true;
        // An explicit number ("-12 face ...") must be the next one.
        if (tokens_[start].size() > 1 && tokens_[start][0] == '-' && r.count > 1) {
            const auto n = number(tokens_[start]);
            if (n && -*n != double(records_.size())) problems_.damaged = true;
            ++r.first;
            --r.count;
        }
        // The type is the first remaining token, so first and count end up covering only the
        // record's fields.
        r.type = tokens_[r.first];
        ++r.first;
        --r.count;
        if (records_.size() >= limits::kMaxAcisRecords) {
            problems_.cut = true;
            return false;
        }
        records_.push_back(r);
        return true;
    }

    // Where the record's own data starts: after the attribute pointer, the
    // history number of 7.0 and later, and the pointers newer writers add.
    std::size_t dataStart(const Record& r) const {
        std::size_t i = 0;
        if (tok(r, i).starts_with("$")) ++i;
        // A plain number after the attribute pointer is taken as the history number only from
        // version 700 on. For example, "$-1 -1 $-1 $3 1 2 3" in version 700 starts its data at the
        // first "1".
        if (version_ >= 700 && i < r.count && !tok(r, i).starts_with("$") && number(tok(r, i))) ++i;
        while (i < r.count && tok(r, i).starts_with("$")) ++i;
        return i;
    }

    // `n` numbers from the record's data on; false when they are not there.
    bool numbers(const Record& r, std::size_t from, double* out, std::size_t n) const {
        for (std::size_t k = 0; k < n; ++k) {
            const auto v = number(tok(r, from + k));
            if (!v) return false;
            out[k] = *v;
        }
        return true;
    }

    // Uses the first transform pointer of the first body that has one, reading 13 numbers: three
    // rotation rows, the move, the scale. A zero scale is read as 1. An unreadable transform marks
    // damage and leaves the identity placement.
    void findTransform() {
        for (const Record& body : records_) {
            if (body.type != "body") continue;
            for (std::size_t i = 0; i < body.count; ++i) {
                const Record* t = at(pointer(tok(body, i)));
                if (!t || t->type != "transform") continue;
                double v[13];
                if (!numbers(*t, dataStart(*t), v, 13)) {
                    problems_.damaged = true;
                    return;
                }
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 3; ++col) rot_[row][col] = v[row * 3 + col];
                move_ = {v[9], v[10], v[11]};
                scale_ = v[12] != 0 ? v[12] : 1;
                return;
            }
        }
    }

    // Row vectors times the rotation, scaled, then moved.
    Vec3 direction(const Vec3& d) const {
        return Vec3{d.x * rot_[0][0] + d.y * rot_[1][0] + d.z * rot_[2][0],
                    d.x * rot_[0][1] + d.y * rot_[1][1] + d.z * rot_[2][1],
                    d.x * rot_[0][2] + d.y * rot_[1][2] + d.z * rot_[2][2]} *
               scale_;
    }
    // direction leaves out the move, so normals and axes are only rotated and scaled; place adds
    // the move for points.
    Vec3 place(const Vec3& p) const { return direction(p) + move_; }

    // Only the first point pointer is followed; if that point lacks three numbers, the vertex has
    // no position, and later pointers are not tried.
    std::optional<Vec3> vertexPoint(const Record* v) const {
        if (!v || !isA(v->type, "vertex")) return std::nullopt;
        for (std::size_t i = 0; i < v->count; ++i) {
            const Record* p = at(pointer(tok(*v, i)));
            if (!p || !isA(p->type, "point")) continue;
            double c[3];
            if (!numbers(*p, dataStart(*p), c, 3)) return std::nullopt;
            return place({c[0], c[1], c[2]});
        }
        return std::nullopt;
    }

    // The first two vertex pointers become the ends, the first curve pointer gives the geometry,
    // and a "reversed" token flips an ellipse's direction. Straight curves need both ends.
    // Ellipses count as closed when both ends are the same record, which includes an edge that
    // names no vertex. Any other curve type is counted under its name, cut to 64 characters.
    void edge(const Record& e, EntityList& out) {
        const Record* vertices[2] = {nullptr, nullptr};
        const Record* curve = nullptr;
        bool reversed = false;
        for (std::size_t i = 0; i < e.count; ++i) {
            const std::string_view t = tok(e, i);
            if (t == "reversed") reversed = true;
            const Record* r = at(pointer(t));
            if (!r) continue;
            // Fills vertices[0] first and then vertices[1]; once both are set, further vertex
            // pointers are ignored.
            if (isA(r->type, "vertex") && !vertices[1])
                (vertices[0] ? vertices[1] : vertices[0]) = r;
            else if (!curve && isA(r->type, "curve"))
                curve = r;
        }
        // An edge without a curve is a single point (a cone's apex).
        if (!curve) return;
        const auto a = vertexPoint(vertices[0]);
        const auto b = vertexPoint(vertices[1]);
        if (endsWith(curve->type, "straight-curve")) {
            if (!a || !b) {
                ++problems_.undrawnEdges[std::string(curve->type.substr(0, 64))];
                return;
            }
            auto l = std::make_unique<Line>();
            l->start = *a;
            l->end = *b;
            add(std::move(l), out);
            return;
        }
        if (endsWith(curve->type, "ellipse-curve")) {
            if (!ellipse(*curve, a, b, vertices[0] == vertices[1], reversed, out))
                ++problems_.undrawnEdges[std::string(curve->type.substr(0, 64))];
            return;
        }
        ++problems_.undrawnEdges[std::string(curve->type.substr(0, 64))];
    }

    // A face without loops (a whole sphere or torus) has no edges; its
    // outline in plan is drawn when it lies flat: a circle for a sphere, two
    // for a torus about a vertical axis.
    void boundlessFace(const Record& f, EntityList& out) {
        const Record* surface = nullptr;
        for (std::size_t i = 0; i < f.count; ++i) {
            const Record* r = at(pointer(tok(f, i)));
            if (!r) continue;
            // Any loop pointer means the face is bounded, and it is skipped here.
            if (isA(r->type, "loop")) return;
            if (!surface && isA(r->type, "surface")) surface = r;
        }
        if (!surface) return;
        double v[8];
        const std::size_t from = dataStart(*surface);
        // A sphere's data starts with its centre and radius; the radius is scaled by the body
        // scale.
        if (endsWith(surface->type, "sphere-surface") && numbers(*surface, from, v, 4)) {
            ring(place({v[0], v[1], v[2]}), std::abs(v[3]) * scale_, out);
            return;
        }
        if (endsWith(surface->type, "torus-surface") && numbers(*surface, from, v, 8)) {
            const Vec3 axis = direction({v[3], v[4], v[5]});
            // The axis must be vertical to within 1e-12 of its length. Major 10 and minor 2 then
            // give circles of 12 and 8. The inner circle is left out when the tube reaches the
            // axis.
            if (std::abs(axis.z) > (1 - 1e-12) * length(axis)) {
                const Vec3 c = place({v[0], v[1], v[2]});
                const double major = std::abs(v[6]) * scale_, minor = std::abs(v[7]) * scale_;
                ring(c, major + minor, out);
                if (major > minor) ring(c, major - minor, out);
                return;
            }
        }
        // Spheres or tori without enough numbers, tilted tori and other surfaces are counted under
        // the surface type in parentheses.
        ++problems_.undrawnEdges["(" + std::string(surface->type.substr(0, 64)) + ")"];
    }

    static void ring(const Vec3& centre, double radius, EntityList& out) {
        // Non-positive, NaN or infinite radii produce nothing.
        if (!(radius > 0) || !std::isfinite(radius)) return;
        auto c = std::make_unique<Circle>();
        c->center = centre;
        c->radius = radius;
        add(std::move(c), out);
    }

    // Centre, normal, major axis (its length the major radius), ratio.
    bool ellipse(const Record& c, const std::optional<Vec3>& a, const std::optional<Vec3>& b, bool closed,
                 bool reversed, EntityList& out) {
        double v[10];
        if (!numbers(c, dataStart(c), v, 10)) return false;
        const Vec3 centre = place({v[0], v[1], v[2]});
        Vec3 normal = direction({v[3], v[4], v[5]});
        Vec3 major = direction({v[6], v[7], v[8]});
        double ratio = std::abs(v[9]);
        const double nl = length(normal), ml = length(major);
        if (!(nl > 0) || !(ml > 0) || !(ratio > 0) || ratio > 1e6) return false;
        normal = normal * (1 / nl);
        // The minor axis is normal × major scaled by ratio, so its length is ratio times the major
        // radius.
        Vec3 minor = cross(normal, major) * ratio;
        if (ratio > 1) {  // the longer axis is the major one
            std::swap(major, minor);
            // Negating the new major keeps normal × major along the old major, so the same ellipse
            // results; for example, ratio 2 becomes 0.5 with the axes exchanged.
            major = major * -1;
            ratio = 1 / ratio;
        }
        // The curve's parameter of a point on it.
        const double majorLen = length(major), minorLen = length(minor);
        // Each axis component is divided by that axis' squared length, which gives cos t and sin
        // t, so the tip of the minor axis gives π/2.
        auto param = [&](const Vec3& p) {
            const Vec3 d = p - centre;
            return std::atan2(dot(d, minor) / (minorLen * minorLen), dot(d, major) / (majorLen * majorLen));
        };
        double t0 = 0, t1 = kTwoPi;
        if (!closed) {
            if (!a || !b) return false;
            // The curve runs against a reversed edge.
            t0 = param(reversed ? *b : *a);
            t1 = param(reversed ? *a : *b);
            while (t1 <= t0) t1 += kTwoPi;
        }
        // Only a normal within 1e-12 of plus or minus z becomes an Ellipse entity; any tilted
        // ellipse is sampled.
        if (std::abs(normal.z) > 1 - 1e-12) {
            auto el = std::make_unique<Ellipse>();
            el->center = centre;
            el->majorAxis = major;
            el->ratio = ratio;
            el->extrusion = normal;
            el->startParam = t0;
            el->endParam = t1;
            // The model's minor axis is the normal times the major one.
            add(std::move(el), out);
            return true;
        }
        // Tilted: its outline in plan, as a 3D polyline.
        const int n = std::max(4, int(std::ceil(limits::kAcisEllipseSegments * (t1 - t0) / kTwoPi)));
        auto p = std::make_unique<Polyline>();
        p->kind = Polyline::Kind::Polyline3D;
        p->flags = 8;
        const Vec3 minorDir = cross(normal, major) * (1 / majorLen) * minorLen;
        // Samples run from t0 to t1 inclusive, so n segments give n+1 vertices on centre + major
        // cos t + minorDir sin t.
        for (int k = 0; k <= n; ++k) {
            const double t = t0 + (t1 - t0) * k / n;
            PolyVertex pv;
            pv.pt = centre + major * std::cos(t) + minorDir * std::sin(t);
            pv.flags = 32;
            p->vertices.push_back(pv);
        }
        add(std::move(p), out);
        return true;
    }

    // BYBLOCK color, linetype and lineweight let these entities take their properties from the
    // block reference that holds them.
    static void add(EntityPtr e, EntityList& out) {
        e->color = kColorByBlock;
        e->linetype = "BYBLOCK";
        e->lineweight = kLineweightByBlock;
        out.push_back(std::move(e));
    }
};

}  // namespace

// Oversized input sets cut, and data starting with "ACIS BinaryFile" after whitespace sets binary;
// both return nothing. A failed header marks damage only for non-empty input, so empty data just
// yields no entities.
EntityList acisEdges(std::string_view sat, AcisProblems& problems) {
    if (sat.size() > limits::kMaxAcisBytes) {
        problems.cut = true;
        return {};
    }
    const std::size_t lead = sat.find_first_not_of(" \t\r\n");
    if (lead != std::string_view::npos && sat.substr(lead).starts_with("ACIS BinaryFile")) {
        problems.binary = true;
        return {};
    }
    SatModel model(problems);
    if (!model.read(sat)) {
        problems.damaged = !sat.empty();
        return {};
    }
    return model.edges();
}

// The entity type is cut to 64 characters. Each undrawn curve kind becomes one notDrawn entry with
// its count, binary data one more entry, and damage and cuts each become a warning.
void reportAcisProblems(std::string_view type, const AcisProblems& problems, Diagnostics& diag) {
    const std::string t(type.substr(0, 64));
    for (const auto& [curve, n] : problems.undrawnEdges) diag.notDrawn(t + " 的边（" + curve + "）", n);
    if (problems.binary) diag.notDrawn(t + "（二进制模型数据）");
    if (problems.damaged)
        diag.warn(WarningCode::DamagedObject, "实体 " + t + " 的模型数据已损坏，只显示了可读的边");
    if (problems.cut) diag.warn(WarningCode::LimitHit, "实体 " + t + " 的模型数据超过上限，其余部分未显示");
}

}  // namespace cad::solids
