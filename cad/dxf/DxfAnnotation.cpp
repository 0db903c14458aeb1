/*
 * Turns the DXF tags of annotation entities (dimensions, leaders, tolerances, multilines,
 * multileaders, tables, shapes) and of style and annotation-context objects into model records.
 * Each entity parser hands forOwnTags a lambda that switches on the group code, and keeps small
 * cursors such as the current vertex, cell or leader root so that later codes attach to the record
 * an earlier code opened. Handle-valued fields become names through the parser's HandleNames maps,
 * which give an empty string for an unknown handle, so those maps must be filled before these
 * parsers run if names are to resolve. List sizes are capped and integers clamped to fixed ranges,
 * so malformed input cannot grow a list without bound. Style objects stop reading at the first
 * XDATA code (1000 and up), while dimension overrides are read from the ACAD DSTYLE XDATA.
 */
#include "cad/dxf/DxfAnnotation.h"

#include <algorithm>
#include <cmath>

#include "cad/Limits.h"

namespace cad::dxf {

namespace {

// Compares the sizes first, so strings of different length are never upper-cased; upperAscii
// changes letters only in the ASCII range.
bool eqNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

// A handle-valued dimension variable, named: 340 a text style, 341..344
// an arrow block, 345..347 a linetype.
void nameHandleVar(DimVar& v, const HandleNames& names) {
    // A zero handle leaves the variable's text as it was, and codes outside 340..347 are never
    // named.
    if (v.handle == 0) return;
    if (v.code == 340)
        v.text = names.style(v.handle);
    else if (v.code >= 341 && v.code <= 344)
        v.text = names.block(v.handle);
    else if (v.code >= 345 && v.code <= 347)
        v.text = names.linetype(v.handle);
}

}  // namespace

// Each of the three lookups returns an empty string on a miss, so callers cannot tell an unknown
// handle from an empty name.
std::string HandleNames::block(std::uint64_t h) const {
    const auto it = blocks.find(h);
    return it == blocks.end() ? std::string() : it->second;
}
std::string HandleNames::style(std::uint64_t h) const {
    const auto it = styles.find(h);
    return it == styles.end() ? std::string() : it->second;
}
std::string HandleNames::linetype(std::uint64_t h) const {
    const auto it = linetypes.find(h);
    return it == linetypes.end() ? std::string() : it->second;
}

// With no name maps attached, this returns one shared empty instance, so callers always get a
// reference and every lookup yields an empty string.
const HandleNames& EntityParser::handleNames() const {
    static const HandleNames kNone;
    return names_ ? *names_ : kNone;
}

std::vector<DimVar> readStyleOverrides(EntityParser& p, const std::vector<Tag>& tags) {
    std::vector<DimVar> out;
    bool acad = false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const Tag& t = tags[i];
        // Each 1001 tag starts a new application's XDATA, so acad stays true only until the next
        // application name.
        if (t.code == 1001) acad = eqNoCase(trimView(t.str), "ACAD");
        // A DSTYLE tag that belongs to another application is skipped.
        if (!acad || t.code != 1000 || !eqNoCase(trimView(t.str), "DSTYLE")) continue;
        std::size_t k = i + 1;
        // The opening 1002 bracket is optional; the closing one needs no check because the pair
        // loop stops at the first tag that is not 1070.
        if (k < tags.size() && tags[k].code == 1002) ++k;  // "{"
        // k + 1 < size keeps the value tag in range, so a trailing 1070 with no value is dropped;
        // at most 1000 overrides are kept.
        for (; k + 1 < tags.size() && tags[k].code == 1070 && out.size() < 1000; k += 2) {
            DimVar v;
            v.code = static_cast<int>(tags[k].asInt());
            const Tag& val = tags[k + 1];
            // A 1000 value is text, a 1005 value a handle, and any other code (1040, 1070 and so
            // on) is read as a number.
            if (val.code == 1000)
                v.text = p.text(val);
            else if (val.code == 1005)
                v.handle = val.asHandle();
            else
                v.number = val.asDouble();
            // Handle-valued overrides get a name right away, so they rely on the name maps already
            // being in place.
            nameHandleVar(v, p.handleNames());
            out.push_back(std::move(v));
        }
        // Only the first DSTYLE list is read; any later one is ignored.
        break;
    }
    return out;
}

