// The drawing model shared by the DXF reader, the DWG reader and the renderer.
// Plain C++, no Qt. All strings are UTF-8. Angles are in radians (DXF files give
// degrees; the reader converts). Points of planar entities (ARC, CIRCLE, TEXT,
// LWPOLYLINE, 2D POLYLINE, SOLID, HATCH, INSERT...) are in the entity's object
// coordinate system given by `extrusion`; use ocsToWcs() to bring them to world
// coordinates. LINE, POINT, 3DFACE, 3D POLYLINE, SPLINE, ELLIPSE, XLINE, RAY,
// LEADER and MTEXT's insertion point are already world coordinates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/AnnotationStyles.h"
#include "cad/model/Name.h"

namespace cad {

struct Vec2 {
    double x = 0, y = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Box3 {
    Vec3 min{1e300, 1e300, 1e300};
    Vec3 max{-1e300, -1e300, -1e300};
    bool valid() const { return min.x <= max.x && min.y <= max.y; }
    void add(const Vec3& p);
    void merge(const Box3& b);
};

// Colour index values.
inline constexpr int kColorByBlock = 0;
inline constexpr int kColorByLayer = 256;
// Lineweight values (otherwise hundredths of a millimetre, 0..211).
inline constexpr int kLineweightByLayer = -1;
inline constexpr int kLineweightByBlock = -2;
inline constexpr int kLineweightDefault = -3;

// Arbitrary-axis algorithm: object coordinates to world coordinates.
Vec3 ocsToWcs(const Vec3& p, const Vec3& normal);

// The entity types the readers keep. Names as DXF spells them: entityTypeName().
enum class EntityType : std::uint8_t {
    Line,
    XLine,
    Ray,
    Point,
    Circle,
    Arc,
    Ellipse,
    LwPolyline,
    Polyline,
    Spline,
    Text,
    Attrib,
    AttDef,
    MText,
    Insert,
    Dimension,
    Leader,
    Solid,
    Trace,
    Face3D,
    Hatch,
    Wipeout,
    Image,
    ArcDimension,
    LargeRadialDimension,
    MultiLeader,
    MLine,
    Table,
    Tolerance,
    Helix,
    Shape,
    Viewport,
    Proxy,
    Ole2Frame,
    PdfUnderlay,
    DwfUnderlay,
    DgnUnderlay,
    Count_
};
std::string_view entityTypeName(EntityType t);

struct Entity {
    explicit Entity(EntityType t) : type(t) {}
    virtual ~Entity() = default;
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;

    // Small fields first, names as table ids: the base is 88 bytes, not 144.
    EntityType type;
    bool paperSpace = false;                       // code 67 = 1
    bool invisible = false;                        // code 60 = 1
    std::int16_t lineweight = kLineweightByLayer;  // code 370
    int color = kColorByLayer;                     // ACI: 0 BYBLOCK, 256 BYLAYER, 1..255
    std::int32_t trueColor = -1;                   // 0xRRGGBB when set (code 420), else -1
    std::int32_t transparency = -1;                // code 440 raw value, -1 = BYLAYER
    Name layer = "0";                              // code 8
    Name linetype = "BYLAYER";                     // code 6
    double ltScale = 1.0;                          // code 48
    double thickness = 0.0;                        // code 39
    Vec3 extrusion{0, 0, 1};                       // code 210
    std::uint64_t handle = 0;                      // code 5

    std::string_view typeName() const { return entityTypeName(type); }

