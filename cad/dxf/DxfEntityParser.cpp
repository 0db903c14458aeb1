/*
 * Turns the tag stream of an entity list into model entities. readEntities reads each group-0
 * name, pulls that entity's tags into tags_ with readBody, and hands the name to build, which
 * finds its row in kEntityRows and runs that row's parser. Names without a row fall back to proxy,
 * which keeps any stored graphics. Parsers walk tags_ through FOR_OWN_TAGS, which passes the
 * shared properties to common and stops at an embedded object or the extended data. POLYLINE and
 * INSERT then take their following VERTEX or ATTRIB entities from the tokenizer. Counts past a
 * limit are cut and noted in dropped_, which becomes one warning per kind after the entity.
 */
#include "cad/dxf/DxfEntityParser.h"

#include "cad/Limits.h"
#include "cad/dxf/DxfAnnotation.h"
#include "cad/dxf/DxfSolids.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace cad::dxf {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Limits on counts a hostile file could blow up; real drawings stay far below.
constexpr std::size_t kMaxAttribs = limits::kMaxAttributes;
constexpr int kMaxArray = limits::kMaxArraySide;

// What a limit cut short, for the warning.
constexpr const char* kVertices = "顶点数量";
constexpr const char* kAttributes = "属性数量";
constexpr const char* kLoops = "填充边界数量";
constexpr const char* kPatternLines = "填充图案线数量";
constexpr const char* kDashes = "填充图案线段数量";
constexpr const char* kGradientColours = "渐变颜色数量";
constexpr const char* kTextLength = "文字长度";
constexpr const char* kArraySize = "阵列行列数";

// Returns false for any other code, so callers can chain attempts with `||` and stop at the first
// one that matches.
bool coord2(Vec2& p, const Tag& t, int base) {
    if (t.code == base)
        p.x = t.asDouble();
    else if (t.code == base + 10)
        p.y = t.asDouble();
    else
        return false;
    return true;
}

// Only `a` is raised to upper case; `b` is compared as given, so it must be written in upper case.
// For example, eq("line", "LINE") is true, but eq("LINE", "line") is false.
bool eq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (x != y) return false;
    }
    return true;
}

// On any of these names readEntities pushes the tag back and stops, so the section reader sees the
// name itself.
bool isTerminator(std::string_view type) {
    return eq(type, "ENDSEC") || eq(type, "ENDBLK") || eq(type, "EOF") || eq(type, "SECTION") ||
           eq(type, "BLOCK") || eq(type, "ENDTAB") || eq(type, "TABLE");
}

// Cursor over an entity's tags for the entities whose codes repeat by structure.
struct Cursor {
    // The tags are held by reference and must outlive the cursor.
    const std::vector<Tag>& tags;
    std::size_t i = 0;
    bool done() const { return i >= tags.size(); }
    // Returns -1 past the end, so a loop that tests for a particular code stops there without a
    // separate bounds check.
    int code() const { return done() ? -1 : tags[i].code; }
    // There is no bounds check here; callers test done() or code() first.
    const Tag& take() { return tags[i++]; }
};

}  // namespace

// Sets x, y or z of p when code is base, base+10 or base+20.
bool coord(Vec3& p, const Tag& t, int base) {
    if (t.code == base)
        p.x = t.asDouble();
    else if (t.code == base + 10)
        p.y = t.asDouble();
    else if (t.code == base + 20)
        p.z = t.asDouble();
    else
        return false;
    return true;
}

// Degrees to radians. Huge values are folded into one turn so that nothing
// downstream iterates over millions of turns.
double angle(const Tag& t) {
    // Values of up to two turns are kept as they are. For example, 1000 degrees becomes 280
    // degrees and then about 4.887 radians, while 700 degrees stays 700.
    double v = t.asDouble();
    if (std::fabs(v) > 720) v = std::fmod(v, 360.0);
    return v * kDeg;
}

int clampInt(long long v, int lo, int hi) {
    // The comparison is done in long long before narrowing, so a value outside int's range is
    // clamped rather than wrapped.
    return v < lo ? lo : v > hi ? hi : static_cast<int>(v);
}

std::string_view trimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool EntityParser::fits(std::size_t size, std::size_t cap, const char* what) {
    // Admits while the size is below the cap. With a cap of 3, sizes 0, 1 and 2 pass and 3 is
    // refused, so the container stops at three items and the kind is noted once.
    if (size < cap) return true;
    dropped(what);
    return false;
}

void EntityParser::dropped(const char* what) {
    // Kinds are compared as pointers, so a kind collapses to a single entry when it is always
    // passed through the same constant.
    if (std::find(dropped_.begin(), dropped_.end(), what) == dropped_.end()) dropped_.push_back(what);
}

// Issues one warning per kind, naming the entity type, and then clears the list so the next entity
// starts empty.
void EntityParser::reportDropped(std::string_view type) {
    for (const char* what : dropped_)
        diag_.warn(WarningCode::LimitHit,
                   std::string(what) + "超过上限，超出部分未读取（" + std::string(type) + "）");
    dropped_.clear();
}

std::string EntityParser::name(const Tag& t) {
    // Surrounding blanks are trimmed before the bytes go through the file's text decoder.
    return dec_.decode(trimView(t.str));
}

// The tags_ buffer is reused, so the returned reference only holds until the next readBody call.
const std::vector<Tag>& EntityParser::readBody(Tokenizer& tz) {
    tags_.clear();
    Tag t;
    while (tz.next(t)) {
        if (t.code == 0) {
            // The next entity's name tag is put back so that the caller's next read starts with
            // it.
            tz.pushBack(t);
            break;
        }
        tags_.push_back(t);
    }
    return tags_;
}

// Returns true when the tag was used. `sub` is the number of 100 subclass markers seen so far. The
// first switch applies at any depth, the second only in the first two subclasses.
bool EntityParser::common(Entity& e, const Tag& t, int sub) {
    switch (t.code) {
        case 5: e.handle = t.asHandle(); return true;
        case 8: e.layer = name(t); return true;
        case 6: e.linetype = name(t); return true;
        case 60: e.invisible = t.asInt() != 0; return true;
        case 67: e.paperSpace = t.asInt() == 1; return true;
        case 39: e.thickness = t.asDouble(); return true;
        case 210: e.extrusion.x = t.asDouble(); return true;
        case 220: e.extrusion.y = t.asDouble(); return true;
        case 230: e.extrusion.z = t.asDouble(); return true;
        default: break;
    }
    // These codes mean other things inside some entities' own subclasses.
    if (sub > 1) return false;
    switch (t.code) {
        case 62:
            // The colour is clamped to -256..257 and then made non-negative, so -5 is stored as 5.
            e.color = clampInt(t.asInt(), -256, 257);
            if (e.color < 0) {
                e.color = -e.color;
            }
            return true;
        // Only the low 24 bits, the RGB value, are kept.
        case 420: e.trueColor = static_cast<std::int32_t>(t.asInt() & 0xFFFFFF); return true;
        case 370: e.lineweight = static_cast<std::int16_t>(clampInt(t.asInt(), -3, 211)); return true;
        case 48: e.ltScale = t.asDouble(); return true;
        case 440: e.transparency = static_cast<std::int32_t>(t.asInt()); return true;
        default: return false;
    }
}