// Reads a dimension of any kind; the arc-length and jogged-radius kinds share this parser and
// differ only in how their own subclass uses some codes.
EntityPtr parseDimension(EntityParser& p, EntityType type) {
    auto e = std::make_unique<Dimension>(type);
    const bool arc = type == EntityType::ArcDimension, jogged = type == EntityType::LargeRadialDimension;
    // Definition points come first: coord returns true when the tag is one of that point's codes,
    // so the chain of coord calls consumes codes 10..17 with their y and z codes.
    forOwnTags(p, *e, [&](const Tag& t, int sub) {
        if (coord(e->defPoint, t, 10) || coord(e->textMid, t, 11) || coord(e->insertion, t, 12) ||
            coord(e->defPoint2, t, 13) || coord(e->defPoint3, t, 14) || coord(e->defPoint4, t, 15) ||
            coord(e->defPoint5, t, 16) || coord(e->defPoint6, t, 17))
            return;
        // The arc and jogged kinds reuse codes in their own subclass.
        if (sub >= 3 && (arc || jogged)) {
            // Inside the arc or jogged subclass, 40, 41, 70 and 71 are consumed here and never
            // reach the general switch below, so a 70 there sets partial rather than dimType.
            switch (t.code) {
                case 40:
                    if (arc)
                        e->arcStart = t.asDouble();
                    else
                        e->jogAngle = t.asDouble();
                    return;
                case 41: e->arcEnd = t.asDouble(); return;
                case 70: e->partial = t.asInt() != 0; return;
                case 71: e->hasLeader = t.asInt() != 0; return;
                default: break;
            }
        }
        switch (t.code) {
            case 1: e->text = p.text(t); break;
            case 2: e->blockName = p.name(t); break;
            case 3: e->style = p.name(t); break;
            // Clamped so that the bit masking below works on a value that fits in a byte.
            case 70: e->dimType = clampInt(t.asInt(), 0, 255); break;
            case 71: e->attachment = clampInt(t.asInt(), 1, 9); break;
            case 42: e->measurement = t.asDouble(); break;
            case 50: e->angle = angle(t); break;
            case 53: e->textRotation = angle(t); break;
            default: break;
        }
    });
    // Arc and jogged dimensions keep their kind in the type; their code 70
    // may say otherwise.
    if (arc) e->dimType = (e->dimType & ~7) | Dimension::Angular3Point;
    // The low three bits hold the kind and the higher bits are kept. For example, a code 70 of 33
    // on an arc dimension becomes (33 & ~7) = 32 with Angular3Point ORed in.
    if (jogged) e->dimType = (e->dimType & ~7) | Dimension::Radius;
    // Overrides are read from the whole body, XDATA included, not just the tags forOwnTags passed
    // on.
    e->overrides = readStyleOverrides(p, p.body());
    return e;
}

// Leader vertices arrive as 10, 20, 30 triples; a 10 opens a vertex and the 20 and 30 that follow
// fill in its y and z.
EntityPtr parseLeader(EntityParser& p, EntityType) {
    auto e = std::make_unique<Leader>();
    bool kept = true;  // a refused vertex's y and z must not land on the last kept one
    forOwnTags(p, *e, [&](const Tag& t, int) {
        switch (t.code) {
            case 3: e->style = p.name(t); break;
            case 71: e->arrowHead = t.asInt() != 0; break;
            case 72: e->pathType = clampInt(t.asInt(), 0, 1); break;
            case 73: e->annotationType = clampInt(t.asInt(), 0, 3); break;
            case 74: e->hookDirSame = t.asInt() != 0; break;
            case 75: e->hookline = t.asInt() != 0; break;
            case 40: e->textHeight = t.asDouble(); break;
            case 41: e->textWidth = t.asDouble(); break;
            case 77: e->byBlockColor = clampInt(t.asInt(), 0, 256); break;
            case 340: e->annotation = t.asHandle(); break;
            case 10:
                // roomForVertex decides whether the list may grow; when it refuses, kept turns
                // false until the next 10.
                kept = p.roomForVertex(e->vertices.size());
                if (kept) e->vertices.push_back({t.asDouble(), 0, 0});
                break;
            case 20:
                // A 20 or 30 that arrives before any 10 has no vertex to attach to and is dropped.
                if (kept && !e->vertices.empty()) e->vertices.back().y = t.asDouble();
                break;
            case 30:
                if (kept && !e->vertices.empty()) e->vertices.back().z = t.asDouble();
                break;
            case 211: e->horizontalDir.x = t.asDouble(); break;
            case 221: e->horizontalDir.y = t.asDouble(); break;
            case 231: e->horizontalDir.z = t.asDouble(); break;
            default: break;
        }
    });
    // The leader's normal takes whatever extrusion the common entity handling left in
    // e->extrusion.
    e->normal = e->extrusion;
    e->overrides = readStyleOverrides(p, p.body());
    return e;
}

// A tolerance has only its insertion point, x-axis direction, text and style; every other own code
// is ignored.
EntityPtr parseTolerance(EntityParser& p, EntityType) {
    auto e = std::make_unique<Tolerance>();
    forOwnTags(p, *e, [&](const Tag& t, int) {
        if (coord(e->insertion, t, 10) || coord(e->xAxis, t, 11)) return;
        if (t.code == 1)
            e->text = p.text(t);
        else if (t.code == 3)
            e->style = p.name(t);
    });
    e->overrides = readStyleOverrides(p, p.body());
    return e;
}

