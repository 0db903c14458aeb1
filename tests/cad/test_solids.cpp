// Meshes and solids drawn as their edges: the mesh cage from its edge list
// or faces, the modeller text's lines and elliptic arcs, hostile text kept
// bounded, and the DXF and DWG entities counted under their own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "DxfFixture.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/DrawingTexts.h"
#include "cad/render/Resolve.h"
#include "cad/render/TextSearch.h"
#include "cad/solids/AcisText.h"
#include "cad/solids/SubDMesh.h"

namespace {

using cad::EntityType;

// Plain modeller text, release 4.0 layout: a line, a half circle run
// against its curve, a tilted full ellipse and an edge on a curve this
// viewer does not draw.
const char* kSat400 =
    "400 0 1 0\n"
    "16 Autodesk AutoCAD 19 ASM 0\n"
    "1 9.9999999999999995e-007 1e-010\n"
    "body $-1 $1 $-1 $-1 #\n"
    "lump $-1 $-1 $2 $0 #\n"
    "shell $-1 $-1 $-1 $-1 $-1 $1 #\n"
    "edge $-1 $4 $5 $-1 $6 forward #\n"
    "vertex $-1 $3 $7 #\n"
    "vertex $-1 $3 $8 #\n"
    "straight-curve $-1 0 0 0 1 0 0 I I #\n"
    "point $-1 0 0 0 #\n"
    "point $-1 10 0 0 #\n"
    "edge $-1 $5 $11 $-1 $10 reversed #\n"
    "ellipse-curve $-1 10 5 0 0 0 1 0 -5 0 1 I I #\n"
    "vertex $-1 $9 $12 #\n"
    "point $-1 10 10 0 #\n"
    "edge $-1 $14 $14 $-1 $15 forward #\n"
    "vertex $-1 $13 $16 #\n"
    "ellipse-curve $-1 0 0 5 1 0 0 0 0 2 0.5 I I #\n"
    "point $-1 0 0 7 #\n"
    "edge $-1 $4 $5 $-1 $18 forward #\n"
    "intcurve-curve $-1 forward { exactcur 3 } I I #\n"
    "End-of-ACIS-data\n";

// The layout of newer writers: a history number and one more pointer in
// each record, parameters on the edge, counted strings, a placed body.
const char* kSat21500 =
    "21500 0 1 0\n"
    "@33 Autodesk AutoCAD 19 ASM 219.0.0 NT 0\n"
    "25.4 9.9999999999999995e-007 1e-010\n"
    "asmheader $-1 -1 @12 219.0.0.5600 #\n"
    "body $-1 -1 $-1 $-1 $-1 $2 #\n"
    "transform $-1 -1 1 0 0 0 1 0 0 0 1 100 200 0 1 no_rotate no_reflect no_shear #\n"
    "edge $-1 -1 $-1 $4 0 $5 10 $-1 $6 forward @7 unknown #\n"
    "vertex $-1 -1 $-1 $3 $7 #\n"
    "vertex $-1 -1 $-1 $3 $8 #\n"
    "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\n"
    "point $-1 -1 $-1 0 0 0 #\n"
    "point $-1 -1 $-1 10 0 0 #\n";

// Collects the entries of `list` whose `as<T>()` gives a non-null pointer, in list order. The
// pointers come from the list's own entries, so the list must outlive the result.
template <class T>
std::vector<const T*> all(const cad::EntityList& list) {
    std::vector<const T*> out;
    for (const auto& e : list)
        if (const T* t = e->as<T>()) out.push_back(t);
    return out;
}

// The release 4.0 text holds four edges. It must give one line, one elliptic arc and one polyline
// for the tilted ellipse, while the intcurve edge is only counted.
TEST(AcisText, LinesAndEllipticArcsOfRelease4) {
    cad::solids::AcisProblems problems;
    const cad::EntityList edges = cad::solids::acisEdges(kSat400, problems);
    const auto lines = all<cad::Line>(edges);
    const auto ellipses = all<cad::Ellipse>(edges);
    const auto tilted = all<cad::Polyline>(edges);
    ASSERT_EQ(lines.size(), 1u);
    // The line runs from point $7 at (0,0,0) to point $8 at (10,0,0), so its end x is 10.
    EXPECT_DOUBLE_EQ(lines[0]->end.x, 10);
    EXPECT_EQ(lines[0]->color, cad::kColorByBlock);
    // The half circle goes from (10,10) round the left side to (10,0).
    ASSERT_EQ(ellipses.size(), 1u);
    const cad::Ellipse& a = *ellipses[0];
    // The point at the middle parameter is centre + major·cos + minor·sin. The minor axis is the
    // major axis turned 90° anticlockwise and scaled by the ratio. The circle has centre (10,5)
    // and radius 5, so the middle of its left half lies at (5,5).
    const double mid = (a.startParam + a.endParam) / 2;
    const cad::Vec3 minor{-a.majorAxis.y * a.ratio, a.majorAxis.x * a.ratio, 0};
    EXPECT_NEAR(a.center.x + a.majorAxis.x * std::cos(mid) + minor.x * std::sin(mid), 5, 1e-9);
    EXPECT_NEAR(a.center.y + a.majorAxis.y * std::cos(mid) + minor.y * std::sin(mid), 5, 1e-9);
    // A half circle sweeps π whichever end the reversed edge starts from.
    EXPECT_NEAR(a.endParam - a.startParam, M_PI, 1e-9);
    // The ellipse standing on the x = 0 plane is a line in plan.
    ASSERT_EQ(tilted.size(), 1u);
    // maxX holds absolute values, so it starts at 0. The y bounds start far outside any vertex so
    // the first vertex sets them.
    double minY = 1e9, maxY = -1e9, maxX = 0;
    for (const auto& v : tilted[0]->vertices) {
        minY = std::min(minY, v.pt.y);
        maxY = std::max(maxY, v.pt.y);
        maxX = std::max(maxX, std::abs(v.pt.x));
    }
    // The tilted ellipse has centre (0,0,5), normal along x, major axis 2 along z and ratio 0.5.
    // In plan it becomes x = 0 with y from -1 to 1. The loose tolerance allows for samples that
    // miss the exact extremes.
    EXPECT_NEAR(minY, -1, 1e-3);
    EXPECT_NEAR(maxY, 1, 1e-3);
    EXPECT_NEAR(maxX, 0, 1e-12);
    // The curve an edge cannot be drawn on is counted under its record name, once per edge.
    EXPECT_EQ(problems.undrawnEdges.at("intcurve-curve"), 1);
    EXPECT_FALSE(problems.damaged);

    cad::Diagnostics diag;
    // The problem counts become not-drawn diagnostics. Their key joins the owning entity name and
    // the curve type.
    cad::solids::reportAcisProblems("3DSOLID", problems, diag);
    EXPECT_EQ(diag.notDrawnCounts().at("3DSOLID 的边（intcurve-curve）"), 1);
}

// The newer layout with a transform record. The body's transform moves the line (0,0,0)–(10,0,0)
// by (100,200,0), giving (100,200)–(110,200). The text has no end marker and is still not damaged.
TEST(AcisText, NewerLayoutWithPlacedBody) {
    cad::solids::AcisProblems problems;
    const cad::EntityList edges = cad::solids::acisEdges(kSat21500, problems);
    const auto lines = all<cad::Line>(edges);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->start.x, 100);
    EXPECT_DOUBLE_EQ(lines[0]->start.y, 200);
    EXPECT_DOUBLE_EQ(lines[0]->end.x, 110);
    EXPECT_FALSE(problems.damaged);
}