// Runs BODY for every tag of parser P's current body that is not a common
// property of entity E, up to the extended data or an embedded object.
#define FOR_OWN_TAGS(P, E, BODY)                        \
    {                                                   \
        int sub_ = 0;                                   \
        for (const Tag& t : (P).tags_) {                \
            if (t.code == 100) {                        \
                ++sub_;                                 \
                continue;                               \
            }                                           \
            if (t.code == 101 || t.code >= 1000) break; \
            if (t.code == 102) continue;                \
            if ((P).common(E, t, sub_)) continue;       \
            BODY                                        \
        }                                               \
    }

// MTEXT columns outside the entity's own codes: files from 2018 on keep them
// in the embedded object, files from 2007 to 2013 in ACAD extended data as
// (1070 code, value) pairs.
void EntityParser::readMTextColumns(MText& e) {
    // Makes two passes that share `i`. The first reads the embedded object that follows 101 and
    // runs until the extended data begins. The second continues from that point into the extended
    // data.
    bool embedded = false;
    std::size_t i = 0;
    for (; i < tags_.size(); ++i) {
        const Tag& t = tags_[i];
        if (t.code >= 1000) break;
        if (t.code == 101) {
            embedded = true;
            continue;
        }
        if (!embedded) continue;
        switch (t.code) {
            case 71: e.columnType = clampInt(t.asInt(), 0, 2); break;
            case 72: e.columnCount = clampInt(t.asInt(), 0, 100); break;
            case 44: e.columnWidth = t.asDouble(); break;
            case 45: e.columnGutter = t.asDouble(); break;
            case 73: e.columnAutoHeight = t.asInt() != 0; break;
            case 74: e.columnFlowReversed = t.asInt() != 0; break;
            case 46:
                if (e.columnHeights.size() < 100) e.columnHeights.push_back(t.asDouble());
                break;
            default: break;
        }
    }
    // A `key` of 0 means the next 1070 is a key. After its value is read, `key` goes back to 0.
    int key = 0;
    bool inInfo = false, inHeight = false;
    int heightsLeft = 0;
    for (; i < tags_.size(); ++i) {
        const Tag& t = tags_[i];
        if (t.code == 1000) {
            const std::string_view v = trimView(t.str);
            // Every 1000 string sets both flags again, so the closing marker or any other string
            // ends the current block.
            inInfo = v == "ACAD_MTEXT_COLUMN_INFO_BEGIN";
            inHeight = v == "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN";
            key = 0;
            continue;
        }
        if (!inInfo && !inHeight) continue;
        // After key 50 gives a count, that many 1040 values are heights. They are tested before
        // the key logic so they are not read as keys. For example, 1070 50, 1070 2, 1040 3.5, 1040
        // 4.0 stores the heights {3.5, 4.0}.
        if (heightsLeft > 0 && t.code == 1040) {
            if (e.columnHeights.size() < 100) e.columnHeights.push_back(t.asDouble());
            --heightsLeft;
            continue;
        }
        if (key == 0) {
            if (t.code == 1070) key = int(t.asInt());
            continue;
        }
        switch (key) {
            case 75: e.columnType = clampInt(t.asInt(), 0, 2); break;
            case 76: e.columnCount = clampInt(t.asInt(), 0, 100); break;
            case 78: e.columnFlowReversed = t.asInt() != 0; break;
            case 79: e.columnAutoHeight = t.asInt() != 0; break;
            case 48: e.columnWidth = t.asDouble(); break;
            case 49: e.columnGutter = t.asDouble(); break;
            case 46: e.definedHeight = t.asDouble(); break;
            // The count is capped at 100, which matches the cap on the stored heights.
            case 50: heightsLeft = clampInt(t.asInt(), 0, 100); break;
            default: break;
        }
        key = 0;
    }
}

// `vAlignCode` is 73 for TEXT and 74 for ATTRIB and ATTDEF. `a` and `d` are null for other types,
// so codes 2, 3 and 70 are ignored there.
void EntityParser::parseText(Text& e, int vAlignCode) {
    Attrib* a = e.as<Attrib>();
    AttDef* d = e.as<AttDef>();
    FOR_OWN_TAGS(*this, e, {
        if (coord(e.insertion, t, 10)) continue;
        if (coord(e.alignPoint, t, 11)) {
            // The flag is set by any of the 11/21/31 codes, even when only one of them is present.
            e.hasAlignPoint = true;
            continue;
        }
        switch (t.code) {
            case 1: e.text = text(t); break;
            case 7: e.style = name(t); break;
            case 40: e.height = t.asDouble(); break;
            case 41: e.widthFactor = t.asDouble(); break;
            case 50: e.rotation = angle(t); break;
            case 51: e.oblique = angle(t); break;
            case 71: e.generation = clampInt(t.asInt(), 0, 6); break;
            case 72: e.hAlign = clampInt(t.asInt(), 0, 5); break;
            case 2:
                if (a) a->tag = name(t);
                break;
            case 3:
                if (d) d->prompt = text(t);
                break;
            case 70:
                if (a) a->attFlags = clampInt(t.asInt(), 0, 255);
                break;
            default:
                if (t.code == vAlignCode) e.vAlign = clampInt(t.asInt(), 0, 3);
                break;
        }
    })
    if (e.widthFactor <= 0) e.widthFactor = 1;
}