// Vertices open with code 11. Each vertex holds parallel segment and fill lists opened by 74, and
// 41 or 42 values go into whichever list params points at.
EntityPtr parseMLine(EntityParser& p, EntityType) {
    auto e = std::make_unique<MLine>();
    // v points into e->vertices, and it is only ever used right after the emplace_back that set
    // it, so a later growth of the vector never leaves it pointing at an old slot.
    MLineVertex* v = nullptr;
    // params points at the list that 41 and 42 values go into: the newest segment list after a 74,
    // or the newest fill list after a 75.
    std::vector<double>* params = nullptr;
    forOwnTags(p, *e, [&](const Tag& t, int) {
        switch (t.code) {
            case 2: e->styleName = p.name(t); break;
            case 340: e->styleHandle = t.asHandle(); break;
            case 40: e->scale = t.asDouble(); break;
            case 70: e->justification = clampInt(t.asInt(), 0, 2); break;
            case 71: e->flags = clampInt(t.asInt(), 0, 15); break;
            case 10:
            case 20:
            // The start point's x, y and z each come through coord with base 10.
            case 30: coord(e->start, t, 10); break;
            case 11:
                // When the vertex cap is reached, v becomes null, so the refused vertex's
                // remaining codes are dropped rather than landing on the previous vertex.
                if (!p.roomForVertex(e->vertices.size())) {
                    v = nullptr;
                    break;
                }
                e->vertices.emplace_back();
                v = &e->vertices.back();
                v->position.x = t.asDouble();
                // Cleared so that parameters given before this vertex's first 74 do not land in
                // the previous vertex's lists.
                params = nullptr;
                break;
            case 21:
            case 31:
                if (v) coord(v->position, t, 11);
                break;
            case 12:
            case 22:
            case 32:
                if (v) coord(v->direction, t, 12);
                break;
            case 13:
            case 23:
            case 33:
                if (v) coord(v->miter, t, 13);
                break;
            case 74:
                // 74 opens a segment list and its fill list together, so segments and fills keep
                // the same count, capped at 1000 each.
                if (v && v->segments.size() < 1000) {
                    v->segments.emplace_back();
                    v->fills.emplace_back();
                    params = &v->segments.back();
                }
                break;
            case 41:
                if (params && params->size() < 1000) params->push_back(t.asDouble());
                break;
            case 75:
                // 75 only switches params to the fill list that the last 74 opened; values then go
                // there until the next 74 or 11.
                if (v && !v->fills.empty()) params = &v->fills.back();
                break;
            case 42:
                if (params && params->size() < 1000) params->push_back(t.asDouble());
                break;
            default: break;
        }
    });
    return e;
}

