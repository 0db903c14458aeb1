// DWF packages: the zip layer and its bomb checks, manifests and sheets, DWFx
// pages and their path geometry, and the sample files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "DwfFixture.h"
#include "cad/dwf/DwfPackage.h"
#include "cad/dwf/DwfReader.h"
#include "cad/dwf/RasterFile.h"
#include "cad/dwf/XmlDocument.h"
#include "cad/dwf/XpsGeometry.h"
#include "cad/io/DrawingLoader.h"

namespace fs = std::filesystem;
using cadtest::Zip;

namespace {

// Root of the sample files, taken from the PLENDOR_SAMPLES_DIR build definition.
const fs::path kSamples = fs::path(PLENDOR_SAMPLES_DIR) / "dwf";

// True if any warning's message contains part as a substring.
bool hasWarning(const cad::LoadResult& r, const std::string& part) {
    for (const auto& w : r.diagnostics.warnings())
        if (w.message.find(part) != std::string::npos) return true;
    return false;
}

// A DWF 6 package of one sheet on A4 paper (millimetres) whose W2D is `w2d`.
// Writers differ on where zip offsets count from: the file's start (prefix
// included) or the zip's own.
std::string dwf6(const std::string& w2d, bool offsetsFromFileStart = true) {
    const bool deflated = true;
    // The &amp; in the title must come back decoded as the sheet name, and the descriptor's href
    // uses a backslash that the package lookup has to resolve.
    const std::string manifest =
        "<dwf:Manifest xmlns:dwf='DWF-Manifest:6.0'><dwf:Sections>"
        "<dwf:Section type='com.autodesk.dwf.ePlot' name='s1' title='Plan &amp; section'><dwf:Toc>"
        "<dwf:Resource dwf:role='descriptor' dwf:mime='text/xml' dwf:href='s1\\descriptor.xml'/>"
        "</dwf:Toc></dwf:Section></dwf:Sections></dwf:Manifest>";
    // Paper is 297 by 210 mm in colour 255 255 224; the transform scales by 0.5 and moves by (10,
    // 20), so the W2D point (100, 40) lands at (60, 40).
    const std::string descriptor =
        "<ePlot:Page xmlns:ePlot='DWF-ePlot:1.2' plotOrder='1'>"
        "<ePlot:Paper units='mm' width='297' height='210' color='255 255 224'/><ePlot:Resources>"
        "<ePlot:GraphicResource role='2d streaming graphics' mime='application/x-w2d' href='s1\\g.w2d' "
        "transform='0.5 0 0 0 0 0.5 0 0 0 0 1 0 10 20 0 1'/></ePlot:Resources></ePlot:Page>";
    Zip zip;
    zip.add("manifest.xml", manifest, deflated)
        .add("s1\\descriptor.xml", descriptor, deflated)
        .add("s1\\g.w2d", w2d, deflated);
    // With the prefix passed to bytes() the offsets count it; prepended afterwards they count from
    // the zip's own start.
    return offsetsFromFileStart ? zip.bytes("(DWF V06.00)") : "(DWF V06.00)" + zip.bytes();
}

}  // namespace