    // Checked down-cast: as<Text>() also accepts ATTRIB and ATTDEF, and so on.
    template <class T>
    const T* as() const {
        return T::accepts(type) ? static_cast<const T*>(this) : nullptr;
    }
    template <class T>
    T* as() {
        return T::accepts(type) ? static_cast<T*>(this) : nullptr;
    }
};

using EntityPtr = std::unique_ptr<Entity>;
using EntityList = std::vector<EntityPtr>;

#define CAD_ACCEPTS1(A)                 \
    static bool accepts(EntityType t) { \
        return t == EntityType::A;      \
    }

struct Line : Entity {
    Line() : Entity(EntityType::Line) {}
    CAD_ACCEPTS1(Line)
    Vec3 start, end;
};

// XLINE (infinite both ways) and RAY (infinite from base).
struct XLine : Entity {
    explicit XLine(EntityType t = EntityType::XLine) : Entity(t) {}
    static bool accepts(EntityType t) { return t == EntityType::XLine || t == EntityType::Ray; }
    Vec3 base;
    Vec3 direction{1, 0, 0};
};

struct Point : Entity {
    Point() : Entity(EntityType::Point) {}
    CAD_ACCEPTS1(Point)
    Vec3 position;
    double angle = 0;  // x-axis angle for PDMODE symbols
};

struct Circle : Entity {
    Circle() : Entity(EntityType::Circle) {}
    CAD_ACCEPTS1(Circle)
    Vec3 center;  // OCS
    double radius = 0;
};

struct Arc : Entity {
    Arc() : Entity(EntityType::Arc) {}
    CAD_ACCEPTS1(Arc)
    Vec3 center;  // OCS
    double radius = 0;
    double startAngle = 0, endAngle = 0;  // radians, counter-clockwise in the OCS
};

struct Ellipse : Entity {
    Ellipse() : Entity(EntityType::Ellipse) {}
    CAD_ACCEPTS1(Ellipse)
    Vec3 center;                                          // WCS
    Vec3 majorAxis{1, 0, 0};                              // end of major axis relative to center, WCS
    double ratio = 1;                                     // minor / major
    double startParam = 0, endParam = 6.283185307179586;  // radians
};

struct LwVertex {
    Vec2 pt;
    double startWidth = 0, endWidth = 0;
    double bulge = 0;  // tan(angle/4) of the arc to the next vertex
};

struct LwPolyline : Entity {
    LwPolyline() : Entity(EntityType::LwPolyline) {}
    CAD_ACCEPTS1(LwPolyline)
    std::vector<LwVertex> vertices;  // OCS
    bool closed = false;
    bool plinegen = false;  // linetype pattern runs over the whole polyline
    double constantWidth = 0;
    double elevation = 0;
};

struct PolyVertex {
    Vec3 pt;
    double startWidth = 0, endWidth = 0;
    double bulge = 0;
    int flags = 0;               // 8 curve-fit extra, 16 spline frame control point, 128 polyface face...
    int face[4] = {0, 0, 0, 0};  // polyface face record: 1-based vertex indices, negative = invisible edge
};

struct Polyline : Entity {
    enum class Kind : std::uint8_t { Polyline2D, Polyline3D, PolyfaceMesh, PolygonMesh };
    Polyline() : Entity(EntityType::Polyline) {}
    CAD_ACCEPTS1(Polyline)
    Kind kind = Kind::Polyline2D;
    int flags = 0;               // code 70 as read
    bool closed = false;         // flag 1 (M direction closed for meshes)
    bool nClosed = false;        // flag 32, polygon mesh N direction
    bool plinegen = false;       // flag 128
    int curveType = 0;           // code 75: 0 none, 5 quadratic B-spline, 6 cubic B-spline, 8 Bezier
    int mCount = 0, nCount = 0;  // polygon mesh size (71/72); polyface: vertex and face counts
    double defaultStartWidth = 0, defaultEndWidth = 0;
    double elevation = 0;  // 2D polylines: z of the OCS plane
    // Vertices in file order. For a polyface mesh, the position vertices come
    // first (flag 64|128) and the face records after (flag 128 only, face[]).
    // For a spline-fit 2D/3D polyline, frame control points carry flag 16 and
    // are not drawn; the fitted vertices carry flag 8.
    std::vector<PolyVertex> vertices;
};

// SPLINE; base of HELIX, which is drawn as its spline.
struct Spline : Entity {
    explicit Spline(EntityType t = EntityType::Spline) : Entity(t) {}
    static bool accepts(EntityType t) { return t == EntityType::Spline || t == EntityType::Helix; }
    int degree = 3;
    int flags = 0;  // 1 closed, 2 periodic, 4 rational, 8 planar, 16 linear
    bool closed() const { return flags & 1; }
    std::vector<double> knots;
    std::vector<Vec3> controlPoints;  // WCS
    std::vector<double> weights;      // empty = all 1
    std::vector<Vec3> fitPoints;      // used when there are no control points
    Vec3 startTangent, endTangent;    // zero when not given
    Vec3 normal{0, 0, 1};
    double fitTolerance = 0;
};

// TEXT; base of ATTRIB and ATTDEF.
struct Text : Entity {
    explicit Text(EntityType t = EntityType::Text) : Entity(t) {}
    static bool accepts(EntityType t) {
        return t == EntityType::Text || t == EntityType::Attrib || t == EntityType::AttDef;
    }
    Vec3 insertion;   // code 10, OCS
    Vec3 alignPoint;  // code 11, OCS; used unless hAlign == 0 && vAlign == 0
    bool hasAlignPoint = false;
    double height = 0;       // 0 = style height
    double rotation = 0;     // radians
    double widthFactor = 1;  // code 41
    double oblique = 0;      // radians
    int hAlign = 0;          // 72: 0 left 1 center 2 right 3 aligned 4 middle 5 fit
    int vAlign = 0;          // 73 (74 for ATTRIB/ATTDEF): 0 baseline 1 bottom 2 middle 3 top
    int generation = 0;      // 71: 2 mirrored in X (backwards), 4 mirrored in Y (upside down)
    Name style = "STANDARD";
    // Text as stored (decoded to UTF-8, \U+XXXX and \M+nXXXX resolved). The
    // %%c %%d %%p %%u %%o codes are left in; decodeTextSpecials() resolves them.
    std::string text;
};

struct Attrib : Text {
    explicit Attrib(EntityType t = EntityType::Attrib) : Text(t) {}
    static bool accepts(EntityType t) { return t == EntityType::Attrib || t == EntityType::AttDef; }
    std::string tag;
    int attFlags = 0;  // code 70: 1 invisible, 2 constant, 4 verify, 8 preset
    bool hidden() const { return attFlags & 1; }
};

struct AttDef : Attrib {
    AttDef() : Attrib(EntityType::AttDef) {}
    CAD_ACCEPTS1(AttDef)
    std::string prompt;
};

// One run of MTEXT with uniform formatting.
struct MTextRun {
    std::string text;        // UTF-8, all codes resolved
    std::string font;        // \f family or \F file; empty = the style's font
    bool shapeFont = false;  // `font` came from \F: a shape file ("main,big")
    double height = 0;       // absolute height; 0 = the entity's height
    double widthFactor = 0;  // 0 = the style's
    double oblique = 0;      // radians
    double tracking = 1;
    int color = -1;               // ACI from \C; -1 = the entity's colour
    std::int32_t trueColor = -1;  // from \c
    int valign = -1;              // \A: 0 bottom 1 middle 2 top; -1 = baseline
    bool bold = false, italic = false;
    bool underline = false, overline = false, strike = false;
    bool stacked = false;  // \S top^bottom; etc.
    char stackType = '/';  // '/' horizontal bar, '#' diagonal, '^' tolerance (no bar)
    std::string stackTop, stackBottom;
};

struct MTextParagraph {
    std::vector<MTextRun> runs;
    char align = 0;  // from \pxq?; : 'l' 'r' 'c' 'j' 'd'; 0 = by attachment
    // From \pi?,l?,r?,t?,?; in multiples of the entity's text height: first
    // line indent (relative to the left one), left and right indents, tabs.
    double indentFirst = 0, indentLeft = 0, indentRight = 0;
    std::vector<double> tabs;
    bool newColumn = false;  // after \N: starts the next column
};

struct MText : Entity {
    MText() : Entity(EntityType::MText) {}
    CAD_ACCEPTS1(MText)
    Vec3 insertion;                // WCS
    Vec3 xAxis{1, 0, 0};           // text direction, WCS (code 11, or from rotation)
    double height = 0;             // nominal character height (40)
    double refWidth = 0;           // wrap width (41); 0 = no wrapping
    int attachment = 1;            // 71: 1 TL 2 TC 3 TR 4 ML 5 MC 6 MR 7 BL 8 BC 9 BR
    int drawingDirection = 1;      // 72: 1 left to right, 3 top to bottom, 5 by style
    int lineSpacingStyle = 1;      // 73: 1 at least, 2 exact
    double lineSpacingFactor = 1;  // 44
    Name style = "STANDARD";
    // Columns (files from 2007 on): type 0 none, 1 static, 2 dynamic. Text
    // flows into the next column below `definedHeight` (or the column's own
    // height, for dynamic columns sized by hand).
    int columnType = 0;
    int columnCount = 0;
    double columnWidth = 0, columnGutter = 0;
    double definedHeight = 0;  // 46
    std::vector<double> columnHeights;
    bool columnFlowReversed = false, columnAutoHeight = false;
    std::string rawText;                     // as in the file, codes kept (UTF-8)
    std::vector<MTextParagraph> paragraphs;  // parsed form of rawText
    double rotation() const;                 // angle of xAxis in its plane, radians
};

// An insert's clip (XCLIP, an xref's or a block's): only what lies inside
// the boundary is drawn, or only what lies outside when inverted. Points in
// the block's own coordinates.
struct InsertClip {
    std::vector<Vec2> boundary;  // closed polygon, 3 points or more
    bool inverted = false;
};

// INSERT; base of ACAD_TABLE, which refers to its block the same way.
struct Insert : Entity {
    explicit Insert(EntityType t = EntityType::Insert) : Entity(t) {}
    static bool accepts(EntityType t) { return t == EntityType::Insert || t == EntityType::Table; }
    std::string blockName;
    Vec3 insertion;  // OCS
    Vec3 scale{1, 1, 1};
    double rotation = 0;
    int columnCount = 1, rowCount = 1;
    double columnSpacing = 0, rowSpacing = 0;
    std::vector<Attrib> attributes;  // in file order, WCS/OCS as read
    std::shared_ptr<const InsertClip> clip;
};

// DIMENSION of every kind; ARC_DIMENSION and LARGE_RADIAL_DIMENSION too.
// Points 10 and 13..17 are WCS, 11 and 12 OCS, as the formats store them.
struct Dimension : Entity {
    explicit Dimension(EntityType t = EntityType::Dimension) : Entity(t) {}
    static bool accepts(EntityType t) {
        return t == EntityType::Dimension || t == EntityType::ArcDimension ||
               t == EntityType::LargeRadialDimension;
    }
    enum Kind {
        Linear = 0,
        Aligned = 1,
        Angular = 2,
        Diameter = 3,
        Radius = 4,
        Angular3Point = 5,
        Ordinate = 6
    };
    std::string blockName;    // code 2: the anonymous block holding its graphics
    Name style = "STANDARD";  // code 3
    int dimType = 0;  // code 70 (low bits: 0 rotated/linear, 1 aligned, 2 angular, 3 diameter, 4 radius, 5
                      // 3-point angular, 6 ordinate; 64 ordinate along X, 128 text moved by the user)
    Vec3 defPoint;    // 10
    Vec3 textMid;     // 11
    Vec3 insertion;   // 12, block offset (normally zero)
    Vec3 defPoint2, defPoint3, defPoint4, defPoint5, defPoint6;  // 13, 14, 15, 16, 17
    double angle = 0;                                            // 50
    double measurement = 0;                                      // 42
    double textRotation = 0;                                     // 53
    int attachment = 5;                                          // 71: of the text, as MTEXT's
    std::string text;  // code 1: "" = measured value, "<>" = measured value inserted, " " = none
    // ARC_DIMENSION: 40/41 arc parameters, 70 partial, 71 with leader (16, 17).
    double arcStart = 0, arcEnd = 0;
    bool partial = false, hasLeader = false;
    double jogAngle = 0;  // LARGE_RADIAL_DIMENSION 40
    // Style variables this dimension overrides (extended data "ACAD" / DSTYLE).
    std::vector<DimVar> overrides;
    int kind() const { return dimType & 7; }
    bool textMoved() const { return dimType & 128; }
};

struct Leader : Entity {
    Leader() : Entity(EntityType::Leader) {}
    CAD_ACCEPTS1(Leader)
    Name style = "STANDARD";
    bool arrowHead = true;                 // 71
    int pathType = 0;                      // 72: 0 straight, 1 spline
    int annotationType = 3;                // 73: 0 text, 1 tolerance, 2 block, 3 none
    bool hookDirSame = false;              // 74
    bool hookline = false;                 // 75
    double textHeight = 0, textWidth = 0;  // 40, 41
    int byBlockColor = 0;                  // 77: colour when DIMCLRD is BYBLOCK
    std::uint64_t annotation = 0;          // 340: the MTEXT, TOLERANCE or INSERT it points at
    std::vector<Vec3> vertices;            // WCS, the hook line included
    Vec3 normal{0, 0, 1};
    Vec3 horizontalDir{1, 0, 0};
    std::vector<DimVar> overrides;  // extended data "ACAD" / DSTYLE
};

// SOLID and TRACE: four corners, drawn filled in the order 1 2 4 3.
struct Solid : Entity {
    explicit Solid(EntityType t = EntityType::Solid) : Entity(t) {}
    static bool accepts(EntityType t) { return t == EntityType::Solid || t == EntityType::Trace; }
    Vec3 corners[4];  // OCS
};

struct Face3D : Entity {
    Face3D() : Entity(EntityType::Face3D) {}
    CAD_ACCEPTS1(Face3D)
    Vec3 corners[4];         // WCS, drawn 1 2 3 4
    int invisibleEdges = 0;  // code 70 bits 1,2,4,8
};

struct HatchEdge {
    enum class Kind : std::uint8_t { Line = 1, Arc = 2, Ellipse = 3, Spline = 4 };
    Kind kind = Kind::Line;
    Vec2 start, end;                      // line
    Vec2 center;                          // arc, ellipse
    double radius = 0;                    // arc
    Vec2 majorAxis;                       // ellipse, relative to center
    double ratio = 1;                     // ellipse
    double startAngle = 0, endAngle = 0;  // radians (arc angles, ellipse parameters)
    bool ccw = true;
    // spline
    int degree = 3;
    bool rational = false, periodic = false;
    std::vector<double> knots;
    std::vector<Vec2> controlPoints;
    std::vector<double> weights;
    std::vector<Vec2> fitPoints;
};

struct HatchLoop {
    int flags = 0;  // 1 external, 2 polyline, 4 derived, 16 outermost
    bool isPolyline = false;
    bool closed = true;
    std::vector<LwVertex> polyline;  // when isPolyline (widths unused)
    std::vector<HatchEdge> edges;    // otherwise
};

struct HatchPatternLine {
    double angle = 0;  // radians
    Vec2 base;
    Vec2 offset;
    std::vector<double> dashes;  // + dash, - gap, 0 dot
};

struct Hatch : Entity {
    Hatch() : Entity(EntityType::Hatch) {}
    CAD_ACCEPTS1(Hatch)
    std::string patternName;
    bool solidFill = false;
    bool associative = false;
    int hatchStyle = 0;       // 75: 0 odd parity, 1 outermost, 2 entire area
    int patternType = 1;      // 76: 0 user, 1 predefined, 2 custom
    double patternAngle = 0;  // radians
    double patternScale = 1;
    bool doubled = false;
    double elevation = 0;
    bool gradient = false;                     // 450; drawn as solid fill with gradientColors
    std::vector<std::int32_t> gradientColors;  // 0xRRGGBB
    std::vector<HatchLoop> loops;              // OCS
    std::vector<HatchPatternLine> patternLines;
};

// IMAGE and WIPEOUT: a parallelogram frame with an optional clip boundary.
struct RasterImage : Entity {
    explicit RasterImage(EntityType t = EntityType::Image) : Entity(t) {}
    static bool accepts(EntityType t) { return t == EntityType::Image || t == EntityType::Wipeout; }
    Vec3 insertion;                  // 10: lower-left corner of the lower-left pixel
    Vec3 uVector{1, 0, 0};           // 11: one pixel along the image's x
    Vec3 vVector{0, 1, 0};           // 12: one pixel along the image's y
    Vec2 imageSize{1, 1};            // 13: pixels
    int displayFlags = 0;            // 70
    bool clipping = false;           // 280
    int clipType = 1;                // 71: 1 rectangle, 2 polygon
    std::vector<Vec2> clipBoundary;  // 14, pixel coordinates
    bool clipInverted = false;       // 290: show what lies outside the boundary
    int brightness = 50, contrast = 50, fade = 0;
    std::uint64_t imageDefHandle = 0;  // 340
    std::string filePath;              // from the IMAGEDEF object; empty for WIPEOUT
    // The pixels, when the drawing itself carries them (DWF): the bytes of a
    // PNG, JPEG or BMP file, rows from the top, stretched over the frame.
    std::shared_ptr<const std::vector<std::uint8_t>> picture;
};

// OLE2FRAME: an embedded OLE object. Drawn as the picture its data carries
// when one can be decoded, else as a labelled frame.
struct Ole2Frame : Entity {
    Ole2Frame() : Entity(EntityType::Ole2Frame) {}
    CAD_ACCEPTS1(Ole2Frame)
    Vec3 upperLeft;    // 10
    Vec3 lowerRight;   // 11
    int oleType = 2;   // 71: 1 link, 2 embedded, 3 static
    int tileMode = 0;  // 72: 0 model space, 1 paper space
    // 310: the OLE data block (its own corner header, then the OLE2 compound file).
    std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// PDFUNDERLAY, DWFUNDERLAY, DGNUNDERLAY: a page of another file placed like
// an image. Its definition object names the file and the page or sheet.
struct Underlay : Entity {
    explicit Underlay(EntityType t = EntityType::PdfUnderlay) : Entity(t) {}
    static bool accepts(EntityType t) {
        return t == EntityType::PdfUnderlay || t == EntityType::DwfUnderlay || t == EntityType::DgnUnderlay;
    }
    Vec3 insertion;                  // 10, OCS
    Vec3 scale{1, 1, 1};             // 41 42 43
    double rotation = 0;             // 50, radians
    int flags = 2;                   // 280: 1 clipping, 2 shown, 4 monochrome, 8 adjusted for the background
    int contrast = 100;              // 281: 20..100
    int fade = 0;                    // 282: 0..80
    bool clipInverted = false;       // 290
    std::vector<Vec2> clipBoundary;  // 11, the underlay's own units, before scaling
    std::uint64_t definitionHandle = 0;  // 340
    std::string filePath;                // from the definition: 1
    std::string pageName;                // from the definition: 2 (page number, sheet or model)

