#pragma once
// Objects of a DWG file: each record is decoded into a model entity or a
// table entry plus the handles that tie it to others; assembleDrawing() then
// resolves the handles into the drawing model. Every object type has one row
// in the table of cad/dwg/objects/ObjectTypes.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cad/annotation/AnnotationScale.h"
#include "cad/dwg/DwgFile.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgText.h"
#include "cad/io/ReadContext.h"
#include "cad/model/Drawing.h"

namespace cad::dwg {

// Records a container owns in order: an insert's attributes, a polyline's
// vertices. R13-R2000 name the first and last of a next-chain; 2004+ list
// every member.
struct OwnedChain {
    std::uint32_t count = 0;  // 2004+: members the data announces
    std::uint64_t first = 0, last = 0;
    std::vector<std::uint64_t> owned;
    std::uint64_t seqEnd = 0;
};

// The handles an entity type carries beyond the common ones.
struct TextLinks {  // TEXT, ATTRIB, ATTDEF, MTEXT
    std::uint64_t style = 0;
};
struct InsertLinks {  // INSERT, MINSERT
    std::uint64_t blockHeader = 0;
    bool hasAttribs = false;
    OwnedChain attribs;
};
struct PolylineLinks {  // the four POLYLINE kinds
    OwnedChain vertices;
};
struct DimensionLinks {
    std::uint64_t dimstyle = 0;
    std::uint64_t block = 0;  // the anonymous block holding its graphics
};
struct LeaderLinks {  // LEADER, TOLERANCE
    std::uint64_t dimstyle = 0;
    std::uint64_t annotation = 0;
};
struct ImageLinks {
    std::uint64_t imageDef = 0;
};
struct MLineLinks {
    std::uint64_t style = 0;
};
// MULTILEADER: handles met among its data, in the order of the record.
struct MultiLeaderLinks {
    std::uint64_t style = 0, lineLinetype = 0, arrow = 0, textStyle = 0, block = 0;
    std::uint64_t contextTextStyle = 0, contextBlock = 0;
    // Per leader line (2010+), in the order of MultiLeader::roots/lines.
    std::vector<std::uint64_t> lineLinetypes, lineArrows;
};
struct ViewportLinks {
    std::uint32_t frozenCount = 0;  // from the data stream
    std::vector<std::uint64_t> frozenLayers;
    std::uint64_t clipBoundary = 0;
};
using EntityLinks = std::variant<std::monostate, TextLinks, InsertLinks, PolylineLinks, DimensionLinks,
                                 LeaderLinks, ImageLinks, MLineLinks, MultiLeaderLinks, ViewportLinks>;

// One item of extended data: its DXF group code (1000 and up) and value.
struct EedItem {
    int code = 0;
    double number = 0;
    std::string text;
    std::uint64_t handle = 0;
};
// The extended data of one application, kept for the types that need it
// (dimension style overrides).
struct RawEed {
    std::uint64_t app = 0;  // APPID record
    std::vector<EedItem> items;
};

// One decoded entity with its links still unresolved.
struct RawEntity {
    std::uint64_t handle = 0;
    int entMode = 0;  // 0 owned (owner handle), 1 paper space, 2 model space
    std::uint64_t owner = 0;
    std::uint64_t layer = 0;
    std::uint64_t ltype = 0;
    int ltFlags = 0;         // 0 BYLAYER 1 BYBLOCK 2 CONTINUOUS 3 handle
    std::uint64_t next = 0;  // R13-R2000: the next entity of its container
    bool hasNext = false;
    EntityLinks links;
    EntityPtr ent;                     // null for a VERTEX
    std::optional<PolyVertex> vertex;  // VERTEX payload
    std::vector<RawEed> eed;           // only for the types whose row asks for it
};

struct RawBlockHeader {
    std::uint64_t handle = 0;
    std::string name;
    int flags = 0;
    Vec3 base;
    std::string xrefPath;
    std::string description;
    std::uint64_t firstEntity = 0, lastEntity = 0;
    std::vector<std::uint64_t> owned;
};

// A dimension style with the handles it names still unresolved.
struct RawDimStyle {
    DimStyle style;
    std::uint64_t textStyle = 0, leaderArrow = 0, arrow = 0, arrow1 = 0, arrow2 = 0;
    std::uint64_t linetype = 0, extLinetype1 = 0, extLinetype2 = 0;
};

struct RawMLeaderStyle {
    MLeaderStyle style;
    std::uint64_t linetype = 0, arrow = 0, textStyle = 0, block = 0;
};

struct RawMLineStyle {
    MLineStyle style;
    std::vector<std::uint64_t> elementLinetypes;  // 2018+: one handle per element
};

struct RawLayout {
    std::uint64_t handle = 0;
    std::uint64_t blockHeader = 0;  // the block record holding its entities
    Layout layout;
};

struct RawTables {
    std::vector<std::pair<std::uint64_t, Layer>> layers;
    std::unordered_map<std::uint64_t, std::uint64_t> layerLinetype;
    std::vector<std::pair<std::uint64_t, Linetype>> linetypes;
    std::vector<std::pair<std::uint64_t, TextStyle>> styles;
    std::vector<RawDimStyle> dimstyles;
    std::unordered_map<std::uint64_t, std::string> appIds;
    std::vector<RawMLineStyle> mlineStyles;
    std::vector<RawMLeaderStyle> mleaderStyles;
    std::vector<RawBlockHeader> blockHeaders;
    std::unordered_map<std::uint64_t, std::string> imageDefs;
    std::unordered_map<std::uint64_t, std::pair<std::string, std::string>> underlayDefs;  // file, page
    std::vector<RawLayout> layouts;
    SavedView activeView;                      // the first "*ACTIVE" viewport record
    annotation::AnnotationObjects annotation;  // which scale annotative entities show
};

struct ObjectType;
struct ObjectRecord;

class ObjectDecoder {
public:
    ObjectDecoder(const DwgFile& f, const CodePage& cp) : f_(f), cp_(cp) {}

    // Progress is reported to, and a stop asked by, `context` (may be null).
    void watch(const ReadContext* context) { context_ = context; }
    // Decodes every object of the map; damaged ones go into `diag`, and
    // objects the map places beyond the end of the data count as truncation.
    void decodeAll(Diagnostics& diag);

    std::vector<RawEntity>& entities() { return entities_; }
    RawTables& tables() { return tables_; }
    // Objects the map lists beyond the end of the data (a cut file).
    std::size_t objectsPastEnd() const { return pastEnd_; }

private:
    void decodeOne(const ObjectLoc& loc, Diagnostics& diag);
    void decodeEntity(ObjectRecord& o, const ObjectType& type);
    void decodeProxy(ObjectRecord& o);
    bool hasGraphics(const ObjectRecord& o) const;
    std::string proxyClassName(const ObjectRecord& o) const;
    const ObjectType* typeOf(unsigned type) const;

    const DwgFile& f_;
    const CodePage& cp_;
    std::vector<RawEntity> entities_;
    RawTables tables_;
    std::vector<const ObjectType*> classTypes_;  // row of each of f_.classes, or null
    std::size_t pastEnd_ = 0;
    std::string currentType_;  // of the object being decoded, for its warning
    const ReadContext* context_ = nullptr;
};

// Name of an object type for counting ("LINE", "3DSOLID", class names...).
std::string objectTypeName(const DwgFile& f, unsigned type);

// Resolves handles and fills the drawing.
void assembleDrawing(const HeaderVars& hv, std::vector<RawEntity>& ents, RawTables& tables, Drawing& d,
                     Diagnostics& diag);

}  // namespace cad::dwg