TEST(DwfPackage, ReadsMembersAndRefusesBombs) {
    // 4 MiB of zeros deflate to a tiny payload, a ratio the reader has to refuse when the member
    // is read.
    const std::string zeros(4u << 20, '\0');
    const std::string bytes = Zip()
                                  .add("a.txt", "hello", true)
                                  .add("dir\\B.TXT", "stored")
                                  .add("bomb.bin", zeros, true)
                                  .add("huge.bin", "tiny", false, 0xF0000000u)
                                  .bytes();
    std::string error;
    auto pkg = cad::dwf::ZipPackage::open(cadtest::span(bytes), &error);
    ASSERT_TRUE(pkg) << error;
    // Opening lists all four members; the bomb and the forged size are only caught when read.
    EXPECT_EQ(pkg->names().size(), 4u);
    auto a = pkg->read("a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a->begin(), a->end()), "hello");
    // Package references: leading slash, either separator, any case.
    EXPECT_TRUE(pkg->read("/DIR/b.txt"));
    EXPECT_FALSE(pkg->read("missing", &error));
    EXPECT_NE(error.find("缺少"), std::string::npos);
    EXPECT_FALSE(pkg->read("bomb.bin", &error));
    EXPECT_NE(error.find("压缩炸弹"), std::string::npos) << error;
    EXPECT_FALSE(pkg->read("huge.bin", &error));
    EXPECT_NE(error.find("过大"), std::string::npos) << error;

    // Half the bytes lose the central directory and end record, so opening fails and fills error.
    EXPECT_FALSE(cad::dwf::ZipPackage::open(cadtest::span(bytes.substr(0, bytes.size() / 2)), &error));
    EXPECT_FALSE(error.empty());
}

TEST(DwfPackage, SheetPlacedOnItsPaper) {
    // Text opcodes: a background, colour 7 and a line from (0, 0) to (100, 40).
    const std::string w2d = cadtest::W2d().raw("(Background 0,0,0,255)C 7 L 0,0 100,40").b;
    // The layout with offsets counted from the zip's own start has to load as well.
    EXPECT_EQ(cad::dwf::readDwf(cadtest::span(dwf6(w2d, false))).status, cad::LoadStatus::Ok);
    cad::LoadResult r = cad::dwf::readDwf(cadtest::span(dwf6(w2d)));
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    const cad::Drawing& d = *r.drawing;
    ASSERT_EQ(d.sheets.size(), 1u);
    EXPECT_EQ(d.sheets[0].name, "Plan & section");
    EXPECT_DOUBLE_EQ(d.sheets[0].paperWidth, 297);
    EXPECT_DOUBLE_EQ(d.sheets[0].paperHeight, 210);
    // 255 255 224 packed as red, green, blue gives 0xFFFFE0.
    EXPECT_EQ(d.sheets[0].paperColor, 0xFFFFE0);
    ASSERT_EQ(d.entities.size(), 2u);
    // The paper first, in its colour, then the line through the descriptor's transform.
    const auto* paper = d.entities[0]->as<cad::Hatch>();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->trueColor, 0xFFFFE0);
    const auto* line = d.entities[1]->as<cad::Line>();
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->start.x, 10);
    EXPECT_DOUBLE_EQ(line->start.y, 20);
    EXPECT_DOUBLE_EQ(line->end.x, 60);
    EXPECT_DOUBLE_EQ(line->end.y, 40);
    // INSUNITS 4 is millimetres, following the paper's units.
    EXPECT_EQ(d.header.insUnits, 4);
}

TEST(DwfPackage, BombInsideASheetIsRefusedWithAMessage) {
    // 8 MiB of spaces deflate to almost nothing inside the sheet's member.
    const std::string bomb = "(W2D V06.00)" + std::string(8u << 20, ' ');
    cad::LoadResult r = cad::dwf::readDwf(cadtest::span(dwf6(bomb)));
    // The load fails, yet the bomb is reported both as a warning and in the message.
    EXPECT_NE(r.status, cad::LoadStatus::Ok);
    EXPECT_TRUE(hasWarning(r, "压缩炸弹")) << r.diagnostics.summary();
    EXPECT_FALSE(r.message.empty());
}