// R12 files keep a viewport's view in extended data of application "ACAD",
// after the string "MVIEW": target, direction, twist, height, centre, a run
// of settings, then the layers frozen in it as 1003 strings.
void EntityParser::parseViewport(Viewport& v) {
    // `status` starts at 1, so a viewport without 68 counts as on. `sawView` records whether the
    // view came from the entity's own codes.
    bool sawView = false, sawStatusFlags = false;
    int status = 1;
    FOR_OWN_TAGS(*this, v, {
        if (coord(v.centre, t, 10) || coord(v.viewTarget, t, 17) || coord(v.viewDirection, t, 16)) continue;
        switch (t.code) {
            case 40: v.width = t.asDouble(); break;
            case 41: v.height = t.asDouble(); break;
            case 68: status = clampInt(t.asInt(), -1, 0x7FFF); break;
            case 69: v.id = clampInt(t.asInt(), 0, 0x7FFF); break;
            case 12: v.viewCentre.x = t.asDouble(); break;
            case 22: v.viewCentre.y = t.asDouble(); break;
            case 45:
                v.viewHeight = t.asDouble();
                sawView = true;
                break;
            case 51: v.twist = angle(t); break;
            case 90:
                // The top bit is masked off so the flags stay non-negative.
                v.statusFlags = static_cast<int>(t.asInt() & 0x7FFFFFFF);
                sawStatusFlags = true;
                break;
            case 331:
            case 341:
                // Both codes feed the same list, which holds at most the layer limit.
                if (v.frozenLayerHandles.size() < limits::kMaxViewportLayers)
                    v.frozenLayerHandles.push_back(t.asHandle());
                break;
            case 340: v.clipBoundary = t.asHandle(); break;
            default: break;
        }
    })
    // Before 2000 the status is the only sign of a viewport switched off.
    if (!sawStatusFlags && status == 0) v.statusFlags |= Viewport::kOff;
    // The extended data is only read when no 45 view height was present.
    if (!sawView) {
        std::size_t i = 0;
        while (i < tags_.size() && !(tags_[i].code == 1000 && trimView(tags_[i].str) == "MVIEW")) ++i;
        int reals = 0, points = 0;
        bool layers = false;
        for (++i; i < tags_.size(); ++i) {
            const Tag& t = tags_[i];
            // A 1001 starts another application's data and ends the MVIEW run.
            if (t.code == 1001) break;
            if (t.code == 1010) {
                // The first 1010 point is the target, and the second and any later ones go to the
                // direction.
                Vec3& p = points == 0 ? v.viewTarget : v.viewDirection;
                p.x = t.asDouble();
                // y and z are taken only when 1020 and 1030 follow directly; otherwise only x is
                // set.
                if (i + 2 < tags_.size() && tags_[i + 1].code == 1020 && tags_[i + 2].code == 1030) {
                    p.y = tags_[i + 1].asDouble();
                    p.z = tags_[i + 2].asDouble();
                    i += 2;
                }
                ++points;
            } else if (t.code == 1040 && points >= 2) {
                switch (reals++) {
                    case 0: v.twist = angle(t); break;
                    case 1: v.viewHeight = t.asDouble(); break;
                    case 2: v.viewCentre.x = t.asDouble(); break;
                    case 3:
                        v.viewCentre.y = t.asDouble();
                        sawView = true;
                        break;
                    default: break;
                }
            } else if (t.code == 1002 && trimView(t.str) == "{" && sawView) {
                layers = true;
            } else if (t.code == 1003 && layers && v.frozenLayers.size() < limits::kMaxViewportLayers) {
                v.frozenLayers.push_back(name(t));
            }
        }
    }
    v.hasView = sawView;
}

void EntityParser::parseVertex(PolyVertex& v) {
    // The dummy entity absorbs the common properties, because a vertex has no place to store
    // layer, colour or the like.
    Entity dummy(EntityType::Point);
    FOR_OWN_TAGS(*this, dummy, {
        if (coord(v.pt, t, 10)) continue;
        switch (t.code) {
            case 40: v.startWidth = t.asDouble(); break;
            case 41: v.endWidth = t.asDouble(); break;
            case 42: v.bulge = t.asDouble(); break;
            case 70: v.flags = clampInt(t.asInt(), 0, 255); break;
            case 71:
            case 72:
            case 73:
            // Codes 71 to 74 go to face[0] to face[3]. They are clamped to the 16-bit range, and
            // the sign is kept.
            case 74: v.face[t.code - 71] = clampInt(t.asInt(), -32768, 32767); break;
            default: break;
        }
    })
}

// Vertices past the limit are still read, so the stream moves past them, but they are not stored.
void EntityParser::readVertices(Tokenizer& tz, Polyline& pl) {
    Tag t;
    while (tz.next(t)) {
        // Tags outside a group-0 name are skipped.
        if (t.code != 0) continue;
        std::string_view type = trimView(t.str);
        if (eq(type, "VERTEX")) {
            readBody(tz);
            PolyVertex v;
            parseVertex(v);
            if (fits(pl.vertices.size(), maxVertices_, kVertices)) pl.vertices.push_back(v);
            continue;
        }
        if (eq(type, "SEQEND")) {
            readBody(tz);
            return;
        }
        // A missing SEQEND: the next entity starts here.
        tz.pushBack(t);
        return;
    }
}

// Attributes are read with 74 as the vertical alignment code. Those past the cap are consumed and
// then dropped.
void EntityParser::readAttribs(Tokenizer& tz, Insert& ins) {
    Tag t;
    while (tz.next(t)) {
        if (t.code != 0) continue;
        std::string_view type = trimView(t.str);
        if (eq(type, "ATTRIB")) {
            readBody(tz);
            Attrib a;
            parseText(a, 74);
            if (fits(ins.attributes.size(), kMaxAttribs, kAttributes)) ins.attributes.push_back(std::move(a));
            continue;
        }
        if (eq(type, "SEQEND")) {
            readBody(tz);
            return;
        }
        tz.pushBack(t);
        return;
    }
}

