// MULTILEADER and its style, MLEADERSTYLE. Their handles are interleaved
// with their data, so the decoders read both streams as they go.
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

// Copies the colour index and, only when the colour carries RGB, its rgb value; otherwise the RGB
// part is -1.
ColorValue colorOf(const CmColor& c) {
    return ColorValue{c.index, c.hasRgb ? static_cast<std::int32_t>(c.rgb) : -1};
}

// Appends pairs of 3D points, start then end. Each pair is six doubles of at least two bits,
// matching the 12 passed to requireCount.
void readBreaks(BitReader& r, std::vector<std::pair<Vec3, Vec3>>& out) {
    const auto n = static_cast<std::uint32_t>(r.BL());
    requireCount(n, 12, r.bitsLeft(), "leader break");
    for (std::uint32_t i = 0; i < n; ++i) {
        // The first point is read into a before emplace_back, because the two arguments of one
        // call may be evaluated in either order and the pair could come out swapped.
        const Vec3 a = v3(r.BD3());
        out.emplace_back(a, v3(r.BD3()));
    }
}

MLeaderLine readLine(ObjectRecord& o, MultiLeaderLinks& links) {
    BitReader& r = o.dat;
    MLeaderLine line;
    const auto n = static_cast<std::uint32_t>(r.BL());
    requireCount(n, 6, r.bitsLeft(), "leader line point");
    line.points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) line.points.push_back(v3(r.BD3()));
    // A value above zero means a segment index and a break list follow; zero means neither is
    // present.
    if (r.BL() > 0) {
        (void)r.BL();  // segment index
        readBreaks(r, line.breaks);
    }
    line.index = r.BL();
    std::uint64_t ltype = 0, arrow = 0;
    if (r.version() >= Ver::R2010) {
        line.pathType = r.BS();
        line.color = colorOf(r.CMC());
        ltype = o.readHandle();
        line.lineWeight = r.BL();
        line.arrowSize = r.BD();
        arrow = o.readHandle();
        line.overrides = static_cast<unsigned>(r.BL());
    }
    // Both handles are pushed for every line, as 0 before R2010, so lineLinetypes and lineArrows
    // stay index-parallel with the lines in read order, counted across all roots together.
    links.lineLinetypes.push_back(ltype);
    links.lineArrows.push_back(arrow);
    return line;
}

// Reads one root: connection and dogleg, its breaks, then its lines, each read through readLine so
// links grows in step with them.
MLeaderRoot readRoot(ObjectRecord& o, MultiLeaderLinks& links) {
    BitReader& r = o.dat;
    MLeaderRoot root;
    root.hasConnection = r.B();
    root.hasDogleg = r.B();
    root.connection = v3(r.BD3());
    root.doglegDir = v3(r.BD3());
    readBreaks(r, root.breaks);
    root.index = r.BL();
    root.doglegLength = r.BD();
    const auto n = static_cast<std::uint32_t>(r.BL());
    requireCount(n, 8, r.bitsLeft(), "leader line");
    for (std::uint32_t i = 0; i < n; ++i) root.lines.push_back(readLine(o, links));
    if (r.version() >= Ver::R2010) root.attachDirection = r.BS();
    return root;
}

