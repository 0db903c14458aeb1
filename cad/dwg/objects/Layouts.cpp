// VIEWPORT entities, LAYOUT objects and the viewport table's records: what
// the sheets are, how they go on paper, and the views saved with the file.
#include <cmath>

#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

constexpr double kFullTurn = 6.283185307179586;

double angleOrZero(double a) {
    return std::isfinite(a) ? std::fmod(a, kFullTurn) : 0;
}

}  // namespace

void decodeViewport(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    const Ver ver = r.version();
    auto x = std::make_unique<Viewport>();
    x->centre = v3(r.BD3());
    x->width = r.BD();
    x->height = r.BD();
    // R13 and R14 keep the view in extended data, which is not read.
    if (ver >= Ver::R2000) {
        x->viewTarget = v3(r.BD3());
        x->viewDirection = v3(r.BD3());
        x->twist = angleOrZero(r.BD());
        x->viewHeight = r.BD();
        (void)r.BD();  // lens length
        (void)r.BD();  // front clip
        (void)r.BD();  // back clip
        (void)r.BD();  // snap angle
        x->viewCentre = v2(r.RD2());
        (void)r.RD2();                        // snap base
        (void)r.RD2();                        // snap spacing
        (void)r.RD2();                        // grid spacing
        (void)r.BS();                         // circle zoom
        if (ver >= Ver::R2007) (void)r.BS();  // major grid lines
        ViewportLinks& links = e.links.emplace<ViewportLinks>();
        links.frozenCount = static_cast<std::uint32_t>(r.BL());
        x->statusFlags = static_cast<int>(r.BL());
        x->hasView = true;
    }
    e.ent = std::move(x);
}

void readViewportLinks(ObjectRecord& o, RawEntity& e) {
    auto* links = std::get_if<ViewportLinks>(&e.links);
    if (!links) return;  // R13/R14: only the viewport entity header follows
    requireCount(links->frozenCount, 8, o.hdl.bitsLeft(), "frozen layer");
    links->frozenLayers.reserve(links->frozenCount);
    for (std::uint32_t i = 0; i < links->frozenCount; ++i) links->frozenLayers.push_back(o.readHandle());
    links->clipBoundary = o.readHandle();
}

void decodeLayout(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    BitReader& r = o.dat;
    const Ver ver = r.version();
    RawLayout raw;
    raw.handle = o.handle;
    Layout& l = raw.layout;
    PlotSettings& p = l.plot;
    l.handle = o.handle;
    p.pageSetup = r.TV();
    p.device = r.TV();
    p.flags = r.BS();
    p.marginLeft = r.BD();
    p.marginBottom = r.BD();
    p.marginRight = r.BD();
    p.marginTop = r.BD();
    p.paperWidth = r.BD();
    p.paperHeight = r.BD();
    p.paperName = r.TV();
    p.origin = v2(r.BD2());
    p.paperUnit = r.BS();
    p.rotation = r.BS() & 3;
    p.plotType = r.BS();
    p.windowMin = v2(r.BD2());
    p.windowMax = v2(r.BD2());
    if (ver <= Ver::R2000) (void)r.TV();  // plot view name; later a handle
    p.paperUnits = r.BD();
    p.drawingUnits = r.BD();
    p.styleSheet = r.TV();
    p.standardScaleType = r.BS();
    p.standardScale = r.BD();
    (void)r.BD2();  // paper image origin
    if (ver >= Ver::R2004) {
        (void)r.BS();  // shade plot mode
        (void)r.BS();  // resolution level
        (void)r.BS();  // custom dpi
    }
    l.name = r.TV();
    l.tabOrder = r.BS();
    (void)r.BS();   // layout flags
    (void)r.BD3();  // insertion base
    l.limMin = v2(r.RD2());
    l.limMax = v2(r.RD2());
    (void)r.BD3();  // UCS origin
    (void)r.BD3();  // UCS x axis
    (void)r.BD3();  // UCS y axis
    (void)r.BD();   // elevation
    (void)r.BS();   // orthographic UCS type
    l.extMin = v3(r.BD3());
    l.extMax = v3(r.BD3());
    readObjectHandles(o, c);
    if (ver >= Ver::R2004) (void)o.hdl.H();  // plot view
    if (ver >= Ver::R2007) (void)o.hdl.H();  // shade plot
    raw.blockHeader = o.readHandle();
    t.layouts.push_back(std::move(raw));
}

void decodeViewportRecord(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    BitReader& r = o.dat;
    const std::string name = readTableEntry(r).name;
    // Tiled model viewports are all called *ACTIVE; the current one comes first.
    if (t.activeView.valid || upperAscii(name) != "*ACTIVE") return;
    SavedView v;
    v.height = r.BD();
    const double width = r.BD();
    v.centre = v2(r.RD2());
    v.target = v3(r.BD3());
    v.direction = v3(r.BD3());
    v.twist = angleOrZero(r.BD());
    if (v.height > 0 && std::isfinite(v.height) && std::isfinite(width) && width > 0)
        v.aspect = width / v.height;
    v.valid =
        v.height > 0 && std::isfinite(v.height) && std::isfinite(v.centre.x) && std::isfinite(v.centre.y);
    t.activeView = v;
}

}  // namespace cad::dwg