// The tags form nested records, entity, then CONTEXT_DATA, then LEADER, then LEADER_LINE, each
// opened and closed by bracket codes 300..305. The in state says which record's switch a tag goes
// to, so the same code such as 40 or 340 means different fields at each level.
EntityPtr parseMultiLeader(EntityParser& p, EntityType) {
    auto e = std::make_unique<MultiLeader>();
    MultiLeader& m = *e;
    const HandleNames& names = p.handleNames();
    // In the Entity state, tags are ignored until the context block has closed; see contextDone.
    enum class In { Entity, Context, Leader, Line } in = In::Entity;
    bool contextDone = false;
    MLeaderRoot* root = nullptr;
    // root and line point at the last element of their vectors and are null when the cap refused a
    // new one, which drops every tag of that record.
    MLeaderLine* line = nullptr;
    bool keptPoint = true;  // as in parseLeader
    // A break's start point is gathered from 11/21/31, and a 12 then pairs it with the end point
    // it opens.
    Vec3 breakStart;
    // The 330 handle is held here until the next 302 text, which makes an attribute out of both.
    std::uint64_t pendingAttdef = 0;
    forOwnTags(p, m, [&](const Tag& t, int) {
        const std::string_view sv = trimView(t.str);
        // Brackets of the nested records.
        if (t.code == 300 && sv == "CONTEXT_DATA{") {
            in = In::Context;
            return;
        }
        // Any 301 "}" closes the context, whatever the state, and from then on the entity-level
        // tags are taken.
        if (t.code == 301 && sv == "}") {
            in = In::Entity;
            contextDone = true;
            return;
        }
        // A LEADER{ counts only inside the context; at most 5000 roots are kept, and a refused
        // root still changes the state so that its tags are skipped.
        if (t.code == 302 && sv == "LEADER{" && in == In::Context) {
            if (m.roots.size() < 5000) {
                m.roots.emplace_back();
                root = &m.roots.back();
            } else {
                root = nullptr;
            }
            in = In::Leader;
            return;
        }
        // 303 and 305 close a record without checking their text, so they act only in the state
        // they close.
        if (t.code == 303 && in == In::Leader) {
            in = In::Context;
            return;
        }
        // This bracket check needs the Leader state, so a 304 inside the context falls through to
        // the context switch, where it is the text.
        if (t.code == 304 && sv == "LEADER_LINE{" && in == In::Leader) {
            if (root && root->lines.size() < 5000) {
                root->lines.emplace_back();
                line = &root->lines.back();
            } else {
                line = nullptr;
            }
            in = In::Line;
            return;
        }
        if (t.code == 305 && in == In::Line) {
            in = In::Leader;
            return;
        }
        switch (in) {
            case In::Line:
                // A line refused by the cap still consumes its tags here, so none of them leak
                // into the root.
                if (!line) return;
                switch (t.code) {
                    case 10:
                        // Points follow the same pattern as parseLeader's vertices: a refused 10
                        // makes the next 20 and 30 drop as well.
                        keptPoint = p.roomForVertex(line->points.size());
                        if (keptPoint) line->points.push_back({t.asDouble(), 0, 0});
                        break;
                    case 20:
                        if (keptPoint && !line->points.empty()) line->points.back().y = t.asDouble();
                        break;
                    case 30:
                        if (keptPoint && !line->points.empty()) line->points.back().z = t.asDouble();
                        break;
                    case 11:
                    case 21:
                    case 31: coord(breakStart, t, 11); break;
                    // Each 12 pushes a break made of the current breakStart and an end whose x is
                    // set; the 22 that follows sets that end's y.
                    case 12: line->breaks.push_back({breakStart, {t.asDouble(), 0, 0}}); break;
                    case 22:
                        if (!line->breaks.empty()) line->breaks.back().second.y = t.asDouble();
                        break;
                    case 91: line->index = clampInt(t.asInt(), 0, 1 << 20); break;
                    case 170: line->pathType = clampInt(t.asInt(), 0, 2); break;
                    case 92: line->color = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
                    case 340: line->linetype = names.linetype(t.asHandle()); break;
                    case 171: line->lineWeight = clampInt(t.asInt(), -3, 211); break;
                    case 40: line->arrowSize = t.asDouble(); break;
                    case 341: line->arrowBlock = names.block(t.asHandle()); break;
                    case 93: line->overrides = static_cast<unsigned>(t.asInt() & 0xFF); break;
                    default: break;
                }
                return;
            case In::Leader:
                // A refused root swallows its own tags, as a refused line does above.
                if (!root) return;
                if (coord(root->connection, t, 10) || coord(root->doglegDir, t, 11)) return;
                switch (t.code) {
                    case 290: root->hasConnection = t.asInt() != 0; break;
                    case 291: root->hasDogleg = t.asInt() != 0; break;
                    case 90: root->index = clampInt(t.asInt(), 0, 1 << 20); break;
                    case 40: root->doglegLength = t.asDouble(); break;
                    case 271: root->attachDirection = clampInt(t.asInt(), 0, 1); break;
                    default: break;
                }
                return;
            case In::Context:
                // Context-level points, including the plane at 110..112, are taken before the
                // scalar codes.
                if (coord(m.contentBase, t, 10) || coord(m.textNormal, t, 11) ||
                    coord(m.textLocation, t, 12) || coord(m.textDirection, t, 13) ||
                    coord(m.blockNormal, t, 14) || coord(m.blockLocation, t, 15) ||
                    coord(m.blockScale, t, 16) || coord(m.planeOrigin, t, 110) || coord(m.planeX, t, 111) ||
                    coord(m.planeY, t, 112))
                    return;
                switch (t.code) {
                    case 40: m.contextScale = t.asDouble(); break;
                    case 41: m.textHeight = t.asDouble(); break;
                    case 140: m.arrowSize = t.asDouble(); break;
                    case 145: m.landingGap = t.asDouble(); break;
                    case 174: m.textLeftAttach = clampInt(t.asInt(), 0, 9); break;
                    case 175: m.textRightAttach = clampInt(t.asInt(), 0, 9); break;
                    case 176: m.textAlign = clampInt(t.asInt(), 0, 2); break;
                    case 290: m.hasText = t.asInt() != 0; break;
                    case 304: m.text = p.text(t); break;
                    case 340: m.textStyle = names.style(t.asHandle()); break;
                    case 42: m.textRotation = t.asDouble(); break;
                    case 43: m.textWidth = t.asDouble(); break;
                    case 44: m.textDefinedHeight = t.asDouble(); break;
                    case 45: m.lineSpacingFactor = t.asDouble(); break;
                    case 170: m.lineSpacingStyle = clampInt(t.asInt(), 1, 2); break;
                    case 90: m.textColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
                    case 171: m.textAttachment = clampInt(t.asInt(), 1, 9); break;
                    case 172: m.textFlow = clampInt(t.asInt(), 1, 6); break;
                    case 291: m.textBackground = t.asInt() != 0; break;
                    case 296: m.hasBlock = t.asInt() != 0; break;
                    case 341: m.blockName = names.block(t.asHandle()); break;
                    case 46: m.blockRotation = t.asDouble(); break;
                    case 93: m.blockColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
                    case 272: m.textBottomAttach = clampInt(t.asInt(), 0, 10); break;
                    case 273: m.textTopAttach = clampInt(t.asInt(), 0, 10); break;
                    default: break;
                }
                return;
            case In::Entity:
                // Entity tags that come before CONTEXT_DATA are dropped; only those after it
                // closes are read.
                if (!contextDone) return;
                switch (t.code) {
                    case 340: m.styleHandle = t.asHandle(); break;
                    case 90: m.overrideFlags = static_cast<unsigned>(t.asInt()); break;
                    case 170: m.pathType = clampInt(t.asInt(), 0, 2); break;
                    case 91: m.lineColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
                    case 341: m.lineLinetype = names.linetype(t.asHandle()); break;
                    case 171: m.lineWeight = clampInt(t.asInt(), -3, 211); break;
                    case 290: m.landing = t.asInt() != 0; break;
                    case 291: m.dogleg = t.asInt() != 0; break;
                    case 41: m.doglegLength = t.asDouble(); break;
                    case 342: m.arrowBlock = names.block(t.asHandle()); break;
                    case 42: m.arrowSizeOwn = t.asDouble(); break;
                    case 172: m.contentType = clampInt(t.asInt(), 0, 3); break;
                    case 343:
                        // The entity's text style is only a fallback: a style named by the
                        // context's 340 is kept.
                        if (m.textStyle.empty()) m.textStyle = names.style(t.asHandle());
                        break;
                    case 92:
                        // The entity's text colour stands when the context has none.
                        if (!m.hasText)
                            m.textColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt()));
                        break;
                    case 292: m.textFrame = t.asInt() != 0; break;
                    case 344:
                        // The block name works the same way: the one from the context's 341 is
                        // kept.
                        if (m.blockName.empty()) m.blockName = names.block(t.asHandle());
                        break;
                    case 293: m.annotative = t.asInt() != 0; break;
                    case 330: pendingAttdef = t.asHandle(); break;
                    case 302:
                        // Each 302 text makes an attribute with the most recent 330 handle; the
                        // 177 and 44 that follow set the index and width of the newest one. At
                        // most 1000 are kept.
                        if (m.attributes.size() < 1000)
                            m.attributes.push_back({pendingAttdef, p.text(t), 0, 0});
                        break;
                    case 177:
                        if (!m.attributes.empty())
                            m.attributes.back().index = clampInt(t.asInt(), 0, 1 << 16);
                        break;
                    case 44:
                        if (!m.attributes.empty()) m.attributes.back().width = t.asDouble();
                        break;
                    case 45: m.scale = t.asDouble(); break;
                    case 271: m.attachDirection = clampInt(t.asInt(), 0, 1); break;
                    default: break;
                }
                return;
        }
    });
    return e;
}