// A DWFx without a manifest: each FixedPage is a sheet. Page units are 1/96
// inch with y down; the sheet is in millimetres with y up.
TEST(DwfPackage, DwfxFixedPage) {
    // A 2 by 1 bitmap from two pixel values; the test only checks that its bytes come through
    // unchanged.
    const std::uint32_t px[2] = {0xFFFF0000u, 0xFF0000FFu};
    const std::vector<std::uint8_t> bmp = cad::dwf::bmpFile(2, 1, px);
    // The canvas doubles every coordinate: the path runs (0,0), (96,0), an arc of radius 48 to
    // (96,96) and back, and its 1-unit stroke becomes 2 units; the fill's alpha byte 0x80 is
    // dropped from the colour; the glyphs' em size 20 becomes 40 and their origin y 100 becomes
    // 200; the image path covers 40 by 20 units.
    const std::string page =
        "<FixedPage xmlns='http://schemas.microsoft.com/xps/2005/06' Width='960' Height='480'>"
        "<Canvas RenderTransform='2,0,0,2,0,0'>"
        "<Path Data='M 0,0 L 48,0 A 24,24 0 0 1 48,48 Z' Fill='#80FF0000' Stroke='#0000FF' "
        "StrokeThickness='1'/>"
        "<Glyphs OriginX='10' OriginY='100' FontRenderingEmSize='20' UnicodeString='{}Hi &lt;3' "
        "Fill='#000000'/>"
        "<Path Data='M 0,0 H 20 V 10 H 0 Z'><Path.Fill><ImageBrush ImageSource='pic.bmp' "
        "Viewport='0,0,20,10' ViewportUnits='Absolute'/></Path.Fill></Path>"
        "</Canvas></FixedPage>";
    const std::string bytes = Zip()
                                  .add("dwf/documents/d/FixedPage.fpage", page, true)
                                  .add("dwf/documents/d/pic.bmp", std::string(bmp.begin(), bmp.end()))
                                  .bytes();
    // No format is named, so the loader must tell a DWFx from the bytes alone.
    cad::LoadResult r = cad::loadDrawingBytes(cadtest::span(bytes).data(), bytes.size());
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    EXPECT_EQ(r.format, cad::DrawingFormat::Dwf);
    const cad::Drawing& d = *r.drawing;
    // Millimetres per page unit: 96 units and 25.4 mm to the inch.
    const double k = 25.4 / 96;
    ASSERT_EQ(d.sheets.size(), 1u);
    EXPECT_NEAR(d.sheets[0].paperWidth, 960 * k, 1e-9);
    ASSERT_EQ(d.entities.size(), 4u);
    const auto* fill = d.entities[0]->as<cad::Hatch>();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->trueColor, 0xFF0000);
    const auto* outline = d.entities[1]->as<cad::LwPolyline>();
    ASSERT_TRUE(outline);
    // Z closes the figure instead of repeating (0, 0), leaving three vertices.
    ASSERT_EQ(outline->vertices.size(), 3u);
    EXPECT_TRUE(outline->closed);
    EXPECT_NEAR(outline->vertices[0].pt.y, 480 * k, 1e-9);  // page top is paper top
    // (48, 0) doubled by the canvas is 96 units, which is 25.4 mm.
    EXPECT_NEAR(outline->vertices[1].pt.x, 96 * k, 1e-9);
    // A half turn clockwise on the page (y down) is clockwise on the paper.
    EXPECT_NEAR(outline->vertices[1].bulge, -1, 1e-9);
    // Stroke 1 doubled is 2 units, 2 * 25.4 / 96 = 0.529 mm, about 53 in hundredths of a
    // millimetre.
    EXPECT_NEAR(outline->lineweight, std::lround(2 * k * 100), 1);
    const auto* text = d.entities[2]->as<cad::Text>();
    ASSERT_TRUE(text);
    // The leading {} and the &lt; entity do not stay in the text as written.
    EXPECT_EQ(text->text, "Hi <3");
    // Em size 20 doubled is 40, and the expected height is 0.7 of that.
    EXPECT_NEAR(text->height, 2 * 20 * 0.7 * k, 1e-9);
    // Origin y 100 doubled is 200 from the top, so 280 units above the paper's bottom.
    EXPECT_NEAR(text->insertion.y, (480 - 200) * k, 1e-9);
    const auto* image = d.entities[3]->as<cad::RasterImage>();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->picture);
    EXPECT_EQ(*image->picture, bmp);
    EXPECT_DOUBLE_EQ(image->imageSize.x, 2);
    // The image path spans page y 0 to 20 after doubling, so its lower edge, 460 units up, is the
    // insertion.
    EXPECT_NEAR(image->insertion.y, (480 - 20) * k, 1e-9);
    // Two pixels across 40 units make each pixel's u vector 20 units wide.
    EXPECT_NEAR(image->uVector.x * 2, 40 * k, 1e-9);
    // Both Path elements count, whatever they are filled with.
    EXPECT_EQ(d.sourceCounts.at("path"), 2);
    EXPECT_EQ(d.sourceCounts.at("glyphs"), 1);
}

