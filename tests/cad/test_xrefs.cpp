// External references: a drawing written by the test referencing another
// draws both; missing files and cycles end in warnings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "DxfFixture.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/Xrefs.h"
#include "cad/render/Resolve.h"

namespace {

// A drawing with a LINE on `layer` and, when `xref` is given, a block "REF"
// that is the external drawing `xref`, inserted at (100, 0).
std::string drawing(const std::string& layer, const std::string& xref = {}, const char* blockFlags = "4") {
    // Without an xref the drawing gets a layer table defining `layer` with colour 3. With an xref
    // this is replaced by a BLOCKS section, so no layer table is written.
    std::string blocks = cadtest::tags({{0, "SECTION"},
                                        {2, "TABLES"},
                                        {0, "TABLE"},
                                        {2, "LAYER"},
                                        {0, "LAYER"},
                                        {2, layer},
                                        {70, "0"},
                                        {62, "3"},
                                        {0, "ENDTAB"},
                                        {0, "ENDSEC"}});
    // The line runs from (0,0) to (10,10), so inserting it at (100,0) puts its far end at x = 110.
    std::string ents = cadtest::tags({{0, "LINE"}, {8, layer}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "10"}});
    if (!xref.empty()) {
        // Block REF is empty. Code 1 holds the path, and the flags default to 4, the DXF external
        // reference bit.
        blocks = cadtest::tags({{0, "SECTION"},
                                {2, "BLOCKS"},
                                {0, "BLOCK"},
                                {8, "0"},
                                {2, "REF"},
                                {70, blockFlags},
                                {10, "0"},
                                {20, "0"},
                                {1, xref},
                                {0, "ENDBLK"},
                                {0, "ENDSEC"}});
        ents += cadtest::tags({{0, "INSERT"}, {8, "0"}, {2, "REF"}, {10, "100"}, {20, "0"}});
    }
    return cadtest::dxfFile("", ents, blocks);
}

// Binary mode keeps the newlines as written. The temporary stream is flushed and closed at the end
// of the statement, before any load.
void write(const QTemporaryDir& dir, const char* name, const std::string& content) {
    std::ofstream(QDir(dir.path()).filePath(name).toStdString(), std::ios::binary) << content;
}

// Joins the warning messages with ';' for failure output and for substring searches.
std::string warnings(const cad::Diagnostics& d) {
    std::string s;
    for (const auto& w : d.warnings()) s += w.message + ";";
    return s;
}

TEST(Xrefs, AReferencedDrawingIsDrawnWithItsLayersNamedByTheReference) {
    QTemporaryDir dir;
    write(dir, "grid.dxf", drawing("AXIS"));
    // Stored as a Windows path elsewhere: found by its bare name.
    write(dir, "plan.dxf", drawing("WALL", "C:\\shared\\grid.dxf"));
    // The stored path points to another folder. The loader must still find grid.dxf beside
    // plan.dxf by its bare name.
    const cad::LoadResult r = cad::loadDrawingFile(QDir(dir.path()).filePath("plan.dxf").toStdString());
    ASSERT_TRUE(r.drawing);
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::MissingReference), 0) << warnings(r.diagnostics);
    const cad::Block* ref = r.drawing->findBlock("REF");
    ASSERT_TRUE(ref);
    ASSERT_EQ(ref->entities.size(), 1u);
    // Layers of the referenced drawing are renamed as block name, '|' and original layer.
    EXPECT_EQ(ref->entities[0]->layer, "REF|AXIS");
    EXPECT_TRUE(r.drawing->findLayer("REF|AXIS"));
    const auto resolved = cad::render::resolveDrawing(*r.drawing);
    // Two primitives: plan's own line and the grid's line reached through the insert.
    EXPECT_EQ(resolved->prims.size(), 2u);
    EXPECT_DOUBLE_EQ(resolved->extents.maxX, 110);  // the grid's line, moved by the insert
    EXPECT_GE(resolved->layerIndex("REF|AXIS"), 0);
}