// Reads a table. Tags of the block-reference subclass set placement; after that, a 171 opens each
// cell and later codes go to that cell until the next 171. Before the first 171, tags go to the
// table itself. A cell's text is put together only when the cell ends.
EntityPtr parseTable(EntityParser& p, EntityType) {
    auto e = std::make_unique<Table>();
    Table& tb = *e;
    TableCell* cell = nullptr;
    bool inValue = false;
    // Long texts come in 250-character chunks (code 2) before the last piece
    // (code 1), in the cell or, since 2007, in its value record.
    std::string cellChunks, cellText, valueChunks, valueText, display;
    // Picks one text for the current cell and clears the buffers for the next. The display string
    // (302) wins, then the value record's chunks plus last piece, then the cell's own. For
    // example, chunks "ab" and last piece "c" give "abc". An empty result leaves the cell's text
    // as it was.
    auto finishCell = [&] {
        if (!cell) return;
        std::string text = !display.empty()                             ? display
                           : !valueText.empty() || !valueChunks.empty() ? valueChunks + valueText
                                                                        : cellChunks + cellText;
        if (!text.empty()) cell->text = std::move(text);
        cellChunks.clear();
        cellText.clear();
        valueChunks.clear();
        valueText.clear();
        display.clear();
    };
    const HandleNames& names = p.handleNames();
    forOwnTags(p, tb, [&](const Tag& t, int sub) {
        // The second subclass, the block reference, holds insertion, block, scale and rotation.
        if (sub == 2) {  // AcDbBlockReference
            if (coord(tb.insertion, t, 10)) return;
            switch (t.code) {
                case 2: tb.blockName = p.name(t); break;
                case 41: tb.scale.x = t.asDouble(); break;
                case 42: tb.scale.y = t.asDouble(); break;
                case 43: tb.scale.z = t.asDouble(); break;
                case 50: tb.rotation = angle(t); break;
                default: break;
            }
            return;
        }
        // A cell's value: 301 CELL_VALUE up to 304 ACVALUE_END.
        if (t.code == 301 && trimView(t.str) == "CELL_VALUE") {
            inValue = true;
            return;
        }
        // Inside a value record, every tag up to 304 is consumed here, so the value's codes 1 and
        // 2 never reach the cell's own switch.
        if (inValue) {
            if (t.code == 304) {
                inValue = false;
            } else if (cell && t.code == 1) {
                valueText = p.text(t);
            } else if (cell && t.code == 2) {
                valueChunks += p.text(t);
            } else if (cell && t.code == 302) {
                display = p.text(t);
            }
            return;
        }
        // 171 both ends the previous cell and starts the next; the cap is limits::kMaxVertices
        // cells.
        if (t.code == 171) {
            finishCell();
            if (tb.cells.size() < limits::kMaxVertices) {
                tb.cells.emplace_back();
                cell = &tb.cells.back();
                cell->type = clampInt(t.asInt(), 1, 2);
            } else {
                cell = nullptr;
            }
            return;
        }
        // With no current cell, these codes are the table's own: style handle, row heights and
        // column widths (100000 each at most), flow, margin and suppression flags.
        if (!cell) {
            if (coord(tb.horizontalDir, t, 11)) return;
            switch (t.code) {
                case 342: tb.tableStyle = t.asHandle(); break;
                case 141:
                    if (tb.rowHeights.size() < 100000) tb.rowHeights.push_back(t.asDouble());
                    break;
                case 142:
                    if (tb.columnWidths.size() < 100000) tb.columnWidths.push_back(t.asDouble());
                    break;
                case 70: tb.flowDirection = clampInt(t.asInt(), 0, 1); break;
                case 40: tb.cellMargin = t.asDouble(); break;
                case 280: tb.titleSuppressed = t.asInt() != 0; break;
                case 281: tb.headerSuppressed = t.asInt() != 0; break;
                default: break;
            }
            return;
        }
        TableCell& c = *cell;
        // Edge color and weight codes mark the edge as overridden; codes are paired by edge:
        // 69/279/289 set edge 0, 65/275/285 edge 1, 66/276/286 edge 2, and 68/278/288 edge 3.
        auto edgeColor = [&](int i) {
            c.edges[i].color = {clampInt(t.asInt(), 0, 256), -1};
            c.edges[i].overridden = true;
        };
        auto edgeWeight = [&](int i) {
            c.edges[i].lineWeight = clampInt(t.asInt(), -3, 211);
            c.edges[i].overridden = true;
        };
        switch (t.code) {
            case 172: c.flags = clampInt(t.asInt(), 0, 0xFFFF); break;
            case 173: c.merged = t.asInt() != 0; break;
            case 175: c.spanColumns = clampInt(t.asInt(), 1, 100000); break;
            case 176: c.spanRows = clampInt(t.asInt(), 1, 100000); break;
            case 145: c.rotation = t.asDouble(); break;
            case 1: cellText = p.text(t); break;
            case 2: cellChunks += p.text(t); break;
            case 7: c.textStyle = p.name(t); break;
            case 140: c.textHeight = t.asDouble(); break;
            case 170: c.alignment = clampInt(t.asInt(), 0, 9); break;
            case 64: c.contentColor = {clampInt(t.asInt(), 0, 256), -1}; break;
            case 63:
                c.background = {clampInt(t.asInt(), 0, 256), -1};
                c.hasBackground = true;
                break;
            // A background stays on only if a 63 color came first and this flag is 0. For example,
            // 63 followed by 283 = 1 turns it off.
            case 283: c.hasBackground = t.asInt() == 0 && c.hasBackground; break;
            case 69: edgeColor(0); break;
            case 65: edgeColor(1); break;
            case 66: edgeColor(2); break;
            case 68: edgeColor(3); break;
            case 279: edgeWeight(0); break;
            case 275: edgeWeight(1); break;
            case 276: edgeWeight(2); break;
            case 278: edgeWeight(3); break;
            case 289: c.edges[0].visible = t.asInt() != 0; break;
            case 285: c.edges[1].visible = t.asInt() != 0; break;
            case 286: c.edges[2].visible = t.asInt() != 0; break;
            case 288: c.edges[3].visible = t.asInt() != 0; break;
            case 340: c.blockName = names.block(t.asHandle()); break;
            case 144: c.blockScale = t.asDouble(); break;
            default: break;
        }
    });
    // The last cell has no 171 after it, so its text is only set by this final call.
    finishCell();
    return e;
}