void readContext(ObjectRecord& o, MultiLeader& m, MultiLeaderLinks& links) {
    BitReader& r = o.dat;
    auto roots = static_cast<std::uint32_t>(r.BL());
    if (roots == 0) {
        // A count of zero is followed by seven flags; the sixth says two.
        bool two = false;
        for (int i = 0; i < 7; ++i) {
            const bool b = r.B();
            if (i == 5) two = b;
        }
        roots = two ? 2 : 1;
    }
    // The check runs after the zero case has been replaced, so it applies to the substituted one
    // or two roots as well.
    requireCount(roots, 16, r.bitsLeft(), "leader");
    for (std::uint32_t i = 0; i < roots; ++i) m.roots.push_back(readRoot(o, links));
    m.contextScale = r.BD();
    m.contentBase = v3(r.BD3());
    m.textHeight = r.BD();
    m.arrowSize = r.BD();
    m.landingGap = r.BD();
    m.textLeftAttach = r.BS();
    m.textRightAttach = r.BS();
    m.textAlign = r.BS();
    (void)r.BS();  // block attachment
    // Text and block content exclude each other here: the block flag is read only when hasText is
    // false, so with text present m.hasBlock is not assigned.
    m.hasText = r.B();
    if (m.hasText) {
        m.text = r.TV();
        m.textNormal = v3(r.BD3());
        // The text style handle sits between the normal and the location, so it must be taken at
        // exactly this point to keep the data and handle streams aligned.
        links.contextTextStyle = o.readHandle();
        m.textLocation = v3(r.BD3());
        m.textDirection = v3(r.BD3());
        m.textRotation = r.BD();
        m.textWidth = r.BD();
        m.textDefinedHeight = r.BD();
        m.lineSpacingFactor = r.BD();
        m.lineSpacingStyle = r.BS();
        m.textColor = colorOf(r.CMC());
        m.textAttachment = r.BS();
        m.textFlow = r.BS();
        (void)r.CMC();  // background colour
        (void)r.BD();   // background scale
        (void)r.BL();   // background transparency
        m.textBackground = r.B();
        (void)r.B();   // background mask
        (void)r.BS();  // column type
        (void)r.B();   // automatic height
        (void)r.BD();  // column width
        (void)r.BD();  // column gutter
        (void)r.B();   // columns reversed
        const auto cols = static_cast<std::uint32_t>(r.BL());
        requireCount(cols, 2, r.bitsLeft(), "column size");
        for (std::uint32_t i = 0; i < cols; ++i) (void)r.BD();
        (void)r.B();  // word break
        (void)r.B();
    } else if ((m.hasBlock = r.B())) {
        links.contextBlock = o.readHandle();
        m.blockNormal = v3(r.BD3());
        m.blockLocation = v3(r.BD3());
        m.blockScale = v3(r.BD3());
        m.blockRotation = r.BD();
        m.blockColor = colorOf(r.CMC());
        for (int i = 0; i < 16; ++i) (void)r.BD();  // the same placement as a matrix
    }
    m.planeOrigin = v3(r.BD3());
    m.planeX = v3(r.BD3());
    m.planeY = v3(r.BD3());
    (void)r.B();  // normal reversed
    // R2010 adds top and bottom text attachment; in older files these fields keep the values
    // MultiLeader gives them.
    if (r.version() >= Ver::R2010) {
        m.textTopAttach = r.BS();
        m.textBottomAttach = r.BS();
    }
}

}  // namespace