TEST(XpsGeometry, PathData) {
    // F1 sets the fill rule and a second M opens a second figure; a cubic becomes 16 segments, so
    // 17 vertices, and an elliptical arc 32 segments, so 33, while a circular arc stays one
    // segment carrying a bulge.
    struct Case {
        const char* data;
        std::size_t figures, vertices;  // of the first figure
        bool closed;
    } cases[] = {
        {"M 0,0 L 10,0 10,10 Z", 1, 3, true},     {"m1,1 l 1,0 h 2 v 2", 1, 4, false},
        {"F1 M0 0 L1 1 M5 5 L6 6", 2, 2, false},  {"M0,0 C 1,1 2,1 3,0", 1, 17, false},
        {"M0,0 A 10,5 0 0 1 20,0", 1, 33, false},  // elliptical: divided
        {"M0,0 A 10,10 0 1 0 20,0", 1, 2, false},  // circular: one bulge
        {"M0,0 L 1e1,-2.5E0", 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto g = cad::dwf::parsePathData(c.data);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->figures.size(), c.figures);
        EXPECT_EQ(g->figures[0].vertices.size(), c.vertices);
        EXPECT_EQ(g->figures[0].closed, c.closed);
    }
    // A half turn clockwise (y down) is a bulge of -1.
    auto half = cad::dwf::parsePathData("M0,0 A 10,10 0 1 0 20,0");
    // Radius 10 between points 20 apart makes the arc an exact half circle, so the bulge's
    // magnitude is 1.
    EXPECT_NEAR(half->figures[0].vertices[0].bulge, -1, 1e-9);
    // Empty data, coordinates with no leading command and a bare Q with no points are all refused.
    for (const char* bad : {"", "10,10", "Q"}) EXPECT_FALSE(cad::dwf::parsePathData(bad)) << bad;
}