EntityPtr parseShape(EntityParser& p, EntityType) {
    auto e = std::make_unique<Shape>();
    forOwnTags(p, *e, [&](const Tag& t, int) {
        if (coord(e->insertion, t, 10)) return;
        switch (t.code) {
            case 2: e->name = p.name(t); break;
            case 40: e->size = t.asDouble(); break;
            case 41: e->widthFactor = t.asDouble(); break;
            case 50: e->rotation = angle(t); break;
            case 51: e->oblique = angle(t); break;
            default: break;
        }
    });
    return e;
}

// Builds a dimension style from its record. Variables holding handles (340..347) go out through
// byHandle unnamed instead of into the style, so the caller can name them later.
DimStyle readDimStyle(EntityParser& p, const std::vector<Tag>& tags, std::vector<DimVar>& byHandle) {
    DimStyle s;
    bool flagsSeen = false;
    for (const Tag& t : tags) {
        // XDATA ends the record's own tags.
        if (t.code >= 1000) break;
        switch (t.code) {
            case 2: s.name = p.name(t); continue;
            case 105: s.handle = t.asHandle(); continue;
            // Subclass markers, group brackets, the owner and the persistent reactors are not
            // variables.
            case 100:
            case 102:
            case 330:
            case 360: continue;
            case 70:
                // The record's flags come first; a later 70 is DIMTFILLCLR.
                if (!flagsSeen) {
                    flagsSeen = true;
                    continue;
                }
                break;
            default: break;
        }
        DimVar v;
        v.code = t.code;
        if (t.code >= 340 && t.code <= 347) {
            v.handle = t.asHandle();
            byHandle.push_back(v);
            continue;
        }
        // Codes 3..7 are text-valued variables, and every other code is stored as a number.
        if (t.code >= 3 && t.code <= 7)
            v.text = p.text(t);
        else
            v.number = t.asDouble();
        s.set(v);
    }
    return s;
}

// Builds a multiline style. Each 49 opens an element with its offset; 62, 420 and 6 after it apply
// to that newest element.
MLineStyle readMLineStyle(EntityParser& p, const std::vector<Tag>& tags) {
    MLineStyle s;
    for (const Tag& t : tags) {
        if (t.code >= 1000) break;
        switch (t.code) {
            case 5: s.handle = t.asHandle(); break;
            case 2: s.name = p.name(t); break;
            case 70: s.flags = clampInt(t.asInt(), 0, 0xFFFF); break;
            // A color that comes before any element is the style's fill color.
            case 62:
                if (s.elements.empty())
                    s.fillColor.aci = clampInt(t.asInt(), 0, 256);
                else
                    s.elements.back().color.aci = clampInt(t.asInt(), 0, 256);
                break;
            // Only the low 24 bits of a true color are kept.
            case 420:
                if (s.elements.empty())
                    s.fillColor.rgb = static_cast<std::int32_t>(t.asInt() & 0xFFFFFF);
                else
                    s.elements.back().color.rgb = static_cast<std::int32_t>(t.asInt() & 0xFFFFFF);
                break;
            case 51: s.startAngle = angle(t); break;
            case 52: s.endAngle = angle(t); break;
            // Elements are capped at 1000; past the cap, a 49 opens nothing and later colors go to
            // the last kept element.
            case 49:
                if (s.elements.size() < 1000) {
                    s.elements.emplace_back();
                    s.elements.back().offset = t.asDouble();
                }
                break;
            case 6:
                if (!s.elements.empty()) s.elements.back().linetype = p.name(t);
                break;
            default: break;
        }
    }
    return s;
}