    // A point of the underlay's own units (clip boundary, page) in its OCS.
    Vec3 toOcs(double x, double y) const;
};

struct Helix : Spline {
    Helix() : Spline(EntityType::Helix) {}
    CAD_ACCEPTS1(Helix)
    Vec3 axisBase, start, axis{0, 0, 1};
    double radius = 0, turns = 0, turnHeight = 0;
    bool ccw = true;
};

// SHAPE: a character of a shape font, by name (DXF) or number (DWG).
struct Shape : Entity {
    Shape() : Entity(EntityType::Shape) {}
    CAD_ACCEPTS1(Shape)
    Vec3 insertion;  // OCS
    double size = 1, rotation = 0, widthFactor = 1, oblique = 0;
    std::string name;  // code 2
    int number = 0;    // DWG: the shape's number in its font
    Name style;        // the shape file's text style
};

// TOLERANCE: a feature control frame. The text holds the frame's codes:
// %%v between boxes, ^J between rows, {\Fgdt;x} for a GD&T symbol.
struct Tolerance : Entity {
    Tolerance() : Entity(EntityType::Tolerance) {}
    CAD_ACCEPTS1(Tolerance)
    Name style = "STANDARD";  // dimension style (3)
    Vec3 insertion;           // 10, WCS
    Vec3 xAxis{1, 0, 0};      // 11, WCS
    std::string text;         // 1
    std::vector<DimVar> overrides;
};

struct MLineVertex {
    Vec3 position, direction, miter;  // 11, 12, 13 (WCS)
    // Per style element: where the element is drawn along the segment
    // (pairs of parameters, 41) and its fill parameters (42).
    std::vector<std::vector<double>> segments, fills;
};

struct MLine : Entity {
    MLine() : Entity(EntityType::MLine) {}
    CAD_ACCEPTS1(MLine)
    std::string styleName = "STANDARD";  // 2
    std::uint64_t styleHandle = 0;       // 340
    double scale = 1;                    // 40
    int justification = 0;               // 70: 0 top, 1 zero, 2 bottom
    int flags = 0;                       // 71: 1 has vertices, 2 closed, 4 no start caps, 8 no end caps
    Vec3 start;                          // 10
    std::vector<MLineVertex> vertices;
    bool closed() const { return flags & 2; }
};

struct MLeaderLine {
    std::vector<Vec3> points;  // from the arrow's tip towards the landing, WCS
    std::vector<std::pair<Vec3, Vec3>> breaks;
    int index = 0;
    // Since 2010 a line may carry its own look; `overrides` says which:
    // 1 type, 2 colour, 4 linetype, 8 weight, 16 arrow size, 32 arrow.
    unsigned overrides = 0;
    int pathType = 1;
    ColorValue color;
    std::string linetype;
    int lineWeight = -2;
    double arrowSize = 0;
    std::string arrowBlock;
};

struct MLeaderRoot {
    bool hasConnection = true, hasDogleg = true;
    Vec3 connection;  // where the lines end: the landing's start
    Vec3 doglegDir{1, 0, 0};
    double doglegLength = 0;
    int index = 0;
    int attachDirection = 0;  // 0 horizontal, 1 vertical
    std::vector<std::pair<Vec3, Vec3>> breaks;
    std::vector<MLeaderLine> lines;
};

struct MLeaderAttribute {
    std::uint64_t attdef = 0;  // the ATTDEF of the block it fills
    std::string text;
    int index = 0;
    double width = 0;
};

// MULTILEADER: its leaders and content as the current context holds them,
// plus the entity's own settings; unset ones come from the style.
struct MultiLeader : Entity {
    MultiLeader() : Entity(EntityType::MultiLeader) {}
    CAD_ACCEPTS1(MultiLeader)
    // Context.
    double contextScale = 1;
    Vec3 contentBase;
    double textHeight = 0;  // context text height, already scaled
    double arrowSize = 0;   // context arrow size, already scaled
    double landingGap = 0;
    int textLeftAttach = 1, textRightAttach = 1, textTopAttach = 9, textBottomAttach = 9;
    int textAlign = 0;
    bool hasText = false;
    std::string text;  // MTEXT codes
    std::string textStyle = "STANDARD";
    Vec3 textNormal{0, 0, 1};
    Vec3 textLocation;
    Vec3 textDirection{1, 0, 0};
    double textRotation = 0, textWidth = 0, textDefinedHeight = 0;
    double lineSpacingFactor = 1;
    int lineSpacingStyle = 1;
    ColorValue textColor{0, -1};
    int textAttachment = 1;  // as MTEXT 71
    int textFlow = 1;
    bool textBackground = false;
    bool hasBlock = false;
    std::string blockName;
    Vec3 blockNormal{0, 0, 1}, blockLocation, blockScale{1, 1, 1};
    double blockRotation = 0;
    ColorValue blockColor{0, -1};
    Vec3 planeOrigin, planeX{1, 0, 0}, planeY{0, 1, 0};
    std::vector<MLeaderRoot> roots;
    // Entity.
    std::uint64_t styleHandle = 0;  // 340
    unsigned overrideFlags = 0;     // 90
    int pathType = 1;               // 170: 0 invisible, 1 straight, 2 spline
    ColorValue lineColor{0, -1};    // 91
    std::string lineLinetype;       // 341
    int lineWeight = -2;            // 171
    bool landing = true, dogleg = true;
    double doglegLength = 0;  // 41
    std::string arrowBlock;   // 342
    double arrowSizeOwn = 0;  // 42
    int contentType = 2;      // 172: 0 none, 1 block, 2 mtext, 3 tolerance
    bool textFrame = false;   // 292
    std::vector<MLeaderAttribute> attributes;
    double scale = 1;  // 45
    int attachDirection = 0;
    bool annotative = false;
};

struct TableCellEdge {
    bool visible = true;
    ColorValue color{0, -1};
    int lineWeight = -2;
    bool overridden = false;
};

struct TableCell {
    int type = 1;  // 1 text, 2 block
    int flags = 0;
    bool merged = false;  // covered by another cell's merge
    int spanColumns = 1, spanRows = 1;
    double rotation = 0;
    std::string text;
    std::string textStyle;  // empty = the table's
    double textHeight = 0;  // 0 = the table's
    int alignment = 0;      // 0 = the table's, else 1..9 as MTEXT attachment
    ColorValue contentColor{0, -1};
    bool hasBackground = false;
    ColorValue background{0, -1};
    std::string blockName;
    double blockScale = 1;
    TableCellEdge edges[4];  // top, right, bottom, left
};

// ACAD_TABLE: drawn from its block when the file has it, else from its
// cells.
struct Table : Insert {
    Table() : Insert(EntityType::Table) {}
    CAD_ACCEPTS1(Table)
    std::uint64_t tableStyle = 0;
    Vec3 horizontalDir{1, 0, 0};
    std::vector<double> columnWidths, rowHeights;
    std::vector<TableCell> cells;  // row by row
    double textHeight = 0;         // text height of cells that set none; 0 = from the row height
    double cellMargin = 0.06;
    bool titleSuppressed = false, headerSuppressed = false;
    int flowDirection = 0;  // 0 down, 1 up
};

// VIEWPORT: a window of a layout onto model space. The first one of each
// layout (id 1) is not a window but the layout's own paper view.
struct Viewport : Entity {
    Viewport() : Entity(EntityType::Viewport) {}
    CAD_ACCEPTS1(Viewport)
    static constexpr int kNonRectangular = 0x10000;  // status flag: clipped by `clipBoundary`
    static constexpr int kOff = 0x20000;             // status flag: switched off
    Vec3 centre;                                     // 10: paper space
    double width = 0, height = 0;                    // 40, 41: paper units
    int id = 0;                                      // 69; 0 when the file does not say
    int statusFlags = 0;                             // 90
    Vec2 viewCentre;                                 // 12: display coordinates (relative to the target)
    Vec3 viewTarget;                                 // 17
    Vec3 viewDirection{0, 0, 1};                     // 16
    double viewHeight = 0;                           // 45: model units shown top to bottom
    double twist = 0;                                // 51: radians
    bool hasView = false;                            // the view fields above were read
    std::vector<std::string> frozenLayers;           // frozen in this viewport only
    // Readers that meet the layers by handle before their names are known
    // keep the handles here until the end of the file.
    std::vector<std::uint64_t> frozenLayerHandles;
    std::uint64_t clipBoundary = 0;  // 340: paper-space entity bounding it
    bool off() const { return statusFlags & kOff; }
    bool clipsToBoundary() const { return (statusFlags & kNonRectangular) && clipBoundary != 0; }
};

// An entity of a class the readers do not know (ACAD_PROXY_ENTITY, an
// add-on's wall or door), drawn from the graphics stored with it; also a
// MESH or a solid, drawn as the edges its own data gives. The
// graphics are ordinary entities in world coordinates, drawn like a block
// inserted without transform: BYBLOCK and layer "0" stand for the proxy.
struct ProxyEntity : Entity {
    ProxyEntity() : Entity(EntityType::Proxy) {}
    CAD_ACCEPTS1(Proxy)
    std::string className;  // "TCH_WALL"; counted under it
    EntityList graphics;
    // The graphics as stored, until expandProxyGraphics() turns them into
    // `graphics` (it needs the drawing's layer and linetype tables).
    std::vector<std::uint8_t> graphicsData;
};

#undef CAD_ACCEPTS1

struct Layer {
    std::string name;
    int color = 7;  // 1..255 (the file's negative value means off; kept positive here)
    std::int32_t trueColor = -1;
    std::string linetype = "CONTINUOUS";
    int lineweight = kLineweightDefault;
    bool on = true;
    bool frozen = false;
    bool locked = false;
    bool plot = true;
    std::int32_t transparency = -1;
};

struct LinetypeElement {
    double length = 0;  // + dash, - gap, 0 dot
    // Embedded text or shape (code 74 != 0); drawn as a gap by simple renderers.
    bool isText = false, isShape = false;
    std::string text;
    int shapeNumber = 0;
    double scale = 1, rotation = 0;
    Vec2 offset;
    std::string style;
};

struct Linetype {
    std::string name;
    std::string description;
    std::vector<double> pattern;            // lengths: + dash, - gap, 0 dot; empty = continuous
    std::vector<LinetypeElement> elements;  // same lengths with complex details
    double totalLength = 0;
};

struct TextStyle {
    std::string name;
    std::string fontFile;     // code 3 (shx or ttf)
    std::string bigFontFile;  // code 4
    std::string fontFamily;   // TrueType family from extended data, if any
    double height = 0;        // 0 = not fixed
    double widthFactor = 1;
    double oblique = 0;  // radians
    int flags = 0;       // 70: 1 shape file, 4 vertical
    int generation = 0;  // 71: 2 backwards, 4 upside down
    // TrueType face flags, with fontFamily.
    bool bold = false, italic = false;
};

struct Block {
    std::string name;
    Vec3 basePoint;
    int flags = 0;         // 1 anonymous, 2 has attributes, 4 xref, 8 xref overlay, 16 external
    std::string xrefPath;  // code 1
    std::string description;
    EntityList entities;
    bool isXref() const { return flags & 4; }
};

// A view as the CAD program last showed it: the middle of the window and the
// height it spanned, in the coordinates of its space.
struct SavedView {
    bool valid = false;
    Vec2 centre;
    double height = 0;
    double aspect = 0;  // width / height of the window; 0 = unknown
    double twist = 0;   // radians
    Vec3 target;
    Vec3 direction{0, 0, 1};
    bool planView() const { return direction.x == 0 && direction.y == 0 && direction.z > 0; }
};

// How a layout is put on paper (the plot settings stored with it).
struct PlotSettings {
    static constexpr int kPlotCentred = 4;     // flag: plot centred on the paper
    static constexpr int kStandardScale = 16;  // flag: `standardScale` applies
    static constexpr int kPrintLineweights = 128;
    std::string pageSetup;   // 1
    std::string device;      // 2: printer or plotter configuration
    std::string paperName;   // 4: canonical media name
    double paperWidth = 0;   // 44: mm, as the paper lies in the printer
    double paperHeight = 0;  // 45: mm
    double marginLeft = 0, marginBottom = 0, marginRight = 0, marginTop = 0;  // 40..43: mm
    Vec2 origin;                // 46, 47: plot origin offset, mm
    Vec2 windowMin, windowMax;  // 48/49, 140/141: plot window
    double paperUnits = 1;      // 142: numerator of the custom scale
    double drawingUnits = 1;    // 143: denominator
    int flags = 0;              // 70
    int paperUnit = 1;          // 72: 0 inches, 1 millimetres, 2 pixels
    int rotation = 0;           // 73: quarter turns counter-clockwise
    int plotType = 5;           // 74: 0 display 1 extents 2 limits 3 view 4 window 5 layout
    int standardScaleType = 0;  // 75: 0 = scaled to fit
    double standardScale = 1;   // 147
    std::string styleSheet;     // 7: plot style table ("monochrome.ctb" prints black)
    bool hasPaper() const { return paperWidth > 0 && paperHeight > 0; }
    // Paper units per drawing unit, or 0 when the layout is scaled to fit.
    double plotScale() const;
    // Millimetres of paper per paper-space unit.
    double mmPerUnit() const { return paperUnit == 0 ? 25.4 : 1.0; }
};

// A tab of the drawing: the model, or a sheet (paper space).
struct Layout {
    std::string name;
    int tabOrder = 0;  // 0 for the model
    bool model = false;
    std::string blockName;  // block holding its entities ("*Paper_Space", "*Paper_Space0"...)
    std::uint64_t handle = 0;
    PlotSettings plot;
    Vec2 limMin, limMax;  // 10, 11
    Vec3 extMin, extMax;  // 14, 15
    // Entities a reader keeps here rather than in a block (formats without
    // blocks, such as DWF sheets); used when `blockName` is empty.
    std::shared_ptr<EntityList> entities;
};

struct Header {
    std::string version;                 // $ACADVER, e.g. "AC1015"
    std::string codepage;                // $DWGCODEPAGE, e.g. "ANSI_936"
    int insUnits = 0;                    // $INSUNITS
    double ltScale = 1.0;                // $LTSCALE
    double celtScale = 1.0;              // $CELTSCALE
    bool psLtScale = true;               // $PSLTSCALE
    int measurement = 1;                 // $MEASUREMENT: 0 imperial, 1 metric
    Vec3 extMin, extMax;                 // $EXTMIN / $EXTMAX as read
    bool hasExtents = false;             // both were present and extMin <= extMax
    Vec2 limMin, limMax;                 // $LIMMIN / $LIMMAX
    int pdMode = 0;                      // $PDMODE
    double pdSize = 0;                   // $PDSIZE
    double textSize = 2.5;               // $TEXTSIZE
    std::string textStyle = "STANDARD";  // $TEXTSTYLE
    bool fillMode = true;                // $FILLMODE
    int lwDisplay = 0;                   // $LWDISPLAY
    std::string dimStyle = "STANDARD";   // $DIMSTYLE
    bool tileMode = true;                // $TILEMODE: 1 the model was current at save, 0 a layout
    Vec2 pLimMin, pLimMax;               // $PLIMMIN / $PLIMMAX of the active layout
};

// One printed sheet of a published drawing (DWF, DWFx): its paper and what is
// drawn on it, in millimetres on the paper. The sheet shown in model space
// has its entities there and none here.
struct Sheet {
    std::string name;
    double paperWidth = 0, paperHeight = 0;
    std::int32_t paperColor = 0xFFFFFF;  // 0xRRGGBB
    bool inModelSpace = false;
    EntityList entities;
};

class Drawing {
public:
    std::string sourcePath;  // the file it was read from; "" for bytes from memory
    Header header;
    std::vector<Layer> layers;
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> textStyles;
    std::vector<Block> blocks;      // every block definition except *Model_Space
    EntityList entities;            // model space, in file order
    EntityList paperSpaceEntities;  // entities of the active layout (code 67 = 1)
    std::vector<DimStyle> dimStyles;
    std::vector<MLineStyle> mlineStyles;
    std::vector<MLeaderStyle> mleaderStyles;
    // Model and sheets in tab order, the model first (finishLayouts()).
    std::vector<Layout> layouts;
    int activeLayout = -1;      // the sheet whose entities are paperSpaceEntities
    SavedView modelView;        // the model's active viewport at save time
    std::vector<Sheet> sheets;  // DWF sheets, in plot order; empty for DXF and DWG
    // What the file held, counted in its own terms when they differ from the
    // entity types (DWF: by opcode family); empty otherwise.
    std::map<std::string, int> sourceCounts;