// Reads the annotation context first, then the entity's own properties with their handles
// interleaved; the reads must keep this order, since each o.readHandle takes the next handle in
// the stream.
void decodeMultiLeader(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    const Ver ver = r.version();
    auto m = std::make_unique<MultiLeader>();
    MultiLeaderLinks links;
    if (ver >= Ver::R2010) (void)r.BS();  // class version
    readContext(o, *m, links);
    links.style = o.readHandle();
    m->overrideFlags = static_cast<unsigned>(r.BL());
    m->pathType = r.BS();
    m->lineColor = colorOf(r.CMC());
    links.lineLinetype = o.readHandle();
    m->lineWeight = r.BL();
    m->landing = r.B();
    m->dogleg = r.B();
    m->doglegLength = r.BD();
    links.arrow = o.readHandle();
    m->arrowSizeOwn = r.BD();
    m->contentType = r.BS();
    links.textStyle = o.readHandle();
    (void)r.BS();  // text left attachment
    (void)r.BS();  // text right attachment
    (void)r.BS();  // text angle type
    (void)r.BS();  // text alignment
    // The entity-level text colour is always read but is stored only when the context had no text,
    // so a colour taken from the context's text takes precedence.
    const ColorValue textColor = colorOf(r.CMC());
    if (!m->hasText) m->textColor = textColor;
    m->textFrame = r.B();
    links.block = o.readHandle();
    const ColorValue blockColor = colorOf(r.CMC());
    // Likewise the block colour is kept only when the context had no block of its own.
    if (!m->hasBlock) m->blockColor = blockColor;
    (void)r.BD3();  // block scale
    (void)r.BD();   // block rotation
    (void)r.BS();   // block connection
    m->annotative = r.B();
    // Up to R2007 arrowhead overrides follow as flag and handle pairs; both are dropped, but the
    // handle read is still needed to keep the handle stream in step.
    if (ver <= Ver::R2007) {
        const auto n = static_cast<std::uint32_t>(r.BL());
        requireCount(n, 1, r.bitsLeft(), "arrowhead");
        for (std::uint32_t i = 0; i < n; ++i) {
            (void)r.B();
            (void)o.readHandle();
        }
    }
    const auto labels = static_cast<std::uint32_t>(r.BL());
    requireCount(labels, 4, r.bitsLeft(), "block attribute");
    for (std::uint32_t i = 0; i < labels; ++i) {
        MLeaderAttribute a;
        // Each block attribute takes its definition handle first, then its text, index and width
        // from the data.
        a.attdef = o.readHandle();
        a.text = r.TV();
        a.index = r.BS();
        a.width = r.BD();
        m->attributes.push_back(std::move(a));
    }
    (void)r.B();   // text direction negative
    (void)r.BS();  // alignment in place editing
    (void)r.BS();  // text attachment point
    m->scale = r.BD();
    if (ver >= Ver::R2010) m->attachDirection = r.BS();
    // links and the entity are stored only after every read has succeeded.
    e.links = std::move(links);
    e.ent = std::move(m);
}

// Unlike the multileader, reads the common handles up front and then takes each further handle at
// its place among the data.
void decodeMLeaderStyle(ObjectRecord& o, RawTables& t) {
    const ObjectCommon c = readObjectCommon(o);
    readObjectHandles(o, c);
    BitReader& r = o.dat;
    RawMLeaderStyle raw;
    MLeaderStyle& s = raw.style;
    s.handle = o.handle;
    // Files before R2010 store no version and are treated as version 2; a stored version below 2
    // omits the text angle type and the text-always-left flag.
    int version = 2;
    if (r.version() >= Ver::R2010) version = r.BS();
    s.contentType = r.BS();
    (void)r.BS();  // multileader draw order
    (void)r.BS();  // leader draw order
    (void)r.BL();  // maximum points
    (void)r.BD();  // first segment angle
    (void)r.BD();  // second segment angle
    s.pathType = r.BS();
    s.lineColor = colorOf(r.CMC());
    raw.linetype = o.readHandle();
    s.lineWeight = r.BL();
    s.landing = r.B();
    s.landingGap = r.BD();
    s.dogleg = r.B();
    s.doglegLength = r.BD();
    (void)r.TV();  // description
    raw.arrow = o.readHandle();
    s.arrowSize = r.BD();
    (void)r.TV();  // default text
    raw.textStyle = o.readHandle();
    s.textLeftAttach = r.BS();
    s.textRightAttach = r.BS();
    if (version >= 2) s.textAngleType = r.BS();
    (void)r.BS();  // text alignment
    s.textColor = colorOf(r.CMC());
    s.textHeight = r.BD();
    s.textFrame = r.B();
    if (version >= 2) (void)r.B();  // text always left
    (void)r.BD();                   // alignment space
    raw.block = o.readHandle();
    s.blockColor = colorOf(r.CMC());
    s.blockScaleX = r.BD();
    s.blockScaleY = r.BD();
    (void)r.BD();
    (void)r.B();  // use block scale
    s.blockRotation = r.BD();
    (void)r.B();  // use block rotation
    s.blockConnection = r.BS();
    s.scale = r.BD();
    (void)r.B();  // changed
    s.annotative = r.B();
    t.mleaderStyles.push_back(std::move(raw));
}

}  // namespace cad::dwg