// Reads in three stages with one cursor: the header up to 91, then the boundary loops, then the
// pattern and gradient data.
void EntityParser::parseHatch(Hatch& h) {
    // The header part: everything up to the boundary data (code 91).
    Cursor c{tags_};
    int sub = 0;
    auto commonOrSkip = [&](const Tag& t) {
        if (t.code == 100) {
            ++sub;
            return true;
        }
        if (t.code == 102) return true;
        return common(h, t, sub);
    };
    Vec3 elev;
    while (!c.done() && c.code() != 91) {
        const Tag& t = c.take();
        // If the extended data begins before any boundary, the hatch stays without loops or
        // pattern.
        if (t.code >= 1000) return;
        if (commonOrSkip(t)) continue;
        if (coord(elev, t, 10)) continue;
        switch (t.code) {
            case 2: h.patternName = name(t); break;
            // Bit 0 of the flags is the solid fill.
            case 70: h.solidFill = t.asInt() & 1; break;
            case 71: h.associative = t.asInt() != 0; break;
            default: break;
        }
    }
    // Only the z of the 10/20/30 point is kept, as the elevation.
    h.elevation = elev.z;
    if (c.done()) return;
    // This is the 91 tag. Loops stop at the first tag that is not 92, so a count larger than the
    // loops present does no harm.
    long long loopCount = c.take().asInt();
    for (long long li = 0; li < loopCount && c.code() == 92; ++li) {
        HatchLoop loop;
        loop.flags = clampInt(c.take().asInt(), 0, 1 << 20);
        // Bit 2 of the loop flags marks a polyline boundary; other loops are lists of edges.
        loop.isPolyline = loop.flags & 2;
        if (loop.isPolyline) {
            bool hasBulge = false;
            long long n = 0;
            // The 72, 73 and 93 codes may come in any order before the vertices.
            while (c.code() == 72 || c.code() == 73 || c.code() == 93) {
                const Tag& t = c.take();
                if (t.code == 72)
                    hasBulge = t.asInt() != 0;
                else if (t.code == 73)
                    loop.closed = t.asInt() != 0;
                else
                    n = t.asInt();
            }
            for (long long k = 0; k < n && c.code() == 10; ++k) {
                LwVertex v;
                v.pt.x = c.take().asDouble();
                if (c.code() == 20) v.pt.y = c.take().asDouble();
                // A 42 is always consumed so that it cannot be taken for the next vertex, but it
                // is used only when the loop has bulges.
                if (c.code() == 42) {
                    double b = c.take().asDouble();
                    if (hasBulge) v.bulge = b;
                }
                if (fits(loop.polyline.size(), maxVertices_, kVertices)) loop.polyline.push_back(v);
            }
        } else {
            long long n = c.code() == 93 ? c.take().asInt() : 0;
            for (long long k = 0; k < n && c.code() == 72; ++k) {
                HatchEdge e;
                bool keptControl = true, keptFit = true;  // see lwPolyline
                // The kinds handled below are 1 (start and end points), 2 (centre, radius and
                // angles), 3 (centre, major axis and ratio) and 4 (a spline).
                int kind = clampInt(c.take().asInt(), 0, 9);
                // A kind outside 1..4 ends the reading of this loop's edges.
                if (kind < 1 || kind > 4) break;
                e.kind = static_cast<HatchEdge::Kind>(kind);
                // Codes that belong to this edge; the next edge starts with 72, the
                // end of the loop with 97 (source objects) or 92/75.
                while (!c.done()) {
                    int code = c.code();
                    if (kind == 4 && code == 97) {
                        // Since 2010 a spline edge carries its fit-point count in 97, the
                        // same code as the loop's source-object count that follows: it is
                        // the fit count when fit points or another 97 come next.
                        int next = c.i + 1 < c.tags.size() ? c.tags[c.i + 1].code : -1;
                        // For example, 97 3 followed by an 11 is the fit count and is skipped. A
                        // 97 followed by 330 is the source count and ends the edge.
                        if (next == 11 || next == 97) {
                            c.take();
                            continue;
                        }
                    }
                    // These codes belong to the next edge, the source objects, the next loop, the
                    // pattern, or the next entity.
                    if (code == 72 || code == 92 || code == 97 || code == 75 || code == 76 || code == 0)
                        break;
                    if (kind == 4 && code == 73) {
                        e.rational = c.take().asInt() != 0;
                        continue;
                    }
                    if (kind == 4 && code == 74) {
                        e.periodic = c.take().asInt() != 0;
                        continue;
                    }
                    const Tag& t = c.take();
                    switch (kind) {
                        case 1:
                            if (!coord2(e.start, t, 10)) coord2(e.end, t, 11);
                            break;
                        case 2:
                            if (coord2(e.center, t, 10)) break;
                            if (t.code == 40)
                                e.radius = t.asDouble();
                            else if (t.code == 50)
                                e.startAngle = angle(t);
                            else if (t.code == 51)
                                e.endAngle = angle(t);
                            else if (t.code == 73)
                                e.ccw = t.asInt() != 0;
                            break;
                        case 3:
                            if (coord2(e.center, t, 10) || coord2(e.majorAxis, t, 11)) break;
                            if (t.code == 40)
                                e.ratio = t.asDouble();
                            else if (t.code == 50)
                                e.startAngle = angle(t);
                            else if (t.code == 51)
                                e.endAngle = angle(t);
                            else if (t.code == 73)
                                e.ccw = t.asInt() != 0;
                            break;
                        case 4:
                            if (t.code == 94)
                                e.degree = clampInt(t.asInt(), 1, 30);
                            else if (t.code == 40) {
                                if (fits(e.knots.size(), maxVertices_, kVertices))
                                    e.knots.push_back(t.asDouble());
                            } else if (t.code == 42) {
                                if (fits(e.weights.size(), maxVertices_, kVertices))
                                    e.weights.push_back(t.asDouble());
                            } else if (t.code == 10) {
                                keptControl = fits(e.controlPoints.size(), maxVertices_, kVertices);
                                if (keptControl) e.controlPoints.push_back({t.asDouble(), 0});
                            } else if (t.code == 20 && keptControl && !e.controlPoints.empty())
                                e.controlPoints.back().y = t.asDouble();
                            else if (t.code == 11) {
                                keptFit = fits(e.fitPoints.size(), maxVertices_, kVertices);
                                if (keptFit) e.fitPoints.push_back({t.asDouble(), 0});
                            } else if (t.code == 21 && keptFit && !e.fitPoints.empty())
                                e.fitPoints.back().y = t.asDouble();
                            else if (t.code == 12 || t.code == 22 || t.code == 13 || t.code == 23) {
                            }  // end tangents
                            break;
                        default: break;
                    }
                }
                loop.edges.push_back(std::move(e));
            }
        }
        // The source-object handles are skipped. Their count stops early at the first tag that is
        // not 330.
        if (c.code() == 97) {
            long long nsrc = c.take().asInt();
            for (long long k = 0; k < nsrc && c.code() == 330; ++k) c.take();
        }
        // Loops are capped with the vertex limit but reported under their own label.
        if (fits(h.loops.size(), maxVertices_, kLoops)) h.loops.push_back(std::move(loop));
    }
    // Pattern and fill data after the boundaries.
    HatchPatternLine* line = nullptr;
    // `line` is taken again after each emplace_back, so it always points at the newest pattern
    // line. It is null after a refused line, so that line's 43–49 codes are dropped.
    while (!c.done()) {
        const Tag& t = c.take();
        // The extended data ends the hatch.
        if (t.code >= 1000) break;
        if (commonOrSkip(t)) continue;
        switch (t.code) {
            case 75: h.hatchStyle = clampInt(t.asInt(), 0, 2); break;
            case 76: h.patternType = clampInt(t.asInt(), 0, 2); break;
            case 52: h.patternAngle = angle(t); break;
            case 41: h.patternScale = t.asDouble(); break;
            case 77: h.doubled = t.asInt() != 0; break;
            case 53:
                if (fits(h.patternLines.size(), limits::kMaxHatchPatternLines, kPatternLines)) {
                    h.patternLines.emplace_back();
                    line = &h.patternLines.back();
                    line->angle = angle(t);
                } else {
                    line = nullptr;
                }
                break;
            case 43:
                if (line) line->base.x = t.asDouble();
                break;
            case 44:
                if (line) line->base.y = t.asDouble();
                break;
            case 45:
                if (line) line->offset.x = t.asDouble();
                break;
            case 46:
                if (line) line->offset.y = t.asDouble();
                break;
            case 49:
                if (line && fits(line->dashes.size(), limits::kMaxHatchPatternDashes, kDashes))
                    line->dashes.push_back(t.asDouble());
                break;
            case 450: h.gradient = t.asInt() != 0; break;
            case 421:
                if (fits(h.gradientColors.size(), limits::kMaxGradientColours, kGradientColours))
                    h.gradientColors.push_back(static_cast<std::int32_t>(t.asInt() & 0xFFFFFF));
                break;
            default: break;
        }
    }
}

namespace {

// Reads pairs of hex digits and stops at the first pair that is not hex; an odd final digit is
// ignored. For example, "0A1F" adds 0x0A and 0x1F, while "0AZZ" adds only 0x0A.
void appendHexBytes(std::string_view h, std::vector<std::uint8_t>& out) {
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        const int hi = nibble(h[i]);
        const int lo = nibble(h[i + 1]);
        if (hi < 0 || lo < 0) return;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
}

}  // namespace

