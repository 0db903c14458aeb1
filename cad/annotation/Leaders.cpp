/*
 * Builds leaders and multileaders as plain parts in the world XY plane. Vertices are projected
 * flat, an arrowhead is added at the first vertex, and the drawn path then starts at the distance
 * the arrowhead reports. buildLeader takes its sizes from a dimension style scaled by that style's
 * scale. buildMultiLeader reads per-line overrides from a bit mask and uses the multileader style
 * when the entity's own values are missing. It also adds the dogleg, MTEXT with an optional frame,
 * and a block insert whose attributes are built from the block's definitions. Both finish with
 * placeInPlane on the +Z normal and return the parts list.
 */
#include "cad/annotation/Leaders.h"

#include <cmath>

#include "cad/annotation/Arrowheads.h"
#include "cad/annotation/DimensionGeometry.h"

namespace cad::annotation {

namespace {

P2 flat(const Vec3& p) {
    // The z coordinate is dropped; every point is used in the XY plane.
    return {p.x, p.y};
}

// The leader's path from the arrow's tip; the line starts `stop` past it.
void path(Parts& parts, std::vector<P2> pts, bool spline, double stop, const Look& look) {
    if (pts.size() < 2) return;
    // The vector is a copy, so moving its first point does not touch the caller's points. The
    // shift is capped at the first segment's length so the start never passes the second vertex.
    if (stop > 0) pts[0] = pts[0] + unit(pts[1] - pts[0]) * std::min(stop, length(pts[1] - pts[0]));
    // A spline needs three or more points; a two-point leader stays a straight polyline even when
    // a spline is asked for.
    if (spline && pts.size() > 2)
        parts.spline(pts, look);
    else
        parts.polyline(pts, false, look);
}

}  // namespace

EntityList buildLeader(const Leader& l, const DimStyle& s) {
    Parts parts;
    std::vector<P2> pts;
    for (const Vec3& v : l.vertices) pts.push_back(flat(v));
    if (pts.size() < 2) return {};
    // A non-positive scale counts as 1. For example, arrowSize 0.18 at scale 10 gives an arrow of
    // 1.8.
    const double k = s.scale > 0 ? s.scale : 1;
    const Look look = Look::of({s.dimLineColor, -1}, s.dimLineWeight, s.linetype);
    double stop = 0;
    if (l.arrowHead) {
        const double size = std::fabs(s.arrowSize) * k;
        // Too short a first segment has no room for the arrow.
        if (length(pts[1] - pts[0]) >= size)
            stop = addArrowhead(parts, s.ldrBlk, pts[0], pts[0] - pts[1], size, look);
    }
    path(parts, pts, l.pathType == 1, stop, look);
    parts.placeInPlane({0, 0, 1});
    return std::move(parts.list);
}

EntityList buildMultiLeader(const MultiLeader& m, const Drawing* drawing) {
    Parts parts;
    const MLeaderStyle* style = drawing ? drawing->findMLeaderStyle(m.styleHandle) : nullptr;
    const double scale = m.contextScale > 0 ? m.contextScale : 1;
    // The arrow block is the entity's own when it has one, otherwise the style's; with neither, it
    // stays the entity's empty name.
    const std::string& arrowBlock = !m.arrowBlock.empty() ? m.arrowBlock
                                    : style               ? style->arrowBlock
                                                          : m.arrowBlock;
    // A positive arrowSize on the entity wins; otherwise arrowSizeOwn is scaled by contextScale.
    const double arrowSize = m.arrowSize > 0 ? m.arrowSize : m.arrowSizeOwn * scale;
    const Look lineLook = Look::of(m.lineColor, m.lineWeight, m.lineLinetype);

    for (const MLeaderRoot& root : m.roots) {
        for (const MLeaderLine& line : root.lines) {
            if (line.points.empty()) continue;
            Look look = lineLook;
            // The override bits: 1 path type, 2 colour, 4 linetype, 8 weight, 16 arrow size, 32
            // arrow block. A line without them uses the multileader's values.
            if (line.overrides & 2) look.color = line.color.aci, look.rgb = line.color.rgb;
            if ((line.overrides & 4) && !line.linetype.empty()) look.linetype = line.linetype;
            if (line.overrides & 8) look.lineWeight = line.lineWeight;
            // Type 0 draws nothing for that line; type 2 is drawn as a spline.
            const int type = line.overrides & 1 ? line.pathType : m.pathType;
            if (type == 0) continue;  // invisible leader
            std::vector<P2> pts;
            for (const Vec3& p : line.points) pts.push_back(flat(p));
            // The root's connection point is appended so each line runs on to the landing. A lone
            // point without a connection is skipped next.
            if (root.hasConnection) pts.push_back(flat(root.connection));
            if (pts.size() < 2) continue;
            const double size = line.overrides & 16 ? line.arrowSize : arrowSize;
            const std::string& block = line.overrides & 32 ? line.arrowBlock : arrowBlock;
            double stop = 0;
            // An arrowhead is added only with a positive size and a first segment of nonzero
            // length.
            if (size > 0 && length(pts[1] - pts[0]) > 0)
                stop = addArrowhead(parts, block, pts[0], pts[0] - pts[1], size, look);
            path(parts, pts, type == 2, stop, look);
        }
        // The dogleg (landing) from the leaders' end towards the content.
        if (m.dogleg && m.landing && root.hasConnection && root.doglegLength > 0) {
            const P2 c = flat(root.connection);
            // The dogleg always uses the multileader's own line look, not a per-line override. A
            // zero dogleg direction falls back to +X.
            parts.line(c, c + unit(flat(root.doglegDir)) * root.doglegLength, lineLook);
        }
    }

    if (m.hasText && !m.text.empty()) {
        // The height is the entity's own, else the style's height times the context scale, else 0.
        // Parts::text makes nothing at height 0.
        const double h = m.textHeight > 0 ? m.textHeight : style ? style->textHeight * scale : 0;
        const P2 dir = unit(flat(m.textDirection));
        const double rot = std::atan2(dir.y, dir.x);
        const P2 at = flat(m.textLocation);
        parts.text(m.text, at, h, rot, m.textAttachment, m.textStyle, Look::of(m.textColor), m.textWidth);
        if (m.textFrame) {
            // The frame sits a landing gap around the text.
            const double w = m.textWidth > 0 ? m.textWidth : estimatedTextWidth(m.text, h);
            int lines = 1;
            // Each "\P" paragraph break adds a line: "A\PB\PC" counts 3.
            for (std::size_t i = m.text.find("\\P"); i != std::string::npos; i = m.text.find("\\P", i + 2))
                ++lines;
            // For example, height 2.5, 3 lines and spacing factor 1 give 2.5*(1+1.667*2) = 10.835.
            const double th = h * (1 + 1.667 * (lines - 1) * m.lineSpacingFactor);
            // Attachment 1..9 splits into column (left, centre, right) and row (top, middle,
            // bottom); 5 gives col 1, row 1.
            const int col = (m.textAttachment - 1) % 3, row = (m.textAttachment - 1) / 3;
            const P2 x = dir, y = perp(dir);
            // The anchor is moved back by half the width per column and up by half the height per
            // row, so attachment 9 gives at - x*w + y*th.
            const P2 topLeft = at - x * (w * col / 2.0) + y * (th * row / 2.0);
            const double g = m.landingGap;
            // The frame is the text box grown by the landing gap on every side, corners taken
            // clockwise from the top left.
            parts.polyline({topLeft - x * g + y * g, topLeft + x * (w + g) + y * g,
                            topLeft + x * (w + g) - y * (th + g), topLeft - x * g - y * (th + g)},
                           true, lineLook);
        }
    }
    if (m.hasBlock && !m.blockName.empty()) {
        const Look look = Look::of(m.blockColor);
        Insert& ins = parts.insert(m.blockName, flat(m.blockLocation), m.blockScale.x, m.blockScale.y,
                                   m.blockRotation, look);
        ins.insertion.z = m.blockLocation.z;
        // Attribute values fill the block's definitions, placed as the insert
        // places the block.
        const Block* blk = drawing ? drawing->findBlock(m.blockName) : nullptr;
        if (blk) {
            // The cosine and sine of the insert's rotation, used to place each attribute.
            const double c = std::cos(ins.rotation), s = std::sin(ins.rotation);
            for (const MLeaderAttribute& a : m.attributes) {
                for (const auto& e : blk->entities) {
                    const auto* def = e->as<AttDef>();
                    // Each attribute is matched by handle to an ATTDEF in the block; one with no
                    // match adds nothing.
                    if (!def || e->handle != a.attdef) continue;
                    Attrib at;
                    // Assigning through the Text base copies the definition's text properties; the
                    // type, tag, flags and value are then set for an ATTRIB.
                    static_cast<Text&>(at) = static_cast<const Text&>(*def);
                    at.type = EntityType::Attrib;
                    at.tag = def->tag;
                    at.attFlags = def->attFlags;
                    at.text = a.text;
                    // Moves a definition point as the insert moves the block: offset from the base
                    // point, scale, rotate, translate. For example, base (0,0), point (1,0), scale
                    // 2 and rotation 90 degrees give (0,2) plus the insertion point.
                    auto place = [&](const Vec3& p) {
                        const double x = (p.x - blk->basePoint.x) * ins.scale.x,
                                     y = (p.y - blk->basePoint.y) * ins.scale.y;
                        return Vec3{ins.insertion.x + x * c - y * s, ins.insertion.y + x * s + y * c,
                                    ins.insertion.z};
                    };
                    at.insertion = place(def->insertion);
                    at.alignPoint = place(def->alignPoint);
                    // A negative definition height becomes 0, and the absolute y scale keeps a
                    // mirrored insert's text height positive.
                    at.height = (def->height > 0 ? def->height : 0) * std::fabs(ins.scale.y);
                    at.rotation = def->rotation + ins.rotation;
                    ins.attributes.push_back(std::move(at));
                }
            }
        }
    }
    parts.placeInPlane({0, 0, 1});
    return std::move(parts.list);
}

}  // namespace cad::annotation
