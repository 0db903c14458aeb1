#pragma once
// One object record split into its streams, and the parts every entity or
// object record shares: the common data before the type's own fields and the
// common handles before the type's own links.

#include <cstdint>
#include <vector>

#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgObjects.h"

namespace cad::dwg {

// The streams of one object record.
struct ObjectRecord {
    BitReader dat, hdl, str;
    unsigned type = 0;
    std::uint64_t handle = 0;
    std::uint32_t size = 0;
    const std::uint8_t* bytes = nullptr;
    // Extended data is skipped unless the type's row keeps it.
    bool keepEed = false;
    std::vector<RawEed> eed;
    // Where a decoder reports what it could draw only in part.
    Diagnostics* diag = nullptr;

    // The next handle of the handle stream, made absolute.
    std::uint64_t readHandle() { return hdl.H().resolve(handle); }
};

// Locates the handle stream (and for 2007+ the string stream) once the end
// of the data stream is known.
void setupStreams(ObjectRecord& o, std::uint64_t handleStart);

// The common part of an entity record.
struct EntityCommon {
    int entMode = 0;
    std::uint32_t numReactors = 0;
    bool xdicMissing = false;
    bool byLayerLt = true;  // R13-R14
    bool noLinks = true;
    CmColor color;
    double ltScale = 1;
    int ltFlags = 0;
    int psFlags = 0;
    int matFlags = 0;
    bool vs[3] = {false, false, false};
    bool invisible = false;
    int lineweight = kLineweightByLayer;
    // Where the entity's stored graphics lie in the data stream (bits) and
    // how many bytes they take; 0 bytes when it has none.
    std::uint64_t graphicsBit = 0, graphicsBytes = 0;
};

EntityCommon readEntityCommon(ObjectRecord& o);
// The common handles: owner, reactors, layer, linetype, neighbours...
void readEntityHandles(ObjectRecord& o, const EntityCommon& c, RawEntity& e);
void applyEntityCommon(Entity& ent, const EntityCommon& c);
// The entity's stored graphics, copied out of the data stream.
std::vector<std::uint8_t> readEntityGraphics(const ObjectRecord& o, const EntityCommon& c);

// The common part of a non-entity object record.
struct ObjectCommon {
    std::uint32_t numReactors = 0;
    bool xdicMissing = false;
};

ObjectCommon readObjectCommon(ObjectRecord& o);
// Owner, reactors and extension dictionary.
void readObjectHandles(ObjectRecord& o, const ObjectCommon& c);

// Table entry name and flags common to all table records.
struct TableEntry {
    std::string name;
    int flags = 0;
};
TableEntry readTableEntry(BitReader& r);

// `count` handles of owned records (2004+ lists), in order.
void readOwnedList(ObjectRecord& o, std::uint32_t count, std::vector<std::uint64_t>& out);

int lineweightFromIndex(unsigned i);

inline Vec3 v3(const Point3& p) {
    return Vec3{p.x, p.y, p.z};
}
inline Vec2 v2(const Point2& p) {
    return Vec2{p.x, p.y};
}

}  // namespace cad::dwg
