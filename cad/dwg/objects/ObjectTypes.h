#pragma once
// The table of DWG object types: one row per type says what it is called,
// whether it is an entity, and how it is decoded. A type without a row is
// skipped (an object) or counted as not drawn (an entity).

#include <string_view>

namespace cad::dwg {

struct ObjectRecord;
struct RawEntity;
struct RawTables;

// Entity data: reads the type's fields from the data stream into `e` (the
// model entity, a vertex, and what reading its links needs).
using DecodeEntityFn = void (*)(ObjectRecord& o, RawEntity& e);
// Entity links: reads the type's own handles, which follow the common ones,
// into e.links.
using ReadLinksFn = void (*)(ObjectRecord& o, RawEntity& e);
// Non-entity objects the drawing needs (tables, block records, image
// definitions): reads the whole record into the tables.
using DecodeObjectFn = void (*)(ObjectRecord& o, RawTables& t);

struct ObjectType {
    unsigned number = 0;              // fixed type number; 0 when only a class numbers it
    const char* className = nullptr;  // DXF name of the class that numbers it (500 and up)
    const char* name = "";            // DXF name, as counted and reported
    bool entity = false;
    DecodeEntityFn decode = nullptr;        // null: the entity is read but not drawn
    ReadLinksFn links = nullptr;            // null: no handles of its own
    DecodeObjectFn decodeObject = nullptr;  // null: the object is not needed
    bool extendedData = false;              // keep the entity's extended data (style overrides)
};

// The row of a fixed type number, or null.
const ObjectType* fixedObjectType(unsigned number);
// The row of a class-numbered type, by the class's DXF name, or null.
const ObjectType* classObjectType(std::string_view className);

}  // namespace cad::dwg