// One parser per DXF entity name: reads the tags of the body just read
// (EntityParser::tags_) into a new model entity.
struct EntityParsers {
    // The `||` stops at the first coordinate that matches; every other code is ignored.
    static EntityPtr line(EntityParser& p, EntityType) {
        auto e = std::make_unique<Line>();
        FOR_OWN_TAGS(p, *e, { coord(e->start, t, 10) || coord(e->end, t, 11); })
        return e;
    }

    // `type` is passed on so that the same parser builds both XLINE and RAY.
    static EntityPtr xline(EntityParser& p, EntityType type) {
        auto e = std::make_unique<XLine>(type);
        FOR_OWN_TAGS(p, *e, { coord(e->base, t, 10) || coord(e->direction, t, 11); })
        return e;
    }

    static EntityPtr point(EntityParser& p, EntityType) {
        auto e = std::make_unique<Point>();
        FOR_OWN_TAGS(p, *e, {
            if (!coord(e->position, t, 10) && t.code == 50) e->angle = angle(t);
        })
        return e;
    }

    static EntityPtr circle(EntityParser& p, EntityType) {
        auto e = std::make_unique<Circle>();
        FOR_OWN_TAGS(p, *e, {
            if (!coord(e->center, t, 10) && t.code == 40) e->radius = t.asDouble();
        })
        return e;
    }