TEST(XmlDocument, ReadsWhatPackagesHoldAndRefusesTheRest) {
    // A byte-order mark, declaration and comment come before the root; prefixes are stripped from
    // element and attribute names, entities and character references decode to UTF-8, and the
    // CDATA section does not become a child.
    auto doc = cad::dwf::parseXml(
        "\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><a:Root a:x=\"1 &amp; 2\" y='&#x4E2D;&#25991;'>"
        "<![CDATA[<not/>]]><Child/><b:Child z='3'></b:Child></a:Root>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name, "Root");
    EXPECT_EQ(*doc->attr("x"), "1 & 2");
    EXPECT_EQ(*doc->attr("y"), "中文");
    ASSERT_EQ(doc->children.size(), 2u);
    EXPECT_EQ(*doc->children[1].attr("z"), "3");
    std::string deep;
    // A thousand nested elements, none of them closed.
    for (int i = 0; i < 1000; ++i) deep += "<a>";
    for (const std::string& bad :
         {std::string("<a><b></a>"), std::string("<a x=1/>"), std::string("<a"), deep}) {
        std::string error;
        EXPECT_FALSE(cad::dwf::parseXml(bad, &error)) << bad.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
}

// Every DWF sample draws its 2D sheets or says it holds only 3D.
TEST(DwfSamples, DrawTheirSheetsOrSayTheyHoldOnly3d) {
    // firstSheet may be null to skip the name check; paperWidth is compared within 0.01 mm.
    struct Case {
        const char* file;
        cad::LoadStatus status;
        std::size_t sheets;
        const char* firstSheet;
        double paperWidth;  // mm, from the sheet's descriptor
    } cases[] = {
        {"aspose-java/DWFDrawings/for_layers_test.dwf", cad::LoadStatus::Ok, 3, "Drawing1-Model", 210},
        {"aspose-java/DWFXDrawings/Tyrannosaurus.dwfx", cad::LoadStatus::Ok, 1, "Tyrannosaurus-Model", 841},
        {"dwf-toolkit/ReadContentDefinition/content.dwf", cad::LoadStatus::Ok, 1, "Page Title", 279.4},
        {"dwf-toolkit/SimpleEnumReader/1 - IRD Addition.dwf", cad::LoadStatus::Ok, 11, "T-01 TITLE SHEET",
         914.4},
        {"ezdxf/examples/entities/underlay.dwf", cad::LoadStatus::Ok, 1, nullptr, 279.4},
        {"dwf-toolkit/ObjectDefinitionReader/Arbor Press 3D.dwf", cad::LoadStatus::UnsupportedVersion, 0,
         nullptr, 0},
        {"dwf-toolkit/ReadContentDefinition/3DPublishOut.dwf", cad::LoadStatus::UnsupportedVersion, 0,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cad::LoadResult r = cad::loadDrawingFile((kSamples / c.file).string());
        ASSERT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(r.format, cad::DrawingFormat::Dwf);
        // 3D-only packages give the same text as both load message and picture note, and the loop
        // skips the drawing checks for them.
        if (c.status != cad::LoadStatus::Ok) {
            EXPECT_EQ(r.message, cad::dwf::kMsgOnly3d);
            EXPECT_EQ(r.pictureNote, cad::dwf::kMsgOnly3d);
            continue;
        }
        const cad::Drawing& d = *r.drawing;
        ASSERT_EQ(d.sheets.size(), c.sheets);
        if (c.firstSheet) {
            EXPECT_EQ(d.sheets[0].name, c.firstSheet);
        }
        EXPECT_NEAR(d.sheets[0].paperWidth, c.paperWidth, 0.01);
        // The paper fill is one entity, so at least one more must be drawn.
        EXPECT_GT(d.entities.size(), 1u);  // more than the paper
        // Every sheet after the first has to carry entities of its own.
        for (std::size_t i = 1; i < d.sheets.size(); ++i) EXPECT_FALSE(d.sheets[i].entities.empty());
        // Lines lie on the paper (text is left out: its width depends on the font drawing it).
        const cad::Sheet& paper = d.sheets[0];
        auto onPaper = [&](double x, double y) {
            // A 0.01 mm margin on each edge absorbs rounding.
            return x >= -0.01 && y >= -0.01 && x <= paper.paperWidth + 0.01 && y <= paper.paperHeight + 0.01;
        };
        std::size_t lines = 0;
        // Only Line and LwPolyline are checked and counted; other entities are passed over.
        for (const auto& e : d.entities) {
            if (const auto* l = e->as<cad::Line>()) {
                EXPECT_TRUE(onPaper(l->start.x, l->start.y) && onPaper(l->end.x, l->end.y));
                ++lines;
            } else if (const auto* p = e->as<cad::LwPolyline>()) {
                for (const auto& v : p->vertices) EXPECT_TRUE(onPaper(v.pt.x, v.pt.y));
                ++lines;
            }
        }
        EXPECT_GT(lines, 0u);
        // A sample that loads must do so without damaged-object or truncation warnings.
        EXPECT_FALSE(r.diagnostics.count(cad::WarningCode::DamagedObject)) << r.diagnostics.summary();
        EXPECT_FALSE(r.diagnostics.count(cad::WarningCode::Truncated)) << r.diagnostics.summary();
    }
    // The 3D-only package with a thumbnail shows it.
    cad::LoadResult arbor =
        cad::loadDrawingFile((kSamples / "dwf-toolkit/ObjectDefinitionReader/Arbor Press 3D.dwf").string());
    // Besides the 3D-only status, this package offers a picture to show instead.
    EXPECT_TRUE(arbor.pictureOnly());
}
