#include "cad/dwg/DwgObjects.h"

#include <algorithm>
#include <limits>

#include "cad/dwg/objects/ObjectTypes.h"
#include "cad/dwg/objects/Record.h"

namespace cad::dwg {

namespace {

// The map places the object beyond the end of the data: the file was cut.
struct ObjectPastEnd {};

constexpr unsigned kProxyEntityType = 0x1f2;

}  // namespace

std::string objectTypeName(const DwgFile& f, unsigned type) {
    if (const ObjectType* t = fixedObjectType(type)) return t->name;
    if (const DwgClass* c = f.classFor(type)) return c->dxfName;
    return "TYPE " + std::to_string(type);
}

const ObjectType* ObjectDecoder::typeOf(unsigned type) const {
    if (const ObjectType* t = fixedObjectType(type)) return t;
    if (const DwgClass* c = f_.classFor(type))
        return classTypes_[static_cast<std::size_t>(c - f_.classes.data())];
    return nullptr;
}

void ObjectDecoder::decodeAll(Diagnostics& diag) {
    classTypes_.clear();
    for (const DwgClass& c : f_.classes) classTypes_.push_back(classObjectType(c.dxfName));
    entities_.reserve(std::min<std::size_t>(f_.objectMap.size(), 1u << 16));
    pastEnd_ = 0;
    std::size_t done = 0;
    for (const ObjectLoc& loc : f_.objectMap) {
        if (context_ && (++done & 0xFFF) == 0) {
            if (context_->cancelled()) return;
            context_->report(double(done) / double(f_.objectMap.size()));
        }
        try {
            decodeOne(loc, diag);
        } catch (const ObjectPastEnd&) {
            ++pastEnd_;
        } catch (const DwgError& e) {
            diag.damagedObject(currentType_, loc.handle, e.what());
        } catch (const std::bad_alloc&) {
            diag.damagedObject(currentType_, loc.handle, "out of memory");
        } catch (const std::length_error&) {
            diag.damagedObject(currentType_, loc.handle, "impossible length");
        }
    }
    if (pastEnd_ > 0)
        diag.truncated("对象数据在中途结束，其后的对象未读取",
                       static_cast<int>(std::min<std::size_t>(pastEnd_, std::numeric_limits<int>::max())));
}

void ObjectDecoder::decodeOne(const ObjectLoc& loc, Diagnostics& diag) {
    currentType_.clear();
    const Ver ver = f_.ver;
    if (loc.offset >= f_.objectsSize) throw ObjectPastEnd{};
    BitReader pre(f_.objects + loc.offset, f_.objectsSize - loc.offset, ver);
    ObjectRecord o;
    o.diag = &diag;
    // A cut file may end inside the size fields of its last object.
    auto pastEndIfShort = [&pre] {
        if (pre.bitsLeft() < 16) throw ObjectPastEnd{};
    };
    try {
        o.size = pre.MS();
    } catch (const DwgError&) {
        pastEndIfShort();
        throw;
    }
    if (o.size == 0 || o.size > limits::kMaxObjectBytes) throw DwgError("object size");
    std::uint64_t hsize = 0;
    if (ver >= Ver::R2010) {
        try {
            hsize = pre.MCU();
        } catch (const DwgError&) {
            pastEndIfShort();
            throw;
        }
    }
    const std::uint64_t start = loc.offset + pre.bitPos() / 8;
    // Size fields, data and CRC must lie inside the data.
    if (!rangeInside(start, static_cast<std::uint64_t>(o.size) + 2, f_.objectsSize)) throw ObjectPastEnd{};
    o.bytes = f_.objects + start;
    o.dat = BitReader(o.bytes, o.size, ver);
    o.dat.setCodePage(&cp_);
    o.type = o.dat.OT();
    if (ver >= Ver::R2000 && ver <= Ver::R2007) {
        const std::uint64_t hs = static_cast<std::uint32_t>(o.dat.RL());
        o.handle = o.dat.H().value;
        setupStreams(o, hs);
    } else if (ver >= Ver::R2010) {
        const std::uint64_t total = static_cast<std::uint64_t>(o.size) * 8;
        if (hsize > total) throw DwgError("handle stream size");
        o.handle = o.dat.H().value;
        setupStreams(o, total - hsize);
    } else {
        o.handle = o.dat.H().value;
    }

    const ObjectType* type = typeOf(o.type);
    currentType_ = objectTypeName(f_, o.type);
    // A file's class may say otherwise than the table; the class wins.
    const DwgClass* cls = f_.classFor(o.type);
    const bool isEntity = cls ? cls->isEntity : type && type->entity;
    const bool proxy = isEntity && (!type || !type->entity || !type->decode);
    if (proxy) currentType_ = proxyClassName(o);
    if (proxy && !hasGraphics(o)) {
        // Entities this viewer has no decoder for are drawn from their
        // stored graphics; without any they are only counted.
        diag.notDrawn(currentType_);
        return;
    }
    if (!isEntity && (!type || type->entity || !type->decodeObject))
        return;  // objects the drawing does not need
    // Only records that are decoded pay for their checksum.
    {
        // The CRC covers the size fields and the data.
        const std::uint64_t crcLen = start - loc.offset + o.size;
        const std::uint8_t* p = f_.objects + loc.offset;
        const std::uint16_t crc = crc16(0xC0C1, p, static_cast<std::size_t>(crcLen));
        const std::uint16_t stored = static_cast<std::uint16_t>(p[crcLen] | (p[crcLen + 1] << 8));
        if (crc != stored) throw DwgError("object checksum");
    }
    if (proxy)
        decodeProxy(o);
    else if (isEntity)
        decodeEntity(o, *type);
    else
        type->decodeObject(o, tables_);
}

// The common data and handles, then the type's data, then its links. Types
// whose handles are interleaved with their data read them in `decode`.
void ObjectDecoder::decodeEntity(ObjectRecord& o, const ObjectType& type) {
    o.keepEed = type.extendedData;
    const EntityCommon c = readEntityCommon(o);
    RawEntity e;
    e.handle = o.handle;
    e.entMode = c.entMode;
    readEntityHandles(o, c, e);
    type.decode(o, e);
    if (type.links) type.links(o, e);
    e.eed = std::move(o.eed);
    // BLOCK, ENDBLK and SEQEND are read to check them; nothing of them is kept.
    if (!e.ent && !e.vertex) return;
    if (e.ent) applyEntityCommon(*e.ent, c);
    entities_.push_back(std::move(e));
}

// Reads only the start of the common entity data, on a copy of the streams.
bool ObjectDecoder::hasGraphics(const ObjectRecord& o) const {
    ObjectRecord probe = o;
    try {
        return readEntityCommon(probe).graphicsBytes > 0;
    } catch (const DwgError&) {
        return false;
    }
}

// ACAD_PROXY_ENTITY stands for the class its data names (the number of a
// class of the file); other entities are what their type says.
std::string ObjectDecoder::proxyClassName(const ObjectRecord& o) const {
    if (o.type != kProxyEntityType) return currentType_;
    ObjectRecord probe = o;
    try {
        (void)readEntityCommon(probe);
        const auto id = static_cast<std::uint32_t>(probe.dat.BL());
        if (const DwgClass* c = f_.classFor(id); c && !c->dxfName.empty()) return c->dxfName;
    } catch (const DwgError&) {}
    return currentType_;
}

// An entity of a class without decoder: its common data, its handles, and
// the graphics it stores, expanded once the tables are known.
void ObjectDecoder::decodeProxy(ObjectRecord& o) {
    const EntityCommon c = readEntityCommon(o);
    RawEntity e;
    e.handle = o.handle;
    e.entMode = c.entMode;
    auto p = std::make_unique<ProxyEntity>();
    p->className = currentType_;
    p->graphicsData = readEntityGraphics(o, c);
    e.ent = std::move(p);
    readEntityHandles(o, c, e);
    applyEntityCommon(*e.ent, c);
    entities_.push_back(std::move(e));
}

}  // namespace cad::dwg
