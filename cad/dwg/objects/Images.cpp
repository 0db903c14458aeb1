// IMAGE and WIPEOUT entities, and the IMAGEDEF objects that name an
// image's file.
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

}  // namespace cad::dwg