    // Name look-ups are case-insensitive, as in the CAD formats. Readers call
    // buildIndex() once after filling the tables; without it the look-up scans.
    const Layer* findLayer(std::string_view name) const;
    const Linetype* findLinetype(std::string_view name) const;
    const TextStyle* findTextStyle(std::string_view name) const;
    const Block* findBlock(std::string_view name) const;
    const DimStyle* findDimStyle(std::string_view name) const;
    // Multiline and multileader styles are referred to by handle; an MLINE
    // also names its style, which is tried when the handle is unknown.
    const MLineStyle* findMLineStyle(std::uint64_t handle, std::string_view name = {}) const;
    const MLeaderStyle* findMLeaderStyle(std::uint64_t handle) const;
    void buildIndex();

    // Extents of the model-space geometry, inserts expanded (XLINE/RAY ignored,
    // curves bounded conservatively). Invalid box when nothing is drawable.
    Box3 computeExtents() const;
    // The same over another list of this drawing's entities (a sheet's).
    Box3 computeExtents(const EntityList& list) const;

    // Counts of model-space entities by type name (inserts not expanded).
    std::map<std::string, int> entityCounts() const;
    // The same for the paper-space entities of the active layout.
    std::map<std::string, int> paperEntityCounts() const;

    // Readers call this once the layouts they found are in: puts them in tab
    // order with the model first, adds the model and (for paper space without
    // a layout record, as in R12-R14 files) a sheet when missing, and finds
    // the active sheet by its block name.
    void finishLayouts();
    // The tab that was current at save time: the model when $TILEMODE is 1.
    int currentLayout() const;
    // A layout's entities: the model's are `entities`, the active sheet's
    // `paperSpaceEntities`, the others' those of their block.
    const EntityList& entitiesOf(const Layout& layout) const;

private:
    std::map<std::string, std::size_t, std::less<>> layerIndex_, linetypeIndex_, styleIndex_, blockIndex_,
        dimStyleIndex_;
    bool indexed_ = false;
};

// Resolves the %%-codes of TEXT/ATTRIB strings: %%c -> diameter sign (U+00D8, which
// every text font has), %%d ->
// degree, %%p -> plus-minus, %%% -> %, %%nnn -> character nnn (127..129: the
// degree, plus-minus and diameter signs, where shape fonts keep them); a field
// still in code form (%<\AcVar ...>%) shows as "####"; %%u / %%o
// (underline / overline toggles) are dropped and reported through the flags.
std::string decodeTextSpecials(std::string_view s, bool* hasUnderline = nullptr, bool* hasOverline = nullptr);
// Same, and marks what %%u and %%o switch on: one byte per code point of the
// result, bit 1 underline, bit 2 overline.
std::string decodeTextSpecials(std::string_view s, std::vector<std::uint8_t>& decorations);

// Parses MTEXT formatting codes into paragraphs of runs. Relative heights
// (\H2x;) are taken against baseHeight; with 0 they stay 0 (= entity height).
std::vector<MTextParagraph> parseMText(std::string_view raw, double baseHeight = 0);

// Uppercase ASCII copy, for case-insensitive names.
std::string upperAscii(std::string_view s);

}  // namespace cad