TEST(AcisText, CipherTurnsEachCharacterAboveTheSpace) {
    EXPECT_EQ(cad::solids::decipherAcis("mnjoo nl"), "21500 13");
    // Deciphering twice gives the text back, so the same call also enciphers.
    EXPECT_EQ(cad::solids::decipherAcis(cad::solids::decipherAcis(kSat400)), kSat400);
}

// Each case is run on its own. The edge count, the damaged flag and the binary flag must all match
// the expectation. Several malformed inputs yield no edges without being marked damaged, while a
// missing header, a string past the end and a negative record number are.
TEST(AcisText, HostileTextIsBoundedAndReported) {
    // A minimal release 4.0 header: version line, a one-word product line and the units line.
    const std::string head = "400 0 1 0\nx\n1 1e-6 1e-10\n";
    struct Case {
        const char* what;
        std::string text;
        bool damaged, binary;
        std::size_t edges;
    };
    const Case cases[] = {
        {"empty", "", false, false, 0},
        {"no header", "edge $-1 $1 $2 $-1 $3 forward #", true, false, 0},
        {"binary", "ACIS BinaryFile\x01\x02", false, true, 0},
        {"string past the end", head + "body $-1 @999999 x #", true, false, 0},
        {"pointers out of range", head + "edge $-1 $999 $-7 $-1 $123456789012 forward #", false, false, 0},
        {"record never closed", head + "edge $-1 $1 $2 $-1 $3 forward", false, false, 0},
        {"wrong record number", head + "-5 body $-1 #", true, false, 0},
        {"numbers missing",
         head + "edge $-1 $1 $1 $-1 $2 forward #\nvertex $-1 $0 $3 #\nstraight-curve $-1 1 #\n", false, false,
         0},
        {"not numbers",
         head + "edge $-1 $1 $2 $-1 $3 forward #\nvertex $-1 $0 $4 #\nvertex $-1 $0 $4 #\n"
                "ellipse-curve $-1 nan 0 0 0 0 1 1 0 0 1 #\npoint $-1 inf 0 0 #\n",
         false, false, 0},
        {"degenerate ellipse",
         head + "edge $-1 $1 $1 $-1 $2 forward #\nvertex $-1 $0 $3 #\n"
                "ellipse-curve $-1 0 0 0 0 0 0 0 0 0 1 #\npoint $-1 0 0 0 #\n",
         false, false, 0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case name.
        SCOPED_TRACE(c.what);
        cad::solids::AcisProblems problems;
        const cad::EntityList edges = cad::solids::acisEdges(c.text, problems);
        EXPECT_EQ(edges.size(), c.edges);
        EXPECT_EQ(problems.damaged, c.damaged);
        EXPECT_EQ(problems.binary, c.binary);
    }
}

TEST(SubDMesh, EdgeListOrFaceSidesEachOnce) {
    cad::solids::SubDMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each face is a count followed by that many vertex indices: triangles (0,1,2) and (0,2,3).
    // Their six sides include 0–2 twice, which is kept once, giving 5.
    mesh.faceList = {3, 0, 1, 2, 3, 0, 2, 3};
    cad::solids::MeshProblems problems;
    // Two triangles: four sides and the shared diagonal once.
    EXPECT_EQ(cad::solids::meshWireframe(mesh, problems).size(), 5u);
    // When an edge list is present it is drawn instead of face sides. The pairs are (0,1), (1,2)
    // and (2,9). Index 9 is past the four vertices, so that pair is dropped and counted.
    mesh.edges = {0, 1, 1, 2, 2, 9};
    const cad::EntityList lines = cad::solids::meshWireframe(mesh, problems);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(problems.badIndices, 1);
    // A face count running past the list is cut, not read beyond.
    mesh.edges.clear();
    // The first triangle gives 3 sides. The second face claims 7 indices with only 2 left, so the
    // list is cut and that face adds no line.
    mesh.faceList = {3, 0, 1, 2, 7, 0, 1};
    // Reset so the bad index counted above does not carry into this check.
    problems = {};
    EXPECT_EQ(cad::solids::meshWireframe(mesh, problems).size(), 3u);
    EXPECT_TRUE(problems.faceListCut);
}

// The cipher is its own inverse, so deciphering plain text enciphers it.
std::string encipher(const std::string& plain) {
    return cad::solids::decipherAcis(plain);
}

// The text as a writer splits it: a code 1 per line, long lines continued
// with code 3.
std::vector<std::pair<int, std::string>> satTags(const std::string& plain) {
    // Each newline-ended line is split into chunks of at most 20 characters. The first chunk gets
    // code 1 and the rest code 3, so a 27-character line gives a code 1 of 20 characters and a
    // code 3 of 7. The do-while still emits one code 1 for an empty line.
    std::vector<std::pair<int, std::string>> t;
    std::size_t at = 0;
    while (at < plain.size()) {
        std::size_t nl = plain.find('\n', at);
        // A last line without a newline runs to the end of the text.
        if (nl == std::string::npos) nl = plain.size();
        std::string line = plain.substr(at, nl - at);
        bool first = true;
        do {
            t.push_back({first ? 1 : 3, encipher(line.substr(0, 20))});
            line = line.size() > 20 ? line.substr(20) : "";
            first = false;
        } while (!line.empty());
        at = nl + 1;
    }
    return t;
}

TEST(SolidsInDxf, MeshAndSolidsAreDrawnAndCountedUnderTheirNames) {
    // A square mesh with 4 vertices (code 92), a face list of 8 values (93), 2 edges (94) as the
    // pairs (0,1) and (1,2), and 2 crease values (95).
    std::vector<std::pair<int, std::string>> mesh = {
        {0, "MESH"}, {5, "A1"},  {100, "AcDbEntity"}, {8, "M"},  {100, "AcDbSubDMesh"},
        {71, "2"},   {72, "0"},  {91, "0"},           {92, "4"}, {10, "0"},
        {20, "0"},   {30, "0"},  {10, "1"},           {20, "0"}, {30, "0"},
        {10, "1"},   {20, "1"},  {30, "0"},           {10, "0"}, {20, "1"},
        {30, "0"},   {93, "8"},  {90, "3"},           {90, "0"}, {90, "1"},
        {90, "2"},   {90, "3"},  {90, "0"},           {90, "2"}, {90, "3"},
        {94, "2"},   {90, "0"},  {90, "1"},           {90, "1"}, {90, "2"},
        {95, "2"},   {140, "0"}, {140, "0"},          {90, "0"},
    };
    // A solid whose modeller text follows version 1, enciphered and split as a writer would.
    std::vector<std::pair<int, std::string>> solid = {
        {0, "3DSOLID"}, {5, "A2"}, {100, "AcDbEntity"}, {8, "S"}, {100, "AcDbModelerGeometry"}, {70, "1"},
    };
    for (auto& t : satTags(kSat400)) solid.push_back(t);
    solid.push_back({100, "AcDb3dSolid"});
    // A region carrying the newer layout, which resolves to one placed line.
    std::vector<std::pair<int, std::string>> region = {
        {0, "REGION"}, {5, "A3"}, {100, "AcDbEntity"}, {8, "S"}, {100, "AcDbModelerGeometry"}, {70, "1"},
    };
    for (auto& t : satTags(kSat21500)) region.push_back(t);
    // 2013 and later keep the data elsewhere: counted, not drawn.
    std::vector<std::pair<int, std::string>> empty = {
        {0, "3DSOLID"}, {5, "A4"}, {100, "AcDbEntity"}, {8, "S"}, {100, "AcDbModelerGeometry"}, {70, "1"},
    };
    // Four entities are read from the one ENTITIES section.
    const cad::LoadResult r = cadtest::readString(cadtest::dxfFile(
        "", cadtest::tags(mesh) + cadtest::tags(solid) + cadtest::tags(region) + cadtest::tags(empty)));
    ASSERT_TRUE(r.drawing);
    const auto counts = r.drawing->entityCounts();
    EXPECT_EQ(counts.at("MESH"), 1);
    EXPECT_EQ(counts.at("3DSOLID"), 1);
    EXPECT_EQ(counts.at("REGION"), 1);
    // The solid with no modeller text is not kept as an entity. It shows up in the not-drawn
    // counts instead of in the entity counts.
    ASSERT_EQ(r.drawing->entities.size(), 3u);
    const auto* m = r.drawing->entities[0]->as<cad::ProxyEntity>();
    const auto* s = r.drawing->entities[1]->as<cad::ProxyEntity>();
    const auto* g = r.drawing->entities[2]->as<cad::ProxyEntity>();
    ASSERT_TRUE(m && s && g);
    EXPECT_EQ(m->graphics.size(), 2u);  // the edge list, not the face sides
    EXPECT_EQ(m->layer, "M");
    // The line, the half circle and the tilted ellipse, without the intcurve edge.
    EXPECT_EQ(s->graphics.size(), 3u);
    EXPECT_EQ(g->graphics.size(), 1u);
    const auto& notDrawn = r.diagnostics.notDrawnCounts();
    EXPECT_EQ(notDrawn.at("3DSOLID"), 1);
    EXPECT_EQ(notDrawn.at("3DSOLID 的边（intcurve-curve）"), 1);

    // Extents come from the resolved drawing. The region's placed line ends at x = 110, and the
    // tilted ellipse reaches y = -1 in plan.
    const auto resolved = cad::render::resolveDrawing(*r.drawing);
    EXPECT_NEAR(resolved->extents.maxX, 110, 1e-6);  // the placed region
    EXPECT_NEAR(resolved->extents.minY, -1, 1e-3);   // the tilted ellipse
}

// A missing sample file yields a result with no drawing, which the caller turns into a skip.
cad::LoadResult loadSample(const char* relative) {
    const std::filesystem::path f = std::filesystem::path(PLENDOR_SAMPLES_DIR) / relative;
    if (!std::filesystem::exists(f)) return {};
    return cad::loadDrawingFile(f.string());
}

// Sums the graphics of every proxy entity with the given class name. It counts those entities into
// `entities`, which is reset first.
std::size_t edgesOf(const cad::Drawing& d, std::string_view className, int& entities) {
    std::size_t n = 0;
    entities = 0;
    for (const auto& e : d.entities)
        if (const auto* p = e->as<cad::ProxyEntity>(); p && p->className == className) {
            ++entities;
            n += p->graphics.size();
        }
    return n;
}

// An expected count of 0 only requires at least one entity of that type. Every file must load
// without damaged-object warnings.
TEST(SolidsInSamples, MeshesAndSolidsOfDxfAndDwg) {
    struct Case {
        const char* file;
        const char* type;
        int entities;
    };
    const Case cases[] = {
        {"dxf/aspose-java/CADConversion/conic_pyramid.dxf", "3DSOLID", 0},
        {"dxf/acadsharp/sample_2018_ascii.dxf", "MESH", 2},
        {"dwg/AC1032/acadsharp/sample_2018.dwg", "MESH", 2},
        {"dwg/AC1015/libredwg/2000/Cone.dwg", "3DSOLID", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const cad::LoadResult r = loadSample(c.file);
        // GTEST_SKIP ends the whole test, so any sample listed after the first missing one is not
        // checked.
        if (!r.drawing) GTEST_SKIP() << "samples missing";
        int entities = 0;
        EXPECT_GT(edgesOf(*r.drawing, c.type, entities), 0u);
        if (c.entities > 0)
            EXPECT_EQ(entities, c.entities);
        else
            EXPECT_GT(entities, 0);
        EXPECT_EQ(r.diagnostics.count(cad::WarningCode::DamagedObject), 0);
    }
}

// Text inside a proxy entity's graphics must be found both by the drawing's text list and by the
// viewer's search over the resolved drawing.
TEST(ProxyTexts, DrawingTextsSeeTheLabelsOfCustomObjects) {
    cad::Drawing d;
    auto p = std::make_unique<cad::ProxyEntity>();
    auto t = std::make_unique<cad::Text>();
    t->text = "轴线 A";
    t->height = 2.5;
    p->graphics.push_back(std::move(t));
    d.entities.push_back(std::move(p));
    const auto texts = cad::drawingTexts(d);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "轴线 A");
    // The viewer's find reads the resolved drawing, where they are texts too.
    const auto found = cad::render::gatherTexts(*cad::render::resolveDrawing(d));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "轴线 A");
}

}  // namespace