// Maps each own code of a multileader style to one field; handles become names, and an unknown
// handle gives an empty string.
MLeaderStyle readMLeaderStyle(EntityParser& p, const std::vector<Tag>& tags) {
    MLeaderStyle s;
    const HandleNames& names = p.handleNames();
    for (const Tag& t : tags) {
        // Stops at the first XDATA code, like the other style readers.
        if (t.code >= 1000) break;
        switch (t.code) {
            case 5: s.handle = t.asHandle(); break;
            case 170: s.contentType = clampInt(t.asInt(), 0, 3); break;
            case 173: s.pathType = clampInt(t.asInt(), 0, 2); break;
            case 91: s.lineColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
            case 340: s.lineLinetype = names.linetype(t.asHandle()); break;
            case 92: s.lineWeight = clampInt(t.asInt(), -3, 211); break;
            case 290: s.landing = t.asInt() != 0; break;
            case 42: s.landingGap = t.asDouble(); break;
            case 291: s.dogleg = t.asInt() != 0; break;
            case 43: s.doglegLength = t.asDouble(); break;
            case 341: s.arrowBlock = names.block(t.asHandle()); break;
            case 44: s.arrowSize = t.asDouble(); break;
            case 342: s.textStyle = names.style(t.asHandle()); break;
            case 174: s.textLeftAttach = clampInt(t.asInt(), 0, 9); break;
            case 178: s.textRightAttach = clampInt(t.asInt(), 0, 9); break;
            case 175: s.textAngleType = clampInt(t.asInt(), 0, 3); break;
            case 93: s.textColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
            case 45: s.textHeight = t.asDouble(); break;
            case 292: s.textFrame = t.asInt() != 0; break;
            case 343: s.blockName = names.block(t.asHandle()); break;
            case 94: s.blockColor = ColorValue::fromRaw(static_cast<std::int32_t>(t.asInt())); break;
            case 47: s.blockScaleX = t.asDouble(); break;
            case 49: s.blockScaleY = t.asDouble(); break;
            case 141: s.blockRotation = t.asDouble(); break;
            case 177: s.blockConnection = clampInt(t.asInt(), 0, 1); break;
            case 142: s.scale = t.asDouble(); break;
            case 296: s.annotative = t.asInt() != 0; break;
            default: break;
        }
    }
    return s;
}