TEST(Xrefs, MissingFilesAndCyclesWarn) {
    QTemporaryDir dir;
    write(dir, "plan.dxf", drawing("WALL", "nothere.dxf"));
    const cad::LoadResult missing = cad::loadDrawingFile(QDir(dir.path()).filePath("plan.dxf").toStdString());
    ASSERT_TRUE(missing.drawing);
    EXPECT_NE(warnings(missing.diagnostics).find("找不到外部参照：nothere.dxf"), std::string::npos)
        << warnings(missing.diagnostics);
    // An xref that could not be loaded is counted as not drawn under "XREF" by the resolver.
    EXPECT_EQ(cad::render::resolveDrawing(*missing.drawing)->diagnostics.notDrawnCounts().at("XREF"), 1);

    // a references b and b references a, a cycle of two.
    write(dir, "a.dxf", drawing("A", "b.dxf"));
    write(dir, "b.dxf", drawing("B", "a.dxf"));
    const cad::LoadResult r = cad::loadDrawingFile(QDir(dir.path()).filePath("a.dxf").toStdString());
    ASSERT_TRUE(r.drawing);
    EXPECT_NE(warnings(r.diagnostics).find("外部参照循环引用"), std::string::npos) << warnings(r.diagnostics);
    // b is drawn inside a; a is not drawn again inside b.
    EXPECT_EQ(r.drawing->findBlock("REF")->entities.size(), 2u);
    EXPECT_TRUE(r.drawing->findBlock("REF|REF"));
    EXPECT_TRUE(r.drawing->findBlock("REF|REF")->entities.empty());
}

TEST(Xrefs, DwgDrawingsAndOverlays) {
    // DWG xrefs are checked against a sample file and skipped when the samples are absent.
    const std::string dwg = std::string(PLENDOR_SAMPLES_DIR) + "/dwg/AC1015/libredwg/2000/Line.dwg";
    if (!QFile::exists(QString::fromStdString(dwg))) GTEST_SKIP() << "samples missing";
    QTemporaryDir dir;
    // There is no DWG writer: the test refers to a sample where it lies.
    write(dir, "plan.dxf", drawing("WALL", dwg));
    const cad::LoadResult r = cad::loadDrawingFile(QDir(dir.path()).filePath("plan.dxf").toStdString());
    ASSERT_TRUE(r.drawing);
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::MissingReference), 0) << warnings(r.diagnostics);
    ASSERT_TRUE(r.drawing->findBlock("REF"));
    EXPECT_FALSE(r.drawing->findBlock("REF")->entities.empty());

    // site attaches plan, which overlays grid: the grid shows in plan only.
    write(dir, "grid.dxf", drawing("AXIS"));
    // Flags 12 add the DXF overlay bit to the xref bit. plan2 overlays grid, and site attaches
    // plan2.
    write(dir, "plan2.dxf", drawing("WALL", "grid.dxf", "12"));
    write(dir, "site.dxf", drawing("SITE", "plan2.dxf"));
    const cad::LoadResult plan = cad::loadDrawingFile(QDir(dir.path()).filePath("plan2.dxf").toStdString());
    ASSERT_TRUE(plan.drawing);
    // Loaded on its own, plan2 draws the overlaid grid's one line.
    EXPECT_EQ(plan.drawing->findBlock("REF")->entities.size(), 1u);
    const cad::LoadResult site = cad::loadDrawingFile(QDir(dir.path()).filePath("site.dxf").toStdString());
    ASSERT_TRUE(site.drawing);
    EXPECT_EQ(site.drawing->findBlock("REF")->entities.size(), 2u);  // plan's line and its insert
    const cad::Block* nested = site.drawing->findBlock("REF|REF");
    // Inside site the overlay is not followed: the nested block is either absent or empty.
    EXPECT_TRUE(!nested || nested->entities.empty());
    EXPECT_EQ(site.diagnostics.count(cad::WarningCode::MissingReference), 0) << warnings(site.diagnostics);
}

