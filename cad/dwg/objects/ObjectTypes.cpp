/*
 * Keeps one constant table of DWG object type rows and answers two lookups into it. A fixed type
 * number below 500 is found through a pointer array that is built from the table on the first call
 * to fixedObjectType. A class-numbered type is found by scanning the table for a row whose
 * className equals the class's DXF name. Rows with number 0 can be reached only by class name,
 * while rows that carry both, such as LWPOLYLINE at 77, HATCH at 78 and LAYOUT at 82, can be
 * reached either way. The rows use C++20 designated initializers, which must name fields in the
 * order ObjectType declares them (number, className, name, entity, decode, links, decodeObject,
 * extendedData); a field a row leaves out keeps its default.
 */
#include "cad/dwg/objects/ObjectTypes.h"

#include <array>

#include "cad/dwg/objects/Decoders.h"

namespace cad::dwg {

namespace {

// Names as DXF spells them; several type numbers share one (the seven
// dimension kinds are all "DIMENSION"). LWPOLYLINE and HATCH have a fixed
// number but files also give them a class.
constexpr ObjectType kObjectTypes[] = {
    {.number = 1, .name = "TEXT", .entity = true, .decode = decodeText, .links = readTextStyle},
    {.number = 2, .name = "ATTRIB", .entity = true, .decode = decodeAttrib, .links = readTextStyle},
    {.number = 3, .name = "ATTDEF", .entity = true, .decode = decodeAttDef, .links = readTextStyle},
    {.number = 4, .name = "BLOCK", .entity = true, .decode = decodeBlockBegin},
    {.number = 5, .name = "ENDBLK", .entity = true, .decode = decodeMarker},
    {.number = 6, .name = "SEQEND", .entity = true, .decode = decodeMarker},
    {.number = 7, .name = "INSERT", .entity = true, .decode = decodeInsert, .links = readInsertLinks},
    {.number = 8, .name = "INSERT", .entity = true, .decode = decodeMInsert, .links = readInsertLinks},
    {.number = 10, .name = "VERTEX", .entity = true, .decode = decodeVertex2d},
    {.number = 11, .name = "VERTEX", .entity = true, .decode = decodeVertex3d},
    {.number = 12, .name = "VERTEX", .entity = true, .decode = decodeVertex3d},  // mesh
    {.number = 13, .name = "VERTEX", .entity = true, .decode = decodeVertex3d},  // polyface
    {.number = 14, .name = "VERTEX", .entity = true, .decode = decodeFaceRecord},
    {.number = 15, .name = "POLYLINE", .entity = true, .decode = decodePolyline2d, .links = readVertexChain},
    {.number = 16, .name = "POLYLINE", .entity = true, .decode = decodePolyline3d, .links = readVertexChain},
    {.number = 17, .name = "ARC", .entity = true, .decode = decodeArc},
    {.number = 18, .name = "CIRCLE", .entity = true, .decode = decodeCircle},
    {.number = 19, .name = "LINE", .entity = true, .decode = decodeLine},
    {.number = 20,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimOrdinate,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 21,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimLinear,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 22,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimAligned,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 23,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimAngular3Pt,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 24,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimAngular2Line,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 25,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimRadius,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 26,
     .name = "DIMENSION",
     .entity = true,
     .decode = decodeDimDiameter,
     .links = readDimensionLinks,
     .extendedData = true},
    {.number = 27, .name = "POINT", .entity = true, .decode = decodePoint},
    {.number = 28, .name = "3DFACE", .entity = true, .decode = decode3dFace},
    {.number = 29,
     .name = "POLYLINE",
     .entity = true,
     .decode = decodePolyfaceMesh,
     .links = readVertexChain},
    {.number = 30, .name = "POLYLINE", .entity = true, .decode = decodePolygonMesh, .links = readVertexChain},
    {.number = 31, .name = "SOLID", .entity = true, .decode = decodeSolid},
    {.number = 32, .name = "TRACE", .entity = true, .decode = decodeTrace},
    {.number = 33, .name = "SHAPE", .entity = true, .decode = decodeShape, .links = readTextStyle},
    {.number = 34, .name = "VIEWPORT", .entity = true, .decode = decodeViewport, .links = readViewportLinks},
    {.number = 35, .name = "ELLIPSE", .entity = true, .decode = decodeEllipse},
    {.number = 36, .name = "SPLINE", .entity = true, .decode = decodeSpline},
    {.number = 37, .name = "REGION", .entity = true},
    {.number = 38, .name = "3DSOLID", .entity = true},
    {.number = 39, .name = "BODY", .entity = true},
    {.number = 40, .name = "RAY", .entity = true, .decode = decodeRay},
    {.number = 41, .name = "XLINE", .entity = true, .decode = decodeXLine},
    {.number = 42, .name = "DICTIONARY"},
    {.number = 43, .name = "OLEFRAME", .entity = true},
    {.number = 44, .name = "MTEXT", .entity = true, .decode = decodeMText, .links = readTextStyle},
    {.number = 45,
     .name = "LEADER",
     .entity = true,
     .decode = decodeLeader,
     .links = readLeaderLinks,
     .extendedData = true},
    {.number = 46,
     .name = "TOLERANCE",
     .entity = true,
     .decode = decodeTolerance,
     .links = readToleranceLinks,
     .extendedData = true},
    {.number = 47, .name = "MLINE", .entity = true, .decode = decodeMLine, .links = readMLineLinks},
    {.number = 49, .name = "BLOCK_RECORD", .decodeObject = decodeBlockHeader},
    {.number = 51, .name = "LAYER", .decodeObject = decodeLayer},
    {.number = 53, .name = "STYLE", .decodeObject = decodeTextStyle},
    {.number = 57, .name = "LTYPE", .decodeObject = decodeLinetype},
    {.number = 61, .name = "VIEW"},
    {.number = 63, .name = "UCS"},
    {.number = 65, .name = "VPORT", .decodeObject = decodeViewportRecord},
    {.number = 67, .name = "APPID", .decodeObject = decodeAppId},
    {.number = 69, .name = "DIMSTYLE", .decodeObject = decodeDimStyle},
    {.number = 71, .name = "VP_ENT_HDR"},
    {.number = 72, .name = "GROUP"},
    {.number = 73, .name = "MLINESTYLE", .decodeObject = decodeMLineStyle},
    {.number = 74, .name = "OLE2FRAME", .entity = true, .decode = decodeOle2Frame},
    {.number = 77,
     .className = "LWPOLYLINE",
     .name = "LWPOLYLINE",
     .entity = true,
     .decode = decodeLwPolyline},
    {.number = 78, .className = "HATCH", .name = "HATCH", .entity = true, .decode = decodeHatch},
    {.number = 79, .name = "XRECORD"},
    {.number = 80, .name = "ACDBPLACEHOLDER"},
    {.number = 81, .name = "VBA_PROJECT"},
    {.number = 82, .className = "LAYOUT", .name = "LAYOUT", .decodeObject = decodeLayout},
    {.number = 0x1f2, .name = "ACAD_PROXY_ENTITY", .entity = true},
    {.number = 0x1f3, .name = "ACAD_PROXY_OBJECT"},
    {.className = "IMAGE", .name = "IMAGE", .entity = true, .decode = decodeImage, .links = readImageLinks},
    {.className = "WIPEOUT", .name = "WIPEOUT", .entity = true, .decode = decodeWipeout},
    {.className = "IMAGEDEF", .name = "IMAGEDEF", .decodeObject = decodeImageDef},
    {.className = "PDFUNDERLAY",
     .name = "PDFUNDERLAY",
     .entity = true,
     .decode = decodePdfUnderlay,
     .links = readImageLinks},
    {.className = "DWFUNDERLAY",
     .name = "DWFUNDERLAY",
     .entity = true,
     .decode = decodeDwfUnderlay,
     .links = readImageLinks},
    {.className = "DGNUNDERLAY",
     .name = "DGNUNDERLAY",
     .entity = true,
     .decode = decodeDgnUnderlay,
     .links = readImageLinks},
    {.className = "PDFDEFINITION", .name = "PDFDEFINITION", .decodeObject = decodeUnderlayDef},
    {.className = "DWFDEFINITION", .name = "DWFDEFINITION", .decodeObject = decodeUnderlayDef},
    {.className = "DGNDEFINITION", .name = "DGNDEFINITION", .decodeObject = decodeUnderlayDef},
    {.className = "ARC_DIMENSION",
     .name = "ARC_DIMENSION",
     .entity = true,
     .decode = decodeArcDimension,
     .links = readDimensionLinks,
     .extendedData = true},
    {.className = "LARGE_RADIAL_DIMENSION",
     .name = "LARGE_RADIAL_DIMENSION",
     .entity = true,
     .decode = decodeLargeRadialDimension,
     .links = readDimensionLinks,
     .extendedData = true},
    {.className = "MULTILEADER", .name = "MULTILEADER", .entity = true, .decode = decodeMultiLeader},
    {.className = "MLEADERSTYLE", .name = "MLEADERSTYLE", .decodeObject = decodeMLeaderStyle},
    {.className = "ACAD_TABLE",
     .name = "ACAD_TABLE",
     .entity = true,
     .decode = decodeTable,
     .links = readInsertLinks},
    {.className = "HELIX", .name = "HELIX", .entity = true, .decode = decodeHelix},
};

// Fixed numbers lie below 500; classes number the rest.
constexpr unsigned kFirstClassNumber = 500;

// Builds the number-to-row index in one pass over the table. Each slot holds a pointer into
// kObjectTypes, which has static storage, so the pointers stay valid for the whole run.
std::array<const ObjectType*, kFirstClassNumber> indexByNumber() {
    // The empty braces value-initialize every slot to null, so slot 0 and numbers without a row,
    // such as 9, 48 and 50, stay null.
    std::array<const ObjectType*, kFirstClassNumber> index{};
    // Rows with number 0 are skipped, as are numbers of 500 or more. If two rows ever shared a
    // number, the later row would overwrite the earlier one. Both proxy rows fit: 0x1f2 is 498 and
    // 0x1f3 is 499, the last two slots.
    for (const ObjectType& t : kObjectTypes)
        if (t.number != 0 && t.number < kFirstClassNumber) index[t.number] = &t;
    return index;
}

}  // namespace

const ObjectType* fixedObjectType(unsigned number) {
    // A function-local static is initialized once, on the first call, and C++11 makes that
    // initialization thread-safe; later calls only read the array.
    static const auto kIndex = indexByNumber();
    // The bound check makes a number of 500 or more return null instead of indexing past the
    // array; for example 500 yields null, while 82 yields the LAYOUT row.
    return number < kIndex.size() ? kIndex[number] : nullptr;
}

// Runs a linear scan in table order, so the cost grows with the number of rows and the first
// matching row wins. The comparison is exact and case-sensitive, so "lwpolyline" finds nothing.
const ObjectType* classObjectType(std::string_view className) {
    // Rows without a class name are skipped before the comparison, which would otherwise build a
    // string_view from a null pointer.
    for (const ObjectType& t : kObjectTypes)
        if (t.className && className == t.className) return &t;
    return nullptr;
}

}  // namespace cad::dwg