namespace {

using annotation::AnnotationContext;

// The kind of representation an object context class holds, by its DXF name.
bool contextKind(std::string_view type, AnnotationContext::Kind& kind) {
    using Kind = AnnotationContext::Kind;
    // Recognizes names of the form ACDB_<what>CONTEXTDATA_CLASS, case-insensitively, with an
    // optional OBJECT after <what>. For example, ACDB_MTEXTOBJECTCONTEXTDATA_CLASS gives
    // MTEXTOBJECT, then MTEXT, then MText.
    const std::string t = upperAscii(type);
    constexpr std::string_view kTail = "CONTEXTDATA_CLASS";
    // A name without this prefix and suffix returns false and leaves kind unset.
    if (!t.starts_with("ACDB_") || !t.ends_with(kTail)) return false;
    // 5 is the length of "ACDB_"; the part between prefix and suffix is left.
    std::string_view what = std::string_view(t).substr(5, t.size() - 5 - kTail.size());
    // Any recognized name not in the lists below is still a context, of kind Other.
    if (what.ends_with("OBJECT")) what.remove_suffix(6);
    if (what == "TEXT")
        kind = Kind::Text;
    else if (what == "MTEXT")
        kind = Kind::MText;
    else if (what == "BLKREF")
        kind = Kind::BlockReference;
    else if (what == "ALDIM" || what == "ANGDIM" || what == "DMDIM" || what == "ORDDIM" || what == "RADIM" ||
             what == "RADIMLG")
        kind = Kind::Dimension;
    else if (what == "LEADER")
        kind = Kind::Leader;
    else
        kind = Kind::Other;
    return true;
}

// Owner (330 outside the 102 groups) and handle of an object.
struct ObjectIds {
    std::uint64_t handle = 0, owner = 0;
};
// Reads only the common part before the first 100 marker. A 102 tag starting with "{" opens a
// group and any other 102 closes it, so 330 tags in a group are skipped and the first 330 outside
// one is the owner.
ObjectIds objectIds(const std::vector<Tag>& tags) {
    ObjectIds ids;
    bool inGroup = false;
    for (const Tag& t : tags) {
        if (t.code == 100) break;
        if (t.code == 102) inGroup = trimView(t.str).starts_with("{");
        if (t.code == 5) ids.handle = t.asHandle();
        // !ids.owner keeps the first owner; a zero owner handle would let a later one replace it.
        if (t.code == 330 && !inGroup && !ids.owner) ids.owner = t.asHandle();
    }
    return ids;
}

// Reads one annotation context; several codes change meaning by kind, and subclass counts the 100
// markers.
AnnotationContext readContext(EntityParser& p, const std::vector<Tag>& tags, AnnotationContext::Kind kind) {
    using Kind = AnnotationContext::Kind;
    AnnotationContext c;
    c.kind = kind;
    c.owner = objectIds(tags).owner;
    int subclass = 0;  // 100 markers seen: the first holds the class version in 70
    for (const Tag& t : tags) {
        if (t.code >= 1000) break;
        switch (t.code) {
            case 100: ++subclass; break;
            // The default flag is read only in the first subclass.
            case 290:
                if (subclass == 1) c.isDefault = t.asInt() != 0;
                break;
            case 340: c.scale = t.asHandle(); break;
            // Alignment is read from the second subclass on and never for leaders, clamped to
            // -1..100.
            case 70:
                if (subclass >= 2 && kind != Kind::Leader)
                    c.alignment = static_cast<int>(std::clamp<long long>(t.asInt(), -1, 100));
                break;
            case 50: c.rotation = angle(t); break;
            // A leader context collects a list of points, each opened by a 10; any other kind has
            // one insertion point.
            case 10:
                if (kind == Kind::Leader) c.points.emplace_back();
                (kind == Kind::Leader ? c.points.back() : c.insertion).x = t.asDouble();
                break;
            case 20:
                if (kind == Kind::Leader && !c.points.empty())
                    c.points.back().y = t.asDouble();
                else
                    c.insertion.y = t.asDouble();
                break;
            case 30:
                if (kind == Kind::Leader && !c.points.empty())
                    c.points.back().z = t.asDouble();
                else
                    c.insertion.z = t.asDouble();
                break;
            // An MText context reads 11/21/31 as its direction; the other kinds read them as an
            // alignment point.
            case 11: (kind == Kind::MText ? c.direction : c.alignPoint).x = t.asDouble(); break;
            case 21: (kind == Kind::MText ? c.direction : c.alignPoint).y = t.asDouble(); break;
            case 31: (kind == Kind::MText ? c.direction : c.alignPoint).z = t.asDouble(); break;
            // Width is kept only for MText, and a block name only for dimensions.
            case 40:
                if (kind == Kind::MText) c.width = t.asDouble();
                break;
            case 42: c.scaleFactors.x = t.asDouble(); break;
            case 52: c.scaleFactors.y = t.asDouble(); break;
            case 62: c.scaleFactors.z = t.asDouble(); break;
            case 2:
                if (kind == Kind::Dimension) c.blockName = p.name(t);
                break;
            default: break;
        }
        // Stops reading once the point list passes limits::kMaxVertices, dropping every tag after
        // that.
        if (c.points.size() > limits::kMaxVertices) break;
    }
    return c;
}

}  // namespace

// Reads the dictionaries, dictionary variables, scales and annotation contexts that annotation
// scaling needs into out, keyed by handle. Returns false when the type is none of these, leaving
// out as it was.
bool readAnnotationObject(EntityParser& p, std::string_view type, const std::vector<Tag>& tags,
                          annotation::AnnotationObjects& out) {
    const std::string t = upperAscii(type);
    if (t == "DICTIONARY") {
        const ObjectIds ids = objectIds(tags);
        // A repeated handle reuses the same dictionary: its owner is replaced and its entries are
        // appended to.
        auto& dict = out.dictionaries[ids.handle];
        dict.owner = ids.owner;
        std::string name;
        // Each entry pairs a 3 name with the next 350 or 360 handle; a handle with no name before
        // it is dropped, and the name is cleared once used.
        for (const Tag& tag : tags) {
            if (tag.code == 3)
                name = p.name(tag);
            else if ((tag.code == 350 || tag.code == 360) && !name.empty())
                dict.entries.emplace_back(std::move(name), tag.asHandle()), name.clear();
        }
        return true;
    }
    if (t == "DICTIONARYVAR") {
        const ObjectIds ids = objectIds(tags);
        // If a variable has several 1 tags, the last one wins.
        for (const Tag& tag : tags)
            if (tag.code == 1) out.variables[ids.handle] = p.name(tag);
        return true;
    }
    // Paper units come from 140 and drawing units from 141; a later scale with the same handle
    // replaces the earlier one.
    if (t == "SCALE") {
        annotation::AnnotationScale s;
        for (const Tag& tag : tags) {
            if (tag.code == 300) s.name = p.name(tag);
            if (tag.code == 140) s.paperUnits = tag.asDouble();
            if (tag.code == 141) s.drawingUnits = tag.asDouble();
        }
        out.scales[objectIds(tags).handle] = std::move(s);
        return true;
    }
    AnnotationContext::Kind kind;
    // Context classes are matched by their DXF name, so any other type leaves out untouched.
    if (!contextKind(type, kind)) return false;
    out.contexts.push_back(readContext(p, tags, kind));
    return true;
}

}  // namespace cad::dxf