    static EntityPtr arc(EntityParser& p, EntityType) {
        auto e = std::make_unique<Arc>();
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->center, t, 10)) continue;
            if (t.code == 40)
                e->radius = t.asDouble();
            else if (t.code == 50)
                e->startAngle = angle(t);
            else if (t.code == 51)
                e->endAngle = angle(t);
        })
        return e;
    }

    static EntityPtr ellipse(EntityParser& p, EntityType) {
        auto e = std::make_unique<Ellipse>();
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->center, t, 10) || coord(e->majorAxis, t, 11)) continue;
            if (t.code == 40)
                e->ratio = t.asDouble();
            else if (t.code == 41)
                e->startParam = t.asDouble();
            else if (t.code == 42)
                e->endParam = t.asDouble();
        })
        return e;
    }

    // Every 10 starts a vertex, and the 20, 40, 41 and 42 that follow apply to that vertex.
    static EntityPtr lwPolyline(EntityParser& p, EntityType) {
        auto e = std::make_unique<LwPolyline>();
        // Past the cap the refused vertices' other codes are dropped too, not
        // written over the last vertex kept.
        bool kept = true;
        FOR_OWN_TAGS(p, *e, {
            if (!kept && (t.code == 20 || t.code == 40 || t.code == 41 || t.code == 42)) continue;
            switch (t.code) {
                case 10:
                    kept = p.fits(e->vertices.size(), p.maxVertices_, kVertices);
                    if (kept) {
                        e->vertices.emplace_back();
                        e->vertices.back().pt.x = t.asDouble();
                        // A vertex takes the constant width only if 43 came before it; a later 43
                        // does not change the vertices already read.
                        e->vertices.back().startWidth = e->vertices.back().endWidth = e->constantWidth;
                    }
                    break;
                case 20:
                    if (!e->vertices.empty()) e->vertices.back().pt.y = t.asDouble();
                    break;
                case 40:
                    if (!e->vertices.empty()) e->vertices.back().startWidth = t.asDouble();
                    break;
                case 41:
                    if (!e->vertices.empty()) e->vertices.back().endWidth = t.asDouble();
                    break;
                case 42:
                    if (!e->vertices.empty()) e->vertices.back().bulge = t.asDouble();
                    break;
                case 90: {
                    // Trust the count only as far as the tags present can fill it.
                    long long n = t.asInt();
                    // For example, a declared count of 1,000,000,000 in a body of 200 tags
                    // reserves only 100 vertices.
                    if (n > 0)
                        e->vertices.reserve(
                            std::min<std::size_t>(static_cast<std::size_t>(n), p.tags_.size() / 2));
                    break;
                }
                case 43: e->constantWidth = t.asDouble(); break;
                case 38: e->elevation = t.asDouble(); break;
                case 70: {
                    long long f = t.asInt();
                    // Bit 0 means closed and bit 128 means linetype generation.
                    e->closed = f & 1;
                    e->plinegen = f & 128;
                    break;
                }
                default: break;
            }
        })
        return e;
    }

    // Only the header is read here. readEntities then calls readVertices for the VERTEX entities
    // that follow.
    static EntityPtr polyline(EntityParser& p, EntityType) {
        auto e = std::make_unique<Polyline>();
        Vec3 elev;
        FOR_OWN_TAGS(p, *e, {
            if (coord(elev, t, 10)) continue;
            switch (t.code) {
                case 70: e->flags = clampInt(t.asInt(), 0, 0xFFFF); break;
                case 40: e->defaultStartWidth = t.asDouble(); break;
                case 41: e->defaultEndWidth = t.asDouble(); break;
                case 71: e->mCount = clampInt(t.asInt(), 0, 1 << 24); break;
                case 72: e->nCount = clampInt(t.asInt(), 0, 1 << 24); break;
                case 75: e->curveType = clampInt(t.asInt(), 0, 8); break;
                default: break;
            }
        })
        e->elevation = elev.z;
        e->closed = e->flags & 1;
        e->nClosed = e->flags & 32;
        e->plinegen = e->flags & 128;
        // The flags are tested in this order, so 64 wins over 16 and 16 wins over 8. With none of
        // these bits set, the default kind stays.
        if (e->flags & 64)
            e->kind = Polyline::Kind::PolyfaceMesh;
        else if (e->flags & 16)
            e->kind = Polyline::Kind::PolygonMesh;
        else if (e->flags & 8)
            e->kind = Polyline::Kind::Polyline3D;
        return e;
    }

    static EntityPtr spline(EntityParser& p, EntityType type) {
        // HELIX rows reach this parser too; a Helix is built in place of a plain Spline and filled
        // the same way.
        std::unique_ptr<Spline> e =
            type == EntityType::Helix ? std::make_unique<Helix>() : std::make_unique<Spline>();
        bool keptControl = true, keptFit = true;  // see lwPolyline
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->startTangent, t, 12) || coord(e->endTangent, t, 13)) continue;
            if ((!keptControl && (t.code == 20 || t.code == 30)) ||
                (!keptFit && (t.code == 21 || t.code == 31)))
                continue;
            switch (t.code) {
                case 70: e->flags = clampInt(t.asInt(), 0, 0xFFFF); break;
                case 71: e->degree = clampInt(t.asInt(), 1, 30); break;
                case 44: e->fitTolerance = t.asDouble(); break;
                case 40:
                    if (p.fits(e->knots.size(), p.maxVertices_, kVertices)) e->knots.push_back(t.asDouble());
                    break;
                case 41:
                    if (p.fits(e->weights.size(), p.maxVertices_, kVertices))
                        e->weights.push_back(t.asDouble());
                    break;
                case 10:
                    keptControl = p.fits(e->controlPoints.size(), p.maxVertices_, kVertices);
                    if (keptControl) e->controlPoints.push_back({t.asDouble(), 0, 0});
                    break;
                case 20:
                    if (!e->controlPoints.empty()) e->controlPoints.back().y = t.asDouble();
                    break;
                case 30:
                    if (!e->controlPoints.empty()) e->controlPoints.back().z = t.asDouble();
                    break;
                case 11:
                    keptFit = p.fits(e->fitPoints.size(), p.maxVertices_, kVertices);
                    if (keptFit) e->fitPoints.push_back({t.asDouble(), 0, 0});
                    break;
                case 21:
                    if (!e->fitPoints.empty()) e->fitPoints.back().y = t.asDouble();
                    break;
                case 31:
                    if (!e->fitPoints.empty()) e->fitPoints.back().z = t.asDouble();
                    break;
                default: break;
            }
        })
        e->normal = e->extrusion;
        return e;
    }

    static EntityPtr text(EntityParser& p, EntityType) {
        auto e = std::make_unique<Text>();
        // TEXT takes its vertical alignment from 73.
        p.parseText(*e, 73);
        return e;
    }

    static EntityPtr attDef(EntityParser& p, EntityType) {
        auto e = std::make_unique<AttDef>();
        p.parseText(*e, 74);
        return e;
    }

    // Code 3 chunks are joined in `raw`. `last` is a view into tags_ and holds the code 1 piece
    // until the text is decoded below.
    static EntityPtr mText(EntityParser& p, EntityType) {
        auto e = std::make_unique<MText>();
        std::string raw;
        std::string_view last;
        bool haveDir = false, columns = false;
        double rot = 0;
        bool haveRot = false;
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->insertion, t, 10)) continue;
            if (coord(e->xAxis, t, 11)) {
                haveDir = true;
                continue;
            }
            switch (t.code) {
                case 1: last = t.str; break;
                case 3:
                    if (p.fits(raw.size(), limits::kMaxMTextBytes, kTextLength)) raw.append(t.str);
                    break;
                case 7: e->style = p.name(t); break;
                case 40: e->height = t.asDouble(); break;
                case 41: e->refWidth = t.asDouble(); break;
                case 44: e->lineSpacingFactor = t.asDouble(); break;
                case 50:
                    // A 50 before the first 75 is the rotation. After it, a 50 is a column height
                    // instead (see the push below).
                    if (!columns) {
                        rot = angle(t);
                        haveRot = true;
                    }
                    break;
                case 71: e->attachment = clampInt(t.asInt(), 1, 9); break;
                case 72: e->drawingDirection = clampInt(t.asInt(), 1, 5); break;
                case 73: e->lineSpacingStyle = clampInt(t.asInt(), 1, 2); break;
                case 46: e->definedHeight = t.asDouble(); break;
                case 75:
                    columns = true;
                    e->columnType = clampInt(t.asInt(), 0, 2);
                    break;
                case 76:
                    // The column codes 76–79, 48 and 49 count only after a 75 has begun the column
                    // data.
                    if (columns) e->columnCount = clampInt(t.asInt(), 0, 100);
                    break;
                case 78:
                    if (columns) e->columnFlowReversed = t.asInt() != 0;
                    break;
                case 79:
                    if (columns) e->columnAutoHeight = t.asInt() != 0;
                    break;
                case 48:
                    if (columns) e->columnWidth = t.asDouble();
                    break;
                case 49:
                    if (columns) e->columnGutter = t.asDouble();
                    break;
                default: break;
            }
            if (t.code == 50 && columns && e->columnHeights.size() < 100)
                e->columnHeights.push_back(t.asDouble());
        })
        p.readMTextColumns(*e);
        raw.append(last);
        // Code 3 chunks come first, code 1 holds the last piece; decoding the
        // joined bytes keeps a double-byte character split across chunks intact.
        e->rawText = p.dec_.decode(raw);
        // Without an 11 direction, the rotation gives the x axis. For example, 90 degrees becomes
        // (0, 1, 0).
        if (!haveDir && haveRot) e->xAxis = {std::cos(rot), std::sin(rot), 0};
        if (!haveDir && !haveRot) e->xAxis = {1, 0, 0};
        // The paragraphs are parsed from the decoded text, with the entity's height as the base
        // height.
        e->paragraphs = parseMText(e->rawText, e->height);
        return e;
    }

    static EntityPtr insert(EntityParser& p, EntityType) {
        auto e = std::make_unique<Insert>();
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->insertion, t, 10)) continue;
            switch (t.code) {
                case 2: e->blockName = p.name(t); break;
                case 41: e->scale.x = t.asDouble(); break;
                case 42: e->scale.y = t.asDouble(); break;
                case 43: e->scale.z = t.asDouble(); break;
                case 50: e->rotation = angle(t); break;
                case 70:
                case 71: {
                    const long long n = t.asInt();
                    // An array side above the limit is reported. The count is clamped to at least
                    // 1, so a 0 becomes a single copy.
                    if (n > kMaxArray) p.dropped(kArraySize);
                    (t.code == 70 ? e->columnCount : e->rowCount) = clampInt(n, 1, kMaxArray);
                    break;
                }
                case 44: e->columnSpacing = t.asDouble(); break;
                case 45: e->rowSpacing = t.asDouble(); break;
                // The extension dictionary, where a clip is found.
                case 360: p.insertDictionaries_.push_back({e.get(), t.asHandle()}); break;
                default: break;
            }
        })
        return e;
    }

    static EntityPtr solid(EntityParser& p, EntityType type) {
        // TRACE rows reach this parser too. Codes 10 to 13 and their y and z set corners 0 to 3,
        // and the first corner that matches ends the search.
        auto e = std::make_unique<Solid>(type);
        bool have4 = false;
        FOR_OWN_TAGS(p, *e, {
            for (int k = 0; k < 4; ++k)
                if (coord(e->corners[k], t, 10 + k)) {
                    if (k == 3) have4 = true;
                    break;
                }
        })
        // Three-cornered solids leave the fourth corner out: it equals the third.
        if (!have4) e->corners[3] = e->corners[2];
        return e;
    }

    static EntityPtr face3D(EntityParser& p, EntityType) {
        auto e = std::make_unique<Face3D>();
        bool have4 = false;
        FOR_OWN_TAGS(p, *e, {
            bool hit = false;
            for (int k = 0; k < 4 && !hit; ++k)
                if (coord(e->corners[k], t, 10 + k)) {
                    hit = true;
                    if (k == 3) have4 = true;
                }
            if (!hit && t.code == 70) e->invisibleEdges = clampInt(t.asInt(), 0, 15);
        })
        if (!have4) e->corners[3] = e->corners[2];
        return e;
    }

    static EntityPtr hatch(EntityParser& p, EntityType) {
        auto e = std::make_unique<Hatch>();
        p.parseHatch(*e);
        return e;
    }

    static EntityPtr viewport(EntityParser& p, EntityType) {
        auto e = std::make_unique<Viewport>();
        p.parseViewport(*e);
        return e;
    }

    static EntityPtr image(EntityParser& p, EntityType type) {
        // WIPEOUT rows reach this parser too. 14/24 pairs are the clip boundary vertices.
        auto e = std::make_unique<RasterImage>(type);
        bool kept = true;  // see lwPolyline
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->insertion, t, 10) || coord(e->uVector, t, 11) || coord(e->vVector, t, 12)) continue;
            switch (t.code) {
                case 13: e->imageSize.x = t.asDouble(); break;
                case 23: e->imageSize.y = t.asDouble(); break;
                case 14:
                    kept = p.fits(e->clipBoundary.size(), p.maxVertices_, kVertices);
                    if (kept) e->clipBoundary.push_back({t.asDouble(), 0});
                    break;
                case 24:
                    if (kept && !e->clipBoundary.empty()) e->clipBoundary.back().y = t.asDouble();
                    break;
                case 70: e->displayFlags = clampInt(t.asInt(), 0, 0xFFFF); break;
                case 71: e->clipType = clampInt(t.asInt(), 1, 2); break;
                case 280: e->clipping = t.asInt() != 0; break;
                case 290: e->clipInverted = t.asInt() != 0; break;
                case 281: e->brightness = clampInt(t.asInt(), 0, 100); break;
                case 282: e->contrast = clampInt(t.asInt(), 0, 100); break;
                case 283: e->fade = clampInt(t.asInt(), 0, 100); break;
                case 340: e->imageDefHandle = t.asHandle(); break;
                default: break;
            }
        })
        return e;
    }

    // The OLE data follows its length (90) as 310 chunks, up to its cap.
    static EntityPtr ole2Frame(EntityParser& p, EntityType) {
        auto e = std::make_unique<Ole2Frame>();
        // The buffer is shared, so the entity can hand it on without copying.
        auto data = std::make_shared<std::vector<std::uint8_t>>();
        std::size_t declared = 0;
        bool cut = false;
        FOR_OWN_TAGS(p, *e, {
            if (coord(e->upperLeft, t, 10) || coord(e->lowerRight, t, 11)) continue;
            switch (t.code) {
                case 71: e->oleType = clampInt(t.asInt(), 0, 3); break;
                case 72: e->tileMode = clampInt(t.asInt(), 0, 1); break;
                case 90:
                    // The declared length is clamped to the data limit and used only to trim the
                    // data afterwards.
                    declared = std::size_t(std::clamp<long long>(t.asInt(), 0, limits::kMaxOleDataBytes));
                    break;
                case 310:
                    // Once the limit is reached, further chunks are skipped and the cut is
                    // reported once after the loop.
                    if (data->size() >= limits::kMaxOleDataBytes) {
                        cut = true;
                        break;
                    }
                    // A binary file stores raw bytes in 310; a text file stores hex digits.
                    if (p.binary_)
                        data->insert(data->end(), t.str.begin(), t.str.end());
                    else
                        appendHexBytes(trimView(t.str), *data);
                    break;
                default: break;
            }
        })
        if (cut) p.dropped("OLE 数据");
        // For example, a declared length of 100 with 128 bytes read keeps 100 bytes. With no
        // declared length, nothing is trimmed.
        if (declared && data->size() > declared) data->resize(declared);
        // With no bytes read, the entity keeps no data.
        if (!data->empty()) e->data = std::move(data);
        return e;
    }

    static EntityPtr underlay(EntityParser& p, EntityType type) {
        auto e = std::make_unique<Underlay>(type);
        bool kept = true;  // see lwPolyline
        FOR_OWN_TAGS(p, *e, {
            // 92/160 and 310 of the common part: the entity's (empty) graphics.
            if (sub_ <= 1 && (t.code == 92 || t.code == 160 || t.code == 310)) continue;
            if (coord(e->insertion, t, 10)) continue;
            switch (t.code) {
                case 41: e->scale.x = t.asDouble(); break;
                case 42: e->scale.y = t.asDouble(); break;
                case 43: e->scale.z = t.asDouble(); break;
                case 50: e->rotation = angle(t); break;
                case 280:
                    e->flags = clampInt(t.asInt(), 0, 255);
                    // Bit 16 of the flags turns the clip inversion on, and a later 290 sets the
                    // inversion outright.
                    e->clipInverted = e->clipInverted || (e->flags & 16);
                    break;
                case 281: e->contrast = clampInt(t.asInt(), 0, 100); break;
                case 282: e->fade = clampInt(t.asInt(), 0, 100); break;
                case 290: e->clipInverted = t.asInt() != 0; break;
                case 11:
                    kept = p.fits(e->clipBoundary.size(), p.maxVertices_, kVertices);
                    if (kept) e->clipBoundary.push_back({t.asDouble(), 0});
                    break;
                case 21:
                    if (kept && !e->clipBoundary.empty()) e->clipBoundary.back().y = t.asDouble();
                    break;
                case 340: e->definitionHandle = t.asHandle(); break;
                default: break;
            }
        })
        return e;
    }
};