// An insert whose extension dictionary leads (ACAD_FILTER, SPATIAL) to a
// SPATIAL_FILTER: `corners` in the host's coordinates at clip time, the
// inverse transform of an insert at (100, 0).
std::string clippedPlan(const std::string& block, const char* blockFlags, const std::string& xref,
                        const std::string& corner) {
    // A plain block holds its own line from (0,0) to (10,10). An xref block holds only the path
    // and takes the line from the referenced file.
    const std::string blocks =
        cadtest::tags({{0, "SECTION"},
                       {2, "BLOCKS"},
                       {0, "BLOCK"},
                       {8, "0"},
                       {2, block},
                       {70, blockFlags},
                       {10, "0"},
                       {20, "0"},
                       {1, xref}}) +
        (xref.empty() ? cadtest::tags({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "10"}})
                      : std::string()) +
        cadtest::tags({{0, "ENDBLK"}, {0, "ENDSEC"}});
    // Two boundary points, (100,-1) and (corner,5), with normal (0,0,1) and origin 0. Code 71 is 1
    // and codes 72 and 73 are 0.
    std::vector<std::pair<int, std::string>> filter = {{0, "SPATIAL_FILTER"},
                                                       {5, "D3"},
                                                       {100, "AcDbFilter"},
                                                       {100, "AcDbSpatialFilter"},
                                                       {70, "2"},
                                                       {10, "100"},
                                                       {20, "-1"},
                                                       {10, corner},
                                                       {20, "5"},
                                                       {210, "0"},
                                                       {220, "0"},
                                                       {230, "1"},
                                                       {11, "0"},
                                                       {21, "0"},
                                                       {31, "0"},
                                                       {71, "1"},
                                                       {72, "0"},
                                                       {73, "0"}};
    // The first 12 values form the 3×4 inverse insert transform, whose -100 moves host x back by
    // the insert's offset. The second 12 values form an identity.
    for (const char* v : {"1", "0", "0", "-100", "0", "1", "0", "0", "0", "0", "1", "0"})
        filter.push_back({40, v});
    for (const char* v : {"1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0"})
        filter.push_back({40, v});
    // The chain runs from extension dictionary D1, through ACAD_FILTER to D2, then SPATIAL to the
    // filter D3.
    const std::string objects = cadtest::tags({{0, "SECTION"},
                                               {2, "OBJECTS"},
                                               {0, "DICTIONARY"},
                                               {5, "D1"},
                                               {100, "AcDbDictionary"},
                                               {3, "ACAD_FILTER"},
                                               {360, "D2"},
                                               {0, "DICTIONARY"},
                                               {5, "D2"},
                                               {100, "AcDbDictionary"},
                                               {3, "SPATIAL"},
                                               {360, "D3"}}) +
                                cadtest::tags(filter) + cadtest::tags({{0, "ENDSEC"}});
    // Insert C1 reaches the filter through its ACAD_XDICTIONARY group pointing at D1.
    const std::string ents = cadtest::tags({{0, "INSERT"},
                                            {5, "C1"},
                                            {102, "{ACAD_XDICTIONARY"},
                                            {360, "D1"},
                                            {102, "}"},
                                            {8, "0"},
                                            {2, block},
                                            {10, "100"},
                                            {20, "0"}});
    // Blocks and objects share the third argument, so the OBJECTS section follows BLOCKS.
    return cadtest::dxfFile("", ents, blocks + objects);
}

TEST(Xrefs, ClippedInsertsAndXrefsDrawOnlyInsideTheBoundary) {
    QTemporaryDir dir;
    write(dir, "grid.dxf", drawing("AXIS"));
    struct Case {
        const char* what;
        const char* flags;
        std::string xref;
    };
    // Both cases draw the same line, either from the block itself or from grid.dxf.
    const Case cases[] = {{"block", "0", ""}, {"xref", "4", "grid.dxf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With corner 105 the boundary spans x 100 to 105 and y -1 to 5 in host coordinates.
        write(dir, "plan.dxf", clippedPlan("REF", c.flags, c.xref, "105"));
        const cad::LoadResult r = cad::loadDrawingFile(QDir(dir.path()).filePath("plan.dxf").toStdString());
        ASSERT_TRUE(r.drawing);
        ASSERT_EQ(r.drawing->entities.size(), 1u);
        const auto* ins = r.drawing->entities[0]->as<cad::Insert>();
        ASSERT_TRUE(ins && ins->clip);
        // The two stored corners are expanded to a four-point rectangle.
        EXPECT_EQ(ins->clip->boundary.size(), 4u);
        // The line from (100,0) to (110,10) is cut at x = 105.
        const auto resolved = cad::render::resolveDrawing(*r.drawing);
        // The inserted line y = x - 100 leaves the boundary at x = 105, where y = 5.
        EXPECT_NEAR(resolved->extents.minX, 100, 1e-9);
        EXPECT_NEAR(resolved->extents.maxX, 105, 1e-9);
        EXPECT_NEAR(resolved->extents.maxY, 5, 1e-9);
    }
}

}  // namespace
