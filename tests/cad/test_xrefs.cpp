// External references: a drawing written by the test referencing another
// draws both; missing files and cycles end in warnings.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "DxfFixture.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/Xrefs.h"
#include "cad/render/Resolve.h"

namespace {

// A drawing with a LINE on `layer` and, when `xref` is given, a block "REF"
// that is the external drawing `xref`, inserted at (100, 0).
std::string drawing(const std::string& layer, const std::string& xref = {}) {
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
    std::string ents = cadtest::tags({{0, "LINE"}, {8, layer}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "10"}});
    if (!xref.empty()) {
        blocks = cadtest::tags({{0, "SECTION"},
                                {2, "BLOCKS"},
                                {0, "BLOCK"},
                                {8, "0"},
                                {2, "REF"},
                                {70, "4"},
                                {10, "0"},
                                {20, "0"},
                                {1, xref},
                                {0, "ENDBLK"},
                                {0, "ENDSEC"}});
        ents += cadtest::tags({{0, "INSERT"}, {8, "0"}, {2, "REF"}, {10, "100"}, {20, "0"}});
    }
    return cadtest::dxfFile("", ents, blocks);
}

void write(const QTemporaryDir& dir, const char* name, const std::string& content) {
    std::ofstream(QDir(dir.path()).filePath(name).toStdString(), std::ios::binary) << content;
}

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
    const cad::LoadResult r = cad::loadDrawingFile(QDir(dir.path()).filePath("plan.dxf").toStdString());
    ASSERT_TRUE(r.drawing);
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::MissingReference), 0) << warnings(r.diagnostics);
    const cad::Block* ref = r.drawing->findBlock("REF");
    ASSERT_TRUE(ref);
    ASSERT_EQ(ref->entities.size(), 1u);
    EXPECT_EQ(ref->entities[0]->layer, "REF|AXIS");
    EXPECT_TRUE(r.drawing->findLayer("REF|AXIS"));
    const auto resolved = cad::render::resolveDrawing(*r.drawing);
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
    EXPECT_EQ(cad::render::resolveDrawing(*missing.drawing)->diagnostics.notDrawnCounts().at("XREF"), 1);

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

}  // namespace