namespace {

// A row of the name table that build() searches.
struct EntityRow {
    std::string_view name;  // as DXF spells it
    EntityType type;
    EntityPtr (*parse)(EntityParser&, EntityType);
};

// DXF entity names and their parsers.
constexpr EntityRow kEntityRows[] = {
    {"LINE", EntityType::Line, EntityParsers::line},
    {"3DLINE", EntityType::Line, EntityParsers::line},  // the pre-R10 name of a LINE with z
    {"XLINE", EntityType::XLine, EntityParsers::xline},
    {"RAY", EntityType::Ray, EntityParsers::xline},
    {"POINT", EntityType::Point, EntityParsers::point},
    {"CIRCLE", EntityType::Circle, EntityParsers::circle},
    {"ARC", EntityType::Arc, EntityParsers::arc},
    {"ELLIPSE", EntityType::Ellipse, EntityParsers::ellipse},
    {"LWPOLYLINE", EntityType::LwPolyline, EntityParsers::lwPolyline},
    {"POLYLINE", EntityType::Polyline, EntityParsers::polyline},
    {"SPLINE", EntityType::Spline, EntityParsers::spline},
    {"TEXT", EntityType::Text, EntityParsers::text},
    {"ATTDEF", EntityType::AttDef, EntityParsers::attDef},
    {"MTEXT", EntityType::MText, EntityParsers::mText},
    {"INSERT", EntityType::Insert, EntityParsers::insert},
    {"DIMENSION", EntityType::Dimension, parseDimension},
    {"ARC_DIMENSION", EntityType::ArcDimension, parseDimension},
    {"LARGE_RADIAL_DIMENSION", EntityType::LargeRadialDimension, parseDimension},
    {"LEADER", EntityType::Leader, parseLeader},
    {"TOLERANCE", EntityType::Tolerance, parseTolerance},
    {"MLINE", EntityType::MLine, parseMLine},
    {"MULTILEADER", EntityType::MultiLeader, parseMultiLeader},
    {"MLEADER", EntityType::MultiLeader, parseMultiLeader},
    {"ACAD_TABLE", EntityType::Table, parseTable},
    {"SHAPE", EntityType::Shape, parseShape},
    {"HELIX", EntityType::Helix, EntityParsers::spline},
    {"SOLID", EntityType::Solid, EntityParsers::solid},
    {"TRACE", EntityType::Trace, EntityParsers::solid},
    {"3DFACE", EntityType::Face3D, EntityParsers::face3D},
    {"HATCH", EntityType::Hatch, EntityParsers::hatch},
    {"IMAGE", EntityType::Image, EntityParsers::image},
    {"WIPEOUT", EntityType::Wipeout, EntityParsers::image},
    {"VIEWPORT", EntityType::Viewport, EntityParsers::viewport},
    {"MESH", EntityType::Proxy, parseMesh},
    {"3DSOLID", EntityType::Proxy, parseModelerGeometry},
    {"REGION", EntityType::Proxy, parseModelerGeometry},
    {"BODY", EntityType::Proxy, parseModelerGeometry},
    {"SURFACE", EntityType::Proxy, parseModelerGeometry},
    {"PLANESURFACE", EntityType::Proxy, parseModelerGeometry},
    {"EXTRUDEDSURFACE", EntityType::Proxy, parseModelerGeometry},
    {"LOFTEDSURFACE", EntityType::Proxy, parseModelerGeometry},
    {"REVOLVEDSURFACE", EntityType::Proxy, parseModelerGeometry},
    {"SWEPTSURFACE", EntityType::Proxy, parseModelerGeometry},
    {"NURBSURFACE", EntityType::Proxy, parseModelerGeometry},
    {"OLE2FRAME", EntityType::Ole2Frame, EntityParsers::ole2Frame},
    {"PDFUNDERLAY", EntityType::PdfUnderlay, EntityParsers::underlay},
    {"DWFUNDERLAY", EntityType::DwfUnderlay, EntityParsers::underlay},
    {"DGNUNDERLAY", EntityType::DgnUnderlay, EntityParsers::underlay},
};

// For each first letter, the rows whose name starts with it (a bit per row):
// a lookup compares one to three names, not the whole table.
static_assert(std::size(kEntityRows) <= 64);
// Each bit set for a letter is a row index. For example, 'C' has only CIRCLE (row 5), so its mask
// is 0x20. The static_assert keeps every index within 64 bits.
constexpr auto kRowsByFirstLetter = [] {
    std::array<std::uint64_t, 128> rows{};
    for (std::size_t i = 0; i < std::size(kEntityRows); ++i)
        rows[std::size_t(kEntityRows[i].name[0])] |= std::uint64_t(1) << i;
    return rows;
}();

}  // namespace

