// IMAGE and WIPEOUT entities, the IMAGEDEF objects that name an image's
// file, OLE frames, and underlays with their definitions.
#include <cstring>

#include "cad/Limits.h"
#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

void readImage(BitReader& r, RasterImage& im) {
    (void)r.BL();
    im.insertion = v3(r.BD3());
    im.uVector = v3(r.BD3());
    im.vVector = v3(r.BD3());
    im.imageSize = v2(r.RD2());
    im.displayFlags = r.BS();
    im.clipping = r.B();
    im.brightness = r.RC();
    im.contrast = r.RC();
    im.fade = r.RC();
    // 2010+: clip inside or outside, before the boundary (DXF writes it after).
    if (r.version() >= Ver::R2010) im.clipInverted = r.B();
    im.clipType = r.BS();
    if (im.clipType == 1) {
        im.clipBoundary.push_back(v2(r.RD2()));
        im.clipBoundary.push_back(v2(r.RD2()));
    } else {
        const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
        requireCount(n, 128, r.bitsLeft(), "clip vertex");
        for (std::uint32_t i = 0; i < n; ++i) im.clipBoundary.push_back(v2(r.RD2()));
    }
}

}  // namespace

void decodeImage(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<RasterImage>(EntityType::Image);
    readImage(o.dat, *x);
    e.ent = std::move(x);
}

void decodeWipeout(ObjectRecord& o, RawEntity& e) {
    auto x = std::make_unique<RasterImage>(EntityType::Wipeout);
    readImage(o.dat, *x);
    e.ent = std::move(x);
}

void readImageLinks(ObjectRecord& o, RawEntity& e) {
    e.links = ImageLinks{o.readHandle()};
}

void decodeImageDef(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    (void)o.dat.BL();   // class version
    (void)o.dat.RD2();  // size in pixels
    t.imageDefs[o.handle] = o.dat.TV();
}

void decodeOle2Frame(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Ole2Frame>();
    x->oleType = r.BS();
    if (r.version() >= Ver::R2000) x->tileMode = r.BS();
    const std::uint32_t size = static_cast<std::uint32_t>(r.BL());
    requireCount(size, 8, r.bitsLeft(), "OLE data byte");
    if (size > limits::kMaxOleDataBytes) throw DwgError("OLE data too large");
    auto data = std::make_shared<std::vector<std::uint8_t>>(size);
    r.readBytes(data->data(), size);
    // The frame's corners lead its data: upper left, upper right, lower right, lower left.
    if (size >= 2 + 12 * 8) {
        auto at = [&](std::size_t i) {
            double v;
            std::memcpy(&v, data->data() + 2 + 8 * i, 8);
            return v;
        };
        x->upperLeft = {at(0), at(1), at(2)};
        x->lowerRight = {at(6), at(7), at(8)};
    }
    if (size) x->data = std::move(data);
    e.ent = std::move(x);
}

namespace {

void readUnderlay(ObjectRecord& o, RawEntity& e, EntityType type) {
    BitReader& r = o.dat;
    auto x = std::make_unique<Underlay>(type);
    x->extrusion = v3(r.BD3());
    x->insertion = v3(r.BD3());
    x->rotation = r.BD();
    x->scale = v3(r.BD3());
    x->flags = r.RC();
    x->contrast = r.RC();
    x->fade = r.RC();
    const std::uint32_t n = static_cast<std::uint32_t>(r.BL());
    requireCount(n, 128, r.bitsLeft(), "clip vertex");
    for (std::uint32_t i = 0; i < n; ++i) x->clipBoundary.push_back(v2(r.RD2()));
    // Flag 16 shows what lies outside the boundary. What may follow it is
    // not needed: the handles are found from the record's size.
    x->clipInverted = (x->flags & 16) != 0;
    e.ent = std::move(x);
}

}  // namespace

void decodePdfUnderlay(ObjectRecord& o, RawEntity& e) {
    readUnderlay(o, e, EntityType::PdfUnderlay);
}
void decodeDwfUnderlay(ObjectRecord& o, RawEntity& e) {
    readUnderlay(o, e, EntityType::DwfUnderlay);
}
void decodeDgnUnderlay(ObjectRecord& o, RawEntity& e) {
    readUnderlay(o, e, EntityType::DgnUnderlay);
}

void decodeUnderlayDef(ObjectRecord& o, RawTables& t) {
    (void)readObjectCommon(o);
    std::string file = o.dat.TV();
    std::string page = o.dat.TV();
    t.underlayDefs[o.handle] = {std::move(file), std::move(page)};
}

}  // namespace cad::dwg
