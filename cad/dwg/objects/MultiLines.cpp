// MLINE and its style, MLINESTYLE.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

// Reads the header, then each vertex with, for every line of the style, its list of segment
// parameters and its list of fill parameters.
void decodeMLine(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<MLine>();
    x->scale = r.BD();
    x->justification = r.RC();
    x->start = v3(r.BD3());
    x->extrusion = v3(r.BD3());
    x->flags = r.BS();
    const unsigned lines = r.RC();
    const auto verts = static_cast<std::uint16_t>(r.BS());
    // A vertex holds three points and two counts per line at the least.
    requireCount(verts, 18 + 4 * static_cast<std::uint64_t>(lines), r.bitsLeft(), "multiline vertex");
    x->vertices.reserve(verts);
    for (unsigned i = 0; i < verts; ++i) {
        MLineVertex v;
        v.position = v3(r.BD3());
        v.direction = v3(r.BD3());
        v.miter = v3(r.BD3());
        // Both lists are sized to the line count before the inner loop, so segments[k] and
        // fills[k] exist for every k it visits.
        v.segments.resize(lines);
        v.fills.resize(lines);
        for (unsigned k = 0; k < lines; ++k) {
            const auto ns = static_cast<std::uint16_t>(r.BS());
            requireCount(ns, 2, r.bitsLeft(), "multiline parameter");
            for (unsigned j = 0; j < ns; ++j) v.segments[k].push_back(r.BD());
            const auto nf = static_cast<std::uint16_t>(r.BS());
            requireCount(nf, 2, r.bitsLeft(), "multiline fill parameter");
            for (unsigned j = 0; j < nf; ++j) v.fills[k].push_back(r.BD());
        }
        x->vertices.push_back(std::move(v));
    }
    e.ent = std::move(x);
}

void readMLineLinks(ObjectRecord& o, RawEntity& e) {
    e.links = MLineLinks{o.readHandle()};
}

void decodeMLineStyle(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    RawMLineStyle raw;
    MLineStyle& s = raw.style;
    s.handle = o.handle;
    s.name = r.TV();
    (void)r.TV();  // description
    s.flags = r.BS();
    const CmColor fill = r.CMC();
    s.fillColor = ColorValue{fill.index, fill.hasRgb ? static_cast<std::int32_t>(fill.rgb) : -1};
    s.startAngle = r.BD();
    s.endAngle = r.BD();
    // The element count is a single byte, so a style holds at most 255 elements.
    const unsigned n = r.RC();
    // From R2018 the element linetypes are handles read after the common handles; before that,
    // each element carries a short index inside its data.
    const bool handles = r.version() >= Ver::R2018;
    for (unsigned i = 0; i < n; ++i) {
        MLineStyleElement el;
        el.offset = r.BD();
        const CmColor col = r.CMC();
        el.color = ColorValue{col.index, col.hasRgb ? static_cast<std::int32_t>(col.rgb) : -1};
        if (!handles) {
            // An index into the linetype table; the two special ones are
            // what real files use.
            const int lt = static_cast<std::int16_t>(r.BS());
            // For example 32766 gives BYBLOCK, 0 gives CONTINUOUS, and any other value, such as 5,
            // gives BYLAYER.
            el.linetype = lt == 32766 ? "BYBLOCK" : lt == 0 ? "CONTINUOUS" : "BYLAYER";
        }
        s.elements.push_back(std::move(el));
    }
    readObjectHandles(o, c);
    // elementLinetypes is filled only for R2018 and later, with one handle per element in element
    // order.
    if (handles)
        for (unsigned i = 0; i < n; ++i) raw.elementLinetypes.push_back(o.readHandle());
    t.mlineStyles.push_back(std::move(raw));
}

}  // namespace cad::dwg