// The graphics follow their size (92, or 160 from 2010 on) as 310 chunks:
// hexadecimal text, or raw bytes in a binary file.
EntityPtr EntityParser::proxy(std::string_view type, bool binaryFile) {
    // Returns null when there are no stored graphics, so the caller reports the entity as not
    // drawn.
    auto p = std::make_unique<ProxyEntity>();
    bool inGraphics = false;
    long long classNumber = 0;
    FOR_OWN_TAGS(*this, *p, {
        if (t.code == 91) classNumber = t.asInt();
        if (t.code == 92 || t.code == 160) {
            // A run of graphics starts at a size tag only while nothing has been collected yet, so
            // a second size tag does not start a second run.
            inGraphics = p->graphicsData.empty();
            continue;
        }
        if (t.code != 310 || !inGraphics) {
            // Any tag other than 310 ends the run.
            inGraphics = false;
            continue;
        }
        if (binaryFile) {
            p->graphicsData.insert(p->graphicsData.end(), t.str.begin(), t.str.end());
            continue;
        }
        appendHexBytes(trimView(t.str), p->graphicsData);
    })
    if (p->graphicsData.empty()) return nullptr;
    // The class name is cut to 64 characters.
    p->className = std::string(type.substr(0, 64));
    // ACAD_PROXY_ENTITY counts under the class it stands for.
    if (eq(type, "ACAD_PROXY_ENTITY") && classNumber >= 500 &&
        std::size_t(classNumber - 500) < classNames_.size() &&
        !classNames_[std::size_t(classNumber - 500)].empty())
        p->className = classNames_[std::size_t(classNumber - 500)];
    return p;
}

EntityPtr EntityParser::build(std::string_view type) {
    if (type.empty()) return nullptr;
    char first = type[0];
    // Only the first letter is raised here. The full comparison in eq() raises the rest of `type`.
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
    // Bytes outside ASCII have no slot and give no parser.
    if (static_cast<unsigned char>(first) >= kRowsByFirstLetter.size()) return nullptr;
    // The rows are visited lowest bit first; `rows &= rows - 1` clears the bit just tried.
    for (std::uint64_t rows = kRowsByFirstLetter[std::size_t(first)]; rows; rows &= rows - 1) {
        const EntityRow& row = kEntityRows[std::countr_zero(rows)];
        if (!eq(type, row.name)) continue;
        // entityName_ is set before the parser runs, so the parser sees the row's name.
        entityName_ = row.name;
        EntityPtr e = row.parse(*this, row.type);
        // Entities drawn from their edges count under their own name.
        if (auto* p = e ? e->as<ProxyEntity>() : nullptr; p && p->className.empty())
            p->className = std::string(row.name);
        return e;
    }
    return nullptr;
}

// Returns the number of entities stored by this call. total_ counts across calls and is checked
// against the entity limit.
std::size_t EntityParser::readEntities(Tokenizer& tz, EntityList& out, EntityList* paper) {
    std::size_t stored = 0;
    Tag t;
    while (tz.next(t)) {
        if (t.code != 0) continue;  // stray tag outside any entity
        std::string_view type = trimView(t.str);
        if (isTerminator(type)) {
            tz.pushBack(t);
            break;
        }
        readBody(tz);
        // An entity cut short by a damaged tag is not trusted.
        if (tz.error() != Tokenizer::Error::None) break;
        // A stray SEQEND is dropped. The SEQENDs of polylines and inserts are consumed by
        // readVertices and readAttribs.
        if (eq(type, "SEQEND")) continue;
        // Taken after the body is read, so the parsers read 310 data in the form this file uses.
        binary_ = tz.binary();
        EntityPtr e = build(type);
        // Custom objects are drawn from their stored graphics, when they have some.
        if (!e) e = proxy(type, binary_);
        if (!e) {
            diag_.notDrawn(type.substr(0, 64));
            continue;
        }
        // The sub-entities are read before the limit check, so a discarded entity still consumes
        // its vertices or attributes.
        if (auto* pl = e->as<Polyline>()) readVertices(tz, *pl);
        if (auto* ins = e->as<Insert>()) readAttribs(tz, *ins);
        // Cut counts are reported whether or not the entity is then stored.
        if (!dropped_.empty()) reportDropped(e->typeName());
        // Past the limit, each entity is still read in full, so the tokenizer stays in step, but
        // it is discarded.
        if (total_ >= limits::kMaxEntities) {
            diag_.warn(WarningCode::LimitHit, "实体数量超过上限，其余实体未读取");
            continue;
        }
        ++total_;
        ++stored;
        // Paper-space entities go to `paper` only when one is given; otherwise everything goes to
        // `out`.
        if (paper && e->paperSpace)
            paper->push_back(std::move(e));
        else
            out.push_back(std::move(e));
    }
    return stored;
}

}  // namespace cad::dxf
