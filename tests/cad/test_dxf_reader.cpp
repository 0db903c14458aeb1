// DXF reader on small inline fixtures: geometry, structure, text decoding and
// hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "DxfFixture.h"
#include "cad/Limits.h"

using namespace cadtest;
using cad::EntityType;

namespace {

// Arc, text and pattern angles in these fixtures are degrees, so expected radians are built from
// this constant.
constexpr double kPi = 3.14159265358979323846;

// Checks that the load succeeded with no message. It returns a shared static empty drawing when
// there is none, so the caller's later size assertions fail cleanly rather than dereferencing a
// null pointer.
const cad::Drawing& okDrawing(const cad::LoadResult& r) {
    EXPECT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    EXPECT_TRUE(r.message.empty());
    static cad::Drawing empty;
    return r.drawing ? *r.drawing : empty;
}

}  // namespace

TEST(DxfReader, BasicGeometryInRadiansAndCommonProperties) {
    // LINE carries a hex handle, its own colour, lineweight and linetype scale. ARC has a true
    // colour, 16711680 or 0xFF0000, but no 62, so its index colour stays ByLayer, and its
    // extrusion points down z. CIRCLE is marked invisible by 60 and its x is written with an
    // exponent. ELLIPSE gives its parameters in radians.
    std::string ents = tags(
        {{0, "LINE"}, {5, "2F"},         {8, "Walls"}, {6, "DASHED"}, {62, "1"},  {370, "35"},   {48, "2.5"},
         {10, "1"},   {20, "2"},         {30, "3"},    {11, "4"},     {21, "5"},  {31, "6"},     {0, "ARC"},
         {8, "0"},    {420, "16711680"}, {10, "0"},    {20, "0"},     {40, "5"},  {50, "90"},    {51, "180"},
         {210, "0"},  {220, "0"},        {230, "-1"},  {0, "CIRCLE"}, {60, "1"},  {10, "1.5e1"}, {20, "-2"},
         {40, "3"},   {0, "ELLIPSE"},    {10, "0"},    {20, "0"},     {11, "10"}, {21, "0"},     {40, "0.5"},
         {41, "0"},   {42, "3.14159"}});
    auto r = readString(dxfFile("", ents));
    const auto& d = okDrawing(r);
    ASSERT_EQ(d.entities.size(), 4u);

    auto* line = d.entities[0]->as<cad::Line>();
    ASSERT_NE(line, nullptr);
    // Code 5 is read as hexadecimal: "2F" becomes 47, which is 0x2F.
    EXPECT_EQ(line->handle, 0x2Fu);
    EXPECT_EQ(line->layer, "Walls");
    EXPECT_EQ(line->linetype, "DASHED");
    EXPECT_EQ(line->color, 1);
    EXPECT_EQ(line->lineweight, 35);
    EXPECT_DOUBLE_EQ(line->ltScale, 2.5);
    EXPECT_DOUBLE_EQ(line->start.z, 3);
    EXPECT_DOUBLE_EQ(line->end.y, 5);

    auto* arc = d.entities[1]->as<cad::Arc>();
    ASSERT_NE(arc, nullptr);
    // The arc's 90 and 180 are read as degrees and stored as radians.
    EXPECT_NEAR(arc->startAngle, kPi / 2, 1e-12);
    EXPECT_NEAR(arc->endAngle, kPi, 1e-12);
    EXPECT_EQ(arc->trueColor, 0xFF0000);
    EXPECT_EQ(arc->color, cad::kColorByLayer);
    EXPECT_DOUBLE_EQ(arc->extrusion.z, -1);

    auto* circle = d.entities[2]->as<cad::Circle>();
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->invisible);
    // "1.5e1" in exponent form is read as 15.
    EXPECT_DOUBLE_EQ(circle->center.x, 15);

    auto* el = d.entities[3]->as<cad::Ellipse>();
    ASSERT_NE(el, nullptr);
    EXPECT_DOUBLE_EQ(el->ratio, 0.5);
    // Unlike arc angles, ellipse parameters are not converted: 3.14159 stays as written.
    EXPECT_DOUBLE_EQ(el->endParam, 3.14159);
    // as<T> returns null when the entity has another type.
    EXPECT_EQ(d.entities[0]->as<cad::Arc>(), nullptr);
}

TEST(DxfReader, PolylinesWithVerticesBulgesAndMeshes) {
    // The LWPOLYLINE's 42 and 40/41 codes apply to the vertex just read, so the bulge goes to the
    // first vertex and the widths to the third. Then come a 2D polyline whose elevation is its own
    // 30, a polyface mesh (70 64) with three position vertices and one face record, and a 3D
    // polyline (70 8) that a LINE ends without SEQEND.
    std::string ents = tags({{0, "LWPOLYLINE"},
                             {90, "3"},
                             {70, "1"},
                             {43, "0.5"},
                             {10, "0"},
                             {20, "0"},
                             {42, "1"},
                             {10, "10"},
                             {20, "0"},
                             {10, "10"},
                             {20, "10"},
                             {40, "1"},
                             {41, "2"},
                             {0, "POLYLINE"},
                             {66, "1"},
                             {10, "0"},
                             {20, "0"},
                             {30, "7"},
                             {70, "0"},
                             {0, "VERTEX"},
                             {10, "1"},
                             {20, "1"},
                             {42, "-0.5"},
                             {0, "VERTEX"},
                             {10, "2"},
                             {20, "2"},
                             {0, "SEQEND"},
                             {0, "POLYLINE"},
                             {66, "1"},
                             {70, "64"},
                             {71, "3"},
                             {72, "1"},
                             {0, "VERTEX"},
                             {10, "0"},
                             {20, "0"},
                             {30, "0"},
                             {70, "192"},
                             {0, "VERTEX"},
                             {10, "1"},
                             {20, "0"},
                             {30, "0"},
                             {70, "192"},
                             {0, "VERTEX"},
                             {10, "0"},
                             {20, "1"},
                             {30, "0"},
                             {70, "192"},
                             {0, "VERTEX"},
                             {10, "0"},
                             {20, "0"},
                             {30, "0"},
                             {70, "128"},
                             {71, "1"},
                             {72, "2"},
                             {73, "-3"},
                             {0, "SEQEND"},
                             // No SEQEND before the next entity: the polyline still ends there.
                             {0, "POLYLINE"},
                             {70, "8"},
                             {0, "VERTEX"},
                             {10, "5"},
                             {20, "6"},
                             {30, "7"},
                             {70, "32"},
                             {0, "LINE"}});
    auto r = readString(dxfFile("", ents));
    const auto& d = okDrawing(r);
    // Five entities: four polylines and the LINE that ended the last one. The VERTEX and SEQEND
    // records are folded into their polylines.
    ASSERT_EQ(d.entities.size(), 5u);

    auto* lw = d.entities[0]->as<cad::LwPolyline>();
    ASSERT_NE(lw, nullptr);
    ASSERT_EQ(lw->vertices.size(), 3u);
    EXPECT_TRUE(lw->closed);
    EXPECT_DOUBLE_EQ(lw->vertices[0].bulge, 1);
    EXPECT_DOUBLE_EQ(lw->vertices[0].startWidth, 0.5);  // constant width applies
    // The third vertex's own 41 sets its end width, overriding the constant width.
    EXPECT_DOUBLE_EQ(lw->vertices[2].endWidth, 2);
    EXPECT_DOUBLE_EQ(lw->vertices[2].pt.y, 10);

    auto* p2 = d.entities[1]->as<cad::Polyline>();
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->kind, cad::Polyline::Kind::Polyline2D);
    // The 30 of the POLYLINE record itself becomes the 2D polyline's elevation.
    EXPECT_DOUBLE_EQ(p2->elevation, 7);
    ASSERT_EQ(p2->vertices.size(), 2u);
    EXPECT_DOUBLE_EQ(p2->vertices[0].bulge, -0.5);

    auto* pf = d.entities[2]->as<cad::Polyline>();
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(pf->kind, cad::Polyline::Kind::PolyfaceMesh);
    // Vertices flagged 192 are mesh positions and the one flagged 128 is a face record; all four
    // are kept in order, with the face indices on the last.
    ASSERT_EQ(pf->vertices.size(), 4u);
    // The negative face index is stored as read, sign included.
    EXPECT_EQ(pf->vertices[3].face[2], -3);

    auto* p3 = d.entities[3]->as<cad::Polyline>();
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->kind, cad::Polyline::Kind::Polyline3D);
    ASSERT_EQ(p3->vertices.size(), 1u);
    // The vertex's z of 7 is kept because the polyline is 3D.
    EXPECT_DOUBLE_EQ(p3->vertices[0].pt.z, 7);
    EXPECT_EQ(d.entities[4]->type, EntityType::Line);
}

TEST(DxfReader, InsertWithAttributesArraysAndBlocks) {
    // Block "Door" has base point 1,2 and holds a circle and an ATTDEF. *Paper_Space holds one
    // LINE.
    std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n" +
        tags({{0, "BLOCK"},  {8, "0"},     {2, "Door"},         {70, "2"},     {10, "1"},
              {20, "2"},     {30, "0"},    {3, "Door"},         {0, "CIRCLE"}, {10, "0"},
              {20, "0"},     {40, "1"},    {0, "ATTDEF"},       {10, "0"},     {20, "0"},
              {40, "1"},     {1, "?"},     {3, "Number?"},      {2, "NUM"},    {70, "0"},
              {0, "ENDBLK"}, {0, "BLOCK"}, {2, "*Paper_Space"}, {0, "LINE"},   {0, "ENDBLK"}}) +
        "0\nENDSEC\n";
    // The INSERT with 66 1 is followed by its ATTRIB up to SEQEND. It names the block in lower
    // case, rotates 45 degrees and asks for 4 columns and 999999 rows. The TEXT with 67 1 belongs
    // to paper space.
    std::string ents =
        tags({{0, "INSERT"}, {66, "1"},   {2, "door"},    {10, "100"}, {20, "200"}, {41, "2"},     {42, "3"},
              {50, "45"},    {70, "4"},   {71, "999999"}, {44, "10"},  {45, "20"},  {0, "ATTRIB"}, {10, "1"},
              {20, "1"},     {40, "2.5"}, {1, "D-01"},    {2, "NUM"},  {70, "1"},   {72, "1"},     {74, "2"},
              {11, "5"},     {21, "5"},   {0, "SEQEND"},  {0, "TEXT"}, {67, "1"},   {1, "paper"}});
    auto r = readString(dxfFile("", ents, blocks));
    const auto& d = okDrawing(r);
    // Only the INSERT lands in model space: its ATTRIB is folded into it and the TEXT goes to
    // paper space.
    ASSERT_EQ(d.entities.size(), 1u);
    ASSERT_EQ(d.paperSpaceEntities.size(), 1u);  // ENTITIES wins over *Paper_Space
    auto* ins = d.entities[0]->as<cad::Insert>();
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->blockName, "door");
    // 45 degrees becomes pi/4.
    EXPECT_NEAR(ins->rotation, kPi / 4, 1e-12);
    EXPECT_DOUBLE_EQ(ins->scale.y, 3);
    EXPECT_EQ(ins->columnCount, 4);
    EXPECT_LE(ins->rowCount, 10000);  // hostile array size is capped
    EXPECT_DOUBLE_EQ(ins->rowSpacing, 20);
    ASSERT_EQ(ins->attributes.size(), 1u);
    const auto& a = ins->attributes[0];
    EXPECT_EQ(a.tag, "NUM");
    EXPECT_EQ(a.text, "D-01");
    // The ATTRIB's flag 70 of 1 marks it hidden.
    EXPECT_TRUE(a.hidden());
    EXPECT_EQ(a.hAlign, 1);
    EXPECT_EQ(a.vAlign, 2);  // ATTRIB keeps its vertical alignment in 74
    // The 11/21 point after 72 and 74 is kept as the alignment point.
    EXPECT_TRUE(a.hasAlignPoint);

    const cad::Block* b = d.findBlock("DOOR");  // names are case-insensitive
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->basePoint.y, 2);
    // The ATTDEF stays in the block beside the circle, as entity 1.
    ASSERT_EQ(b->entities.size(), 2u);
    auto* def = b->entities[1]->as<cad::AttDef>();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->prompt, "Number?");
    // The paper-space block is not kept as an ordinary block.
    EXPECT_EQ(d.findBlock("*Paper_Space"), nullptr);
}

TEST(DxfReader, HatchBoundariesAndPattern) {
    // Elevation comes from the 30 of the hatch's 10/20/30 point. Two loops follow, a polyline loop
    // with bulges and an edge loop, then pattern data with one line of two dashes, and one seed
    // point.
    std::string ents = tags({{0, "HATCH"},
                             {100, "AcDbEntity"},
                             {8, "H"},
                             {100, "AcDbHatch"},
                             {10, "0"},
                             {20, "0"},
                             {30, "2"},
                             {210, "0"},
                             {220, "0"},
                             {230, "1"},
                             {2, "ANSI31"},
                             {70, "0"},
                             {71, "1"},
                             {91, "2"},
                             // polyline loop with bulges
                             {92, "3"},
                             {72, "1"},
                             {73, "1"},
                             {93, "3"},
                             {10, "0"},
                             {20, "0"},
                             {42, "0"},
                             {10, "10"},
                             {20, "0"},
                             {42, "1"},
                             {10, "10"},
                             {20, "10"},
                             {42, "0"},
                             {97, "1"},
                             {330, "1A"},
                             // edge loop: line, arc, ellipse, spline
                             {92, "1"},
                             {93, "4"},
                             {72, "1"},
                             {10, "0"},
                             {20, "0"},
                             {11, "5"},
                             {21, "0"},
                             {72, "2"},
                             {10, "5"},
                             {20, "5"},
                             {40, "5"},
                             {50, "270"},
                             {51, "360"},
                             {73, "0"},
                             {72, "3"},
                             {10, "0"},
                             {20, "5"},
                             {11, "5"},
                             {21, "0"},
                             {40, "0.5"},
                             {50, "0"},
                             {51, "90"},
                             {73, "1"},
                             {72, "4"},
                             {94, "3"},
                             {73, "0"},
                             {74, "0"},
                             {95, "8"},
                             {96, "4"},
                             {40, "0"},
                             {40, "0"},
                             {40, "0"},
                             {40, "0"},
                             {40, "1"},
                             {40, "1"},
                             {40, "1"},
                             {40, "1"},
                             {10, "0"},
                             {20, "0"},
                             {10, "1"},
                             {20, "1"},
                             {10, "2"},
                             {20, "1"},
                             {10, "3"},
                             {20, "0"},
                             // fit data of the spline (2010+), then the loop's own source count
                             {97, "2"},
                             {11, "0"},
                             {21, "0"},
                             {11, "3"},
                             {21, "0"},
                             {12, "1"},
                             {22, "0"},
                             {13, "1"},
                             {23, "0"},
                             {97, "1"},
                             {330, "2B"},
                             {75, "1"},
                             {76, "1"},
                             {52, "45"},
                             {41, "2"},
                             {77, "0"},
                             {78, "1"},
                             {53, "45"},
                             {43, "0"},
                             {44, "0"},
                             {45, "-2.2"},
                             {46, "2.2"},
                             {79, "2"},
                             {49, "3"},
                             {49, "-1"},
                             {98, "1"},
                             {10, "5"},
                             {20, "5"}});
    auto r = readString(dxfFile("", ents));
    const auto& d = okDrawing(r);
    ASSERT_EQ(d.entities.size(), 1u);
    auto* h = d.entities[0]->as<cad::Hatch>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->layer, "H");
    EXPECT_EQ(h->patternName, "ANSI31");
    EXPECT_FALSE(h->solidFill);
    EXPECT_DOUBLE_EQ(h->elevation, 2);
    // 91 announced two loops, and both are read.
    ASSERT_EQ(h->loops.size(), 2u);
    ASSERT_TRUE(h->loops[0].isPolyline);
    // The 93 count of 3 matches the three vertices given, each with its 42 bulge.
    ASSERT_EQ(h->loops[0].polyline.size(), 3u);
    EXPECT_DOUBLE_EQ(h->loops[0].polyline[1].bulge, 1);
    const auto& edges = h->loops[1].edges;
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].kind, cad::HatchEdge::Kind::Line);
    EXPECT_DOUBLE_EQ(edges[0].end.x, 5);
    EXPECT_EQ(edges[1].kind, cad::HatchEdge::Kind::Arc);
    // The arc edge's 270 degrees becomes 1.5 pi, and its 73 of 0 marks it clockwise.
    EXPECT_NEAR(edges[1].startAngle, 1.5 * kPi, 1e-12);
    EXPECT_FALSE(edges[1].ccw);
    EXPECT_EQ(edges[2].kind, cad::HatchEdge::Kind::Ellipse);
    // The ellipse edge's 40 is the minor-to-major ratio, 0.5.
    EXPECT_DOUBLE_EQ(edges[2].ratio, 0.5);
    EXPECT_EQ(edges[3].kind, cad::HatchEdge::Kind::Spline);
    // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots, as 95 states.
    EXPECT_EQ(edges[3].knots.size(), 8u);
    EXPECT_EQ(edges[3].controlPoints.size(), 4u);
    EXPECT_DOUBLE_EQ(edges[3].controlPoints[2].x, 2);
    // The 97 of 2 inside the spline edge counts its fit points. The later 97 of 1 belongs to the
    // loop and adds none.
    ASSERT_EQ(edges[3].fitPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(edges[3].fitPoints[1].x, 3);
    // The pattern angle of 45 is read in degrees and stored as pi/4.
    EXPECT_NEAR(h->patternAngle, kPi / 4, 1e-12);
    EXPECT_DOUBLE_EQ(h->patternScale, 2);
    ASSERT_EQ(h->patternLines.size(), 1u);
    EXPECT_DOUBLE_EQ(h->patternLines[0].offset.y, 2.2);
    // The 49 codes fill the dash list in the order given, signs kept.
    EXPECT_EQ(h->patternLines[0].dashes, (std::vector<double>{3, -1}));
}

TEST(DxfReader, TextMTextSplineLeaderImageAndSubclassCodes) {
    // TEXT's 73 comes after the AcDbText marker and still sets vertical alignment. SPLINE is cubic
    // with 8 knots and 4 control points. LEADER lists 2 vertices. IMAGE refers by handle 3F to an
    // IMAGEDEF. SOLID gives only three corners.
    std::string ents =
        tags({{0, "TEXT"},
              {10, "1"},
              {20, "2"},
              {40, "2.5"},
              {1, "%%c50"},
              {50, "30"},
              {41, "0.8"},
              {51, "15"},
              {7, "Romans"},
              {72, "2"},
              {11, "9"},
              {21, "9"},
              {100, "AcDbText"},
              {73, "3"},
              // MTEXT: chunk 3 first; 50 after column codes is a column height, not a rotation.
              {0, "MTEXT"},
              {100, "AcDbEntity"},
              {48, "3"},
              {100, "AcDbMText"},
              {10, "0"},
              {20, "0"},
              {40, "2"},
              {41, "30"},
              {71, "5"},
              {3, "First\\Pse"},
              {1, "cond"},
              {50, "90"},
              {75, "2"},
              {50, "12"},
              {101, "Embedded Object"},
              {10, "999"},
              {0, "SPLINE"},
              {70, "8"},
              {71, "3"},
              {72, "8"},
              {73, "4"},
              {40, "0"},
              {40, "0"},
              {40, "0"},
              {40, "0"},
              {40, "1"},
              {40, "1"},
              {40, "1"},
              {40, "1"},
              {10, "0"},
              {20, "0"},
              {30, "0"},
              {10, "1"},
              {20, "2"},
              {30, "0"},
              {10, "2"},
              {20, "2"},
              {30, "0"},
              {10, "3"},
              {20, "0"},
              {30, "0"},
              {0, "LEADER"},
              {3, "Standard"},
              {71, "1"},
              {72, "0"},
              {76, "2"},
              {10, "0"},
              {20, "0"},
              {30, "0"},
              {10, "5"},
              {20, "5"},
              {30, "0"},
              {0, "IMAGE"},
              {10, "0"},
              {20, "0"},
              {11, "0.01"},
              {21, "0"},
              {12, "0"},
              {22, "0.01"},
              {13, "640"},
              {23, "480"},
              {340, "3F"},
              {280, "1"},
              {71, "2"},
              {91, "3"},
              {14, "0"},
              {24, "0"},
              {14, "640"},
              {24, "0"},
              {14, "0"},
              {24, "480"},
              {0, "SOLID"},
              {10, "0"},
              {20, "0"},
              {11, "1"},
              {21, "0"},
              {12, "0"},
              {22, "1"}});
    // The IMAGEDEF with handle 3F sits in OBJECTS, which comes after ENTITIES. So the image's path
    // can be filled in only once the later section has been read.
    std::string objects = "0\nSECTION\n2\nOBJECTS\n" +
                          tags({{0, "IMAGEDEF"}, {5, "3F"}, {1, "photos/site.png"}, {10, "640"}}) +
                          "0\nENDSEC\n";
    // The sections are put together by hand so that OBJECTS follows ENTITIES.
    std::string file = "0\nSECTION\n2\nENTITIES\n" + ents + "0\nENDSEC\n" + objects + "0\nEOF\n";
    auto r2 = readString(file);
    const auto& d = okDrawing(r2);
    ASSERT_EQ(d.entities.size(), 6u);

    auto* t = d.entities[0]->as<cad::Text>();
    ASSERT_NE(t, nullptr);
    // The raw text keeps the %% code; decodeTextSpecials turns %%c into the diameter sign.
    EXPECT_EQ(t->text, "%%c50");
    EXPECT_EQ(cad::decodeTextSpecials(t->text), "\u00D850");
    // The 50 of 30 degrees is pi/6, and the 51 of 15 degrees is pi/12.
    EXPECT_NEAR(t->rotation, kPi / 6, 1e-12);
    EXPECT_NEAR(t->oblique, kPi / 12, 1e-12);
    EXPECT_EQ(t->hAlign, 2);
    EXPECT_EQ(t->vAlign, 3);
    EXPECT_EQ(t->style, "Romans");

    auto* m = d.entities[1]->as<cad::MText>();
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->ltScale, 3);
    // The 3 chunk "First\\Pse" comes first, then the 1 chunk "cond", so the word is joined across
    // them.
    EXPECT_EQ(m->rawText, "First\\Psecond");
    // The first 50, 90 degrees, is the rotation. The second, after 75, is a column height and
    // leaves the rotation at pi/2.
    EXPECT_NEAR(m->rotation(), kPi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(m->insertion.x, 0);  // the embedded object's codes are not ours
    // The 71 of 5 is kept as the attachment point.
    EXPECT_EQ(m->attachment, 5);
    ASSERT_EQ(m->paragraphs.size(), 2u);
    // \P splits the text into two paragraphs; the second begins with "second".
    EXPECT_EQ(m->paragraphs[1].runs.at(0).text, "second");

    auto* s = d.entities[2]->as<cad::Spline>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->knots.size(), 8u);
    ASSERT_EQ(s->controlPoints.size(), 4u);
    EXPECT_DOUBLE_EQ(s->controlPoints[1].y, 2);

    auto* l = d.entities[3]->as<cad::Leader>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->vertices.size(), 2u);

    auto* img = d.entities[4]->as<cad::RasterImage>();
    ASSERT_NE(img, nullptr);
    // The path comes from the IMAGEDEF whose handle 5 matches the IMAGE's 340.
    EXPECT_EQ(img->filePath, "photos/site.png");
    // Three 14/24 pairs, as 91 announced, and 280 of 1 turns clipping on.
    EXPECT_EQ(img->clipBoundary.size(), 3u);
    EXPECT_TRUE(img->clipping);

    auto* sol = d.entities[5]->as<cad::Solid>();
    ASSERT_NE(sol, nullptr);
    EXPECT_DOUBLE_EQ(sol->corners[3].y, 1);  // missing fourth corner repeats the third
}

TEST(DxfReader, TablesAndHeader) {
    // Version, code page, units, linetype scale and drawing extents, each as a 9 variable followed
    // by its value codes.
    std::string header = tags({{9, "$ACADVER"},
                               {1, "AC1015"},
                               {9, "$DWGCODEPAGE"},
                               {3, "ANSI_1252"},
                               {9, "$INSUNITS"},
                               {70, "4"},
                               {9, "$LTSCALE"},
                               {40, "2.5"},
                               {9, "$EXTMIN"},
                               {10, "-1"},
                               {20, "-2"},
                               {30, "0"},
                               {9, "$EXTMAX"},
                               {10, "10"},
                               {20, "20"},
                               {30, "0"}});
    // Layer Hidden has flags 70 5, a negative colour -3, lineweight 50 and plot flag 290 0. The
    // STYLE's font family is given as a 1000 string in its ACAD extended data.
    std::string tables =
        "0\nSECTION\n2\nTABLES\n" +
        tags({{0, "TABLE"},   {2, "LTYPE"},      {70, "1"},    {0, "LTYPE"},   {2, "DASHDOT"},
              {70, "0"},      {3, "_ . _"},      {72, "65"},   {73, "4"},      {40, "2"},
              {49, "1"},      {74, "0"},         {49, "-0.5"}, {74, "0"},      {49, "0"},
              {74, "0"},      {49, "-0.5"},      {74, "0"},    {0, "ENDTAB"},  {0, "TABLE"},
              {2, "LAYER"},   {70, "2"},         {0, "LAYER"}, {2, "0"},       {70, "0"},
              {62, "7"},      {6, "CONTINUOUS"}, {0, "LAYER"}, {2, "Hidden"},  {70, "5"},
              {62, "-3"},     {6, "DASHDOT"},    {370, "50"},  {290, "0"},     {0, "ENDTAB"},
              {0, "TABLE"},   {2, "STYLE"},      {0, "STYLE"}, {2, "Chinese"}, {70, "0"},
              {40, "0"},      {41, "0.7"},       {50, "10"},   {3, "txt.shx"}, {4, "gbcbig.shx"},
              {1001, "ACAD"}, {1000, "SimSun"},  {0, "ENDTAB"}}) +
        "0\nENDSEC\n";
    auto r = readString(dxfFile(header, tags({{0, "POINT"}}), tables));
    const auto& d = okDrawing(r);
    EXPECT_EQ(d.header.version, "AC1015");
    EXPECT_EQ(d.header.codepage, "ANSI_1252");
    EXPECT_EQ(d.header.insUnits, 4);
    EXPECT_DOUBLE_EQ(d.header.ltScale, 2.5);
    EXPECT_TRUE(d.header.hasExtents);
    EXPECT_DOUBLE_EQ(d.header.extMax.y, 20);

    // Lookup ignores case, so "HIDDEN" finds Hidden.
    const cad::Layer* hidden = d.findLayer("HIDDEN");
    ASSERT_NE(hidden, nullptr);
    // A negative colour marks the layer off, and its absolute value, 3, is the colour kept.
    EXPECT_FALSE(hidden->on);
    EXPECT_EQ(hidden->color, 3);
    // Flags 5 are the bits 1 and 4: frozen and locked.
    EXPECT_TRUE(hidden->frozen);
    EXPECT_TRUE(hidden->locked);
    EXPECT_FALSE(hidden->plot);
    EXPECT_EQ(hidden->lineweight, 50);
    EXPECT_EQ(hidden->linetype, "DASHDOT");

    const cad::Linetype* lt = d.findLinetype("dashdot");
    ASSERT_NE(lt, nullptr);
    // The four 49 lengths are kept in order. The 40 of 2 is the total: 1 + 0.5 + 0 + 0.5.
    EXPECT_EQ(lt->pattern, (std::vector<double>{1, -0.5, 0, -0.5}));
    EXPECT_DOUBLE_EQ(lt->totalLength, 2);

    const cad::TextStyle* st = d.findTextStyle("Chinese");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->bigFontFile, "gbcbig.shx");
    // The family is taken from the ACAD extended data.
    EXPECT_EQ(st->fontFamily, "SimSun");
    EXPECT_DOUBLE_EQ(st->widthFactor, 0.7);
}

// GBK text in a file before 2007: the code page from the header applies to
// every string, before the \U+ and \M+ escapes are resolved.
TEST(DxfReader, DecodesGbkAndEscapes) {
    std::string header = tags({{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_936"}});
    // The layer name and the first text are raw GBK bytes. The second TEXT mixes \U+ and \M+
    // escapes with one whose hex digits are invalid. The MTEXT splits one GBK character between
    // its 3 and 1 chunks.
    std::string ents = tags({{0, "TEXT"},
                             {8, "\xCD\xBC\xB2\xE3"},
                             {1, "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 ABC"},
                             {0, "TEXT"},
                             {1, "\\U+4E2D\\M+5CEC4 x\\U+zz"},
                             // 0x81 0x5C is one GBK character whose second byte is a backslash.
                             {0, "MTEXT"},
                             {3, std::string("\xD6\xD0\xCE") + ""},
                             {1, "\xC4\\P\x81\x5CP"}});
    auto r = readString(dxfFile(header, ents));
    const auto& d = okDrawing(r);
    ASSERT_EQ(d.entities.size(), 3u);
    auto* t = d.entities[0]->as<cad::Text>();
    EXPECT_EQ(t->layer, "图层");
    EXPECT_EQ(t->text, "中文测试 ABC");
    // The broken \U+zz stays in the text as written.
    EXPECT_EQ(d.entities[1]->as<cad::Text>()->text, "中文 x\\U+zz");
    auto* m = d.entities[2]->as<cad::MText>();
    // "文" was split across the 3 and 1 chunks; it must come out whole.
    EXPECT_EQ(m->rawText, "中文\\P乗P");
    // Two paragraphs, not three: the 0x5C inside the GBK pair is not taken as a backslash starting
    // \P.
    ASSERT_EQ(m->paragraphs.size(), 2u);
    EXPECT_EQ(m->paragraphs[1].runs.at(0).text, "乗P");

    // From 2007 on strings are UTF-8 whatever the code page says.
    std::string header2007 = tags({{9, "$ACADVER"}, {1, "AC1021"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_936"}});
    auto r2 = readString(dxfFile(header2007, tags({{0, "TEXT"}, {1, "中文"}})));
    EXPECT_EQ(okDrawing(r2).entities.at(0)->as<cad::Text>()->text, "中文");

    // UTF-8 in a file that claims a Western code page is taken as UTF-8.
    std::string header1252 = tags({{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});
    // The first text is valid UTF-8 and is kept as UTF-8. The second holds bytes that are not
    // valid UTF-8 and is decoded with the declared code page, so both come out the same.
    auto r4 = readString(dxfFile(header1252, tags({{0, "TEXT"},
                                                   {1, "Größe"},
                                                   {0, "TEXT"},
                                                   {1,
                                                    "Gr\xF6\xDF"
                                                    "e"}})));
    EXPECT_EQ(okDrawing(r4).entities.at(0)->as<cad::Text>()->text, "Größe");
    EXPECT_EQ(okDrawing(r4).entities.at(1)->as<cad::Text>()->text, "Größe");

    // Bytes that are not GBK do not stop the text.
    auto r3 = readString(dxfFile(header, tags({{0, "TEXT"},
                                               {1,
                                                "a\xFF"
                                                "b"}})));
    // The byte that is not GBK becomes U+FFFD, and the letters around it are kept.
    EXPECT_EQ(okDrawing(r3).entities.at(0)->as<cad::Text>()->text, "a\uFFFDb");
}

TEST(DxfReader, SkipsUnknownEntitiesAndCountsThem) {
    std::string ents = tags({{0, "MLINE"},
                             {8, "0"},
                             {0, "LINE"},
                             {0, "ACAD_PROXY_ENTITY"},
                             {0, "MLINE"},
                             {0, "VERTEX"},
                             {0, "SEQEND"}});
    auto r = readString(dxfFile("", ents));
    const auto& d = okDrawing(r);
    // Only the LINE is drawn; each skipped record is counted under its type name.
    EXPECT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(r.diagnostics.notDrawnCounts().at("MLINE"), 2);
    EXPECT_EQ(r.diagnostics.notDrawnCounts().at("ACAD_PROXY_ENTITY"), 1);
    EXPECT_EQ(r.diagnostics.notDrawnCounts().at("VERTEX"), 1);  // a vertex without its polyline
}

// Damaged and hostile files: a clear status, never a crash or a hang.
TEST(DxfReader, HostileInput) {
    struct Case {
        const char* name;
        std::string data;
        cad::LoadStatus status;
    };
    // A HATCH claims 2147483647 loops and edges, a negative edge count and 99999999 knots, yet
    // gives almost no data. The load is expected to end Ok.
    std::string bigHatch = tags({{0, "HATCH"},
                                 {100, "AcDbHatch"},
                                 {91, "2147483647"},
                                 {92, "2"},
                                 {93, "2147483647"},
                                 {10, "1"},
                                 {20, "1"},
                                 {92, "0"},
                                 {93, "-5"},
                                 {72, "4"},
                                 {95, "99999999"},
                                 {40, "1"}});
    Case cases[] = {
        {"empty", "", cad::LoadStatus::NotADrawing},
        {"plain text", "hello\nworld\n", cad::LoadStatus::NotADrawing},
        {"bad group code", "0\nSECTION\n2\nENTITIES\n0\nLINE\nxx\n1\n0\nENDSEC\n0\nEOF\n",
         cad::LoadStatus::Damaged},
        {"ends inside a tag", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10", cad::LoadStatus::Damaged},
        {"huge hatch counts", dxfFile("", bigHatch), cad::LoadStatus::Ok},
        {"binary sentinel only", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22),
         cad::LoadStatus::NotADrawing},
        {"binary short read",
         std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENTITIES\0\0\0LINE\0\x0a\0\x01\x02", 52),
         cad::LoadStatus::Damaged},
        {"numbers out of range",
         dxfFile("", tags({{0, "CIRCLE"},
                           {10, "1e999"},
                           {40, "nan"},
                           {62, "99999"},
                           {370, "-77"},
                           {0, "INSERT"},
                           {70, "-4"},
                           {71, "1e300"},
                           {0, "ARC"},
                           {40, "1"},
                           {50, "-1e300"},
                           {51, "1e300"}})),
         cad::LoadStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = readString(c.data);
        EXPECT_EQ(r.status, c.status) << r.message;
        // The message is empty exactly when the load succeeds, and a drawing exists exactly then.
        EXPECT_EQ(r.message.empty(), c.status == cad::LoadStatus::Ok);
        EXPECT_EQ(r.drawing != nullptr, c.status == cad::LoadStatus::Ok);
        // Extents are computed on every drawing that loads, so overflowed and NaN values reach
        // that code too.
        if (r.drawing) (void)r.drawing->computeExtents();
    }

    // The same out-of-range values once more, this time to inspect what they became.
    auto r = readString(dxfFile("", tags({{0, "CIRCLE"},
                                          {10, "1e999"},
                                          {40, "nan"},
                                          {62, "99999"},
                                          {0, "INSERT"},
                                          {70, "-4"},
                                          {71, "1e300"}})));
    ASSERT_TRUE(r.drawing);
    auto* c = r.drawing->entities.at(0)->as<cad::Circle>();
    // 1e999 overflows and nan is not a number, yet both must come out finite.
    EXPECT_TRUE(std::isfinite(c->center.x));
    EXPECT_TRUE(std::isfinite(c->radius));
    auto* ins = r.drawing->entities.at(1)->as<cad::Insert>();
    // A column count of -4 becomes 1, and a row count of 1e300 becomes at least 1.
    EXPECT_EQ(ins->columnCount, 1);
    EXPECT_GE(ins->rowCount, 1);
}

TEST(DxfReader, TruncatedFileKeepsWhatWasRead) {
    std::string full = dxfFile("", tags({{0, "LINE"}, {10, "0"}, {11, "1"}, {0, "LINE"}, {10, "5"}}));
    // Cuts the file just before its ENDSEC, so neither the section nor the file is ever ended, and
    // the second LINE has only its x.
    std::string cut = full.substr(0, full.find("0\nENDSEC"));
    auto r = readString(cut);
    ASSERT_EQ(r.status, cad::LoadStatus::Ok);
    EXPECT_EQ(r.drawing->entities.size(), 2u);
    // Exactly one Truncated warning, however much of the file is missing.
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::Truncated), 1);
}

TEST(DxfReader, ExtentsExpandInsertsAndSurviveSelfReference) {
    // Block B holds a line from 0,0 to 1,1 and an INSERT of B itself.
    std::string blocks = "0\nSECTION\n2\nBLOCKS\n" +
                         tags({{0, "BLOCK"},
                               {2, "B"},
                               {10, "0"},
                               {20, "0"},
                               {0, "LINE"},
                               {10, "0"},
                               {20, "0"},
                               {11, "1"},
                               {21, "1"},
                               {0, "INSERT"},
                               {2, "B"},
                               {10, "100"},
                               {20, "100"},  // inserts itself
                               {0, "ENDBLK"}}) +
                         "0\nENDSEC\n";
    // B is inserted at 10,10, scaled by 2, in 3 columns set 5 apart, so its copies start at x 10,
    // 15 and 20.
    std::string ents =
        tags({{0, "INSERT"}, {2, "B"}, {10, "10"}, {20, "10"}, {41, "2"}, {42, "2"}, {70, "3"}, {44, "5"}});
    auto r = readString(dxfFile("", ents, blocks));
    const auto& d = okDrawing(r);
    cad::Box3 b = d.computeExtents();
    ASSERT_TRUE(b.valid());
    EXPECT_DOUBLE_EQ(b.min.x, 10);
    EXPECT_DOUBLE_EQ(b.min.y, 10);
    // Columns 5 apart, block scaled by 2; the self-insert inside adds nothing.
    EXPECT_DOUBLE_EQ(b.max.x, 10 + 2 + 2 * 5);
    // There is one row, so y runs from 10 to 10 + 2 * 1 = 12.
    EXPECT_DOUBLE_EQ(b.max.y, 12);
}

// Found by fuzzing: an arc spanning 1e300 radians made the extents spin.
// Extents are the curves' exact bounds: ends plus the extreme points the
// curve passes, not a circle around it.
TEST(DrawingModel, ExtentsOfArcsAndEllipsesAreExact) {
    // 80 and 10 degrees in radians.
    const double r80 = 80 * kPi / 180, r10 = 10 * kPi / 180;
    struct Case {
        const char* name;
        std::function<cad::EntityPtr()> make;
        double minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        {"arc inside one quadrant",
         [&] {
             auto a = std::make_unique<cad::Arc>();
             a->radius = 1;
             a->startAngle = r10;
             a->endAngle = r80;
             return cad::EntityPtr(std::move(a));
         },
         std::cos(r80), std::sin(r10), std::cos(r10), std::sin(r80)},
        {"arc over the top and across zero",
         [&] {
             // Counter-clockwise from about 118.6 degrees round to 45, the arc passes 180, 270 and
             // 0 degrees, giving x 5 - 2 = 3, y 3 and x 7. It never reaches 90, so its top is the
             // start point's y.
             auto a = std::make_unique<cad::Arc>();
             a->center = {5, 5, 0};
             a->radius = 2;
             a->startAngle = kPi / 2 + 0.5;  // through 180 and 270 to 45 degrees
             a->endAngle = kPi / 4;
             return cad::EntityPtr(std::move(a));
         },
         3, 3, 7, 5 + 2 * std::sin(kPi / 2 + 0.5)},
        {"rotated half ellipse",
         [] {
             // Points are the major axis times cos t plus the minor, (-2, 0), times sin t. For t
             // from 0 to pi, x = -2 sin t spans -2 to 0 and y = 4 cos t spans -4 to 4.
             auto e = std::make_unique<cad::Ellipse>();
             e->majorAxis = {0, 4, 0};  // major along y, minor (ratio 0.5) along -x
             e->ratio = 0.5;
             e->startParam = 0;
             e->endParam = kPi;
             return cad::EntityPtr(std::move(e));
         },
         -2, -4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::Drawing d;
        d.entities.push_back(c.make());
        // Each case is the only entity in its drawing, so the box is that entity's bounds.
        const cad::Box3 b = d.computeExtents();
        ASSERT_TRUE(b.valid());
        EXPECT_NEAR(b.min.x, c.minX, 1e-12);
        EXPECT_NEAR(b.min.y, c.minY, 1e-12);
        EXPECT_NEAR(b.max.x, c.maxX, 1e-12);
        EXPECT_NEAR(b.max.y, c.maxY, 1e-12);
    }
}

TEST(DrawingModel, ExtentsOfArcsWithHugeAngles) {
    cad::Drawing d;
    auto arc = std::make_unique<cad::Arc>();
    arc->radius = 2;
    // The span of 2e300 radians covers the whole circle many times over, yet the bounds must stay
    // within radius 2 of the centre.
    arc->startAngle = -1e300;
    arc->endAngle = 1e300;
    d.entities.push_back(std::move(arc));
    cad::Box3 b = d.computeExtents();
    ASSERT_TRUE(b.valid());
    EXPECT_LE(b.max.x, 2.0);
    EXPECT_GE(b.min.x, -2.0);
}

TEST(DxfReader, EveryEntityNameMakesItsType) {
    // Each name is given with no codes at all. The lower-case xline is still recognised, and
    // 3DLINE is read as a Line.
    const std::pair<const char*, EntityType> cases[] = {
        {"LINE", EntityType::Line},
        {"3DLINE", EntityType::Line},
        {"xline", EntityType::XLine},
        {"RAY", EntityType::Ray},
        {"POINT", EntityType::Point},
        {"CIRCLE", EntityType::Circle},
        {"ARC", EntityType::Arc},
        {"ELLIPSE", EntityType::Ellipse},
        {"LWPOLYLINE", EntityType::LwPolyline},
        {"POLYLINE", EntityType::Polyline},
        {"SPLINE", EntityType::Spline},
        {"TEXT", EntityType::Text},
        {"ATTDEF", EntityType::AttDef},
        {"MTEXT", EntityType::MText},
        {"INSERT", EntityType::Insert},
        {"DIMENSION", EntityType::Dimension},
        {"LEADER", EntityType::Leader},
        {"SOLID", EntityType::Solid},
        {"TRACE", EntityType::Trace},
        {"3DFACE", EntityType::Face3D},
        {"HATCH", EntityType::Hatch},
        {"IMAGE", EntityType::Image},
        {"WIPEOUT", EntityType::Wipeout},
    };
    std::vector<std::pair<int, std::string>> t;
    for (const auto& [name, type] : cases) t.push_back({0, name});
    auto r = readString(dxfFile("", tags(t)));
    const auto& d = okDrawing(r);
    ASSERT_EQ(d.entities.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(d.entities[i]->type, cases[i].second) << cases[i].first;
    // Entities with no codes of their own raise no diagnostic.
    EXPECT_TRUE(r.diagnostics.empty());
}

// Lists a hostile file makes longer than their limit keep the first part and
// say so; the warning names what was cut and where.
TEST(DxfReader, DataCutByALimitIsAWarning) {
    // Appends n copies of the tag (code, value) to t and returns it.
    auto repeat = [](std::vector<std::pair<int, std::string>> t, int code, const char* value, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) t.push_back({code, value});
        return t;
    };
    // A minimal HATCH that each hatch case extends with repeated codes.
    const std::vector<std::pair<int, std::string>> hatchHead = {
        {0, "HATCH"}, {70, "0"}, {91, "0"}, {75, "0"}};
    // Wraps LTYPE elements in a TABLES section holding one linetype named FINE.
    auto ltypeTable = [](const std::string& elements) {
        return "0\nSECTION\n2\nTABLES\n" + tags({{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "FINE"}}) +
               elements + tags({{0, "ENDTAB"}}) + "0\nENDSEC\n";
    };
    struct Case {
        const char* name;
        std::string entities, tables;
        std::string message;
    };
    // Each case passes its limit by one, or by five for dashes. The dashes case opens one pattern
    // line with 53 before repeating its 49 lengths.
    const Case cases[] = {
        {"hatch pattern lines", tags(repeat(hatchHead, 53, "45", cad::limits::kMaxHatchPatternLines + 1)), "",
         "填充图案线数量超过上限，超出部分未读取（HATCH）"},
        {"hatch dashes",
         tags(repeat(repeat(hatchHead, 53, "0", 1), 49, "1", cad::limits::kMaxHatchPatternDashes + 5)), "",
         "填充图案线段数量超过上限，超出部分未读取（HATCH）"},
        {"gradient colours", tags(repeat(hatchHead, 421, "255", cad::limits::kMaxGradientColours + 1)), "",
         "渐变颜色数量超过上限，超出部分未读取（HATCH）"},
        {"array columns", tags({{0, "INSERT"}, {2, "B"}, {70, "20000"}}), "",
         "阵列行列数超过上限，超出部分未读取（INSERT）"},
        {"linetype elements", tags({{0, "POINT"}}),
         ltypeTable(tags(repeat({}, 49, "1", cad::limits::kMaxLinetypeElements + 1))),
         "线型线段数量超过上限，超出部分未读取（FINE）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = readString(dxfFile("", c.entities, c.tables));
        const auto& d = okDrawing(r);
        // Exactly one LimitHit warning is expected, with the exact message that names the list and
        // the entity or linetype.
        ASSERT_EQ(r.diagnostics.warnings().size(), 1u);
        const cad::Warning& w = r.diagnostics.warnings()[0];
        EXPECT_EQ(w.code, cad::WarningCode::LimitHit);
        EXPECT_EQ(w.message, c.message);
        EXPECT_EQ(w.count, 1);  // once per entity, however much was cut
        ASSERT_FALSE(d.entities.empty());
        if (auto* h = d.entities[0]->as<cad::Hatch>()) {
            EXPECT_LE(h->patternLines.size(), cad::limits::kMaxHatchPatternLines);
            EXPECT_LE(h->gradientColors.size(), cad::limits::kMaxGradientColours);
            if (!h->patternLines.empty()) {
                EXPECT_LE(h->patternLines[0].dashes.size(), cad::limits::kMaxHatchPatternDashes);
            }
        }
        if (auto* ins = d.entities[0]->as<cad::Insert>()) {
            // The column count is cut to the limit, not reset to 1.
            EXPECT_EQ(ins->columnCount, cad::limits::kMaxArraySide);
        }
        if (const cad::Linetype* lt = d.findLinetype("FINE")) {
            // The linetype keeps exactly as many elements as the limit allows.
            EXPECT_EQ(lt->pattern.size(), cad::limits::kMaxLinetypeElements);
        }
    }
}

// Past the vertex cap the refused vertices are dropped whole: their other
// codes must not land on the last vertex kept.
TEST(DxfReader, VertexCapKeepsTheLastVertexIntact) {
    // n coordinate pairs (i, 10 i): 0,0, then 1,10, then 2,20 and so on.
    auto points = [](int xCode, int yCode, int n) {
        std::vector<std::pair<int, std::string>> t;
        for (int i = 0; i < n; ++i) {
            t.push_back({xCode, std::to_string(i)});
            t.push_back({yCode, std::to_string(10 * i)});
        }
        return t;
    };
    auto with = [](std::vector<std::pair<int, std::string>> head,
                   const std::vector<std::pair<int, std::string>>& body) {
        head.insert(head.end(), body.begin(), body.end());
        return head;
    };
    struct Case {
        const char* name;
        std::string entity;
        std::function<cad::Vec2(const cad::Entity&, std::size_t&)> last;  // last point kept, and the count
    };
    const Case cases[] = {
        {"LWPOLYLINE", tags(with({{0, "LWPOLYLINE"}, {90, "6"}}, points(10, 20, 6))),
         [](const cad::Entity& e, std::size_t& n) {
             const auto& v = e.as<cad::LwPolyline>()->vertices;
             n = v.size();
             return v.back().pt;
         }},
        {"SPLINE control points", tags(with({{0, "SPLINE"}, {71, "1"}}, points(10, 20, 6))),
         [](const cad::Entity& e, std::size_t& n) {
             const auto& v = e.as<cad::Spline>()->controlPoints;
             n = v.size();
             return cad::Vec2{v.back().x, v.back().y};
         }},
        {"SPLINE fit points", tags(with({{0, "SPLINE"}}, points(11, 21, 6))),
         [](const cad::Entity& e, std::size_t& n) {
             const auto& v = e.as<cad::Spline>()->fitPoints;
             n = v.size();
             return cad::Vec2{v.back().x, v.back().y};
         }},
        {"LEADER", tags(with({{0, "LEADER"}}, points(10, 20, 6))),
         [](const cad::Entity& e, std::size_t& n) {
             const auto& v = e.as<cad::Leader>()->vertices;
             n = v.size();
             return cad::Vec2{v.back().x, v.back().y};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dxfFile("", c.entity);
        cad::ReadContext context;
        // With a cap of 3, only 0,0, 1,10 and 2,20 are kept. If the refused vertices' codes leaked
        // onto the last kept one, it would end as 5,50 instead of 2,20.
        context.maxVertices = 3;
        // readDxf is called directly so the lowered cap can be passed in its context.
        const auto r =
            cad::dxf::readDxf(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), context);
        const auto& d = okDrawing(r);
        ASSERT_EQ(d.entities.size(), 1u);
        std::size_t n = 0;
        const cad::Vec2 last = c.last(*d.entities[0], n);
        // Six points were given and three kept, with one LimitHit warning.
        EXPECT_EQ(n, 3u);
        EXPECT_DOUBLE_EQ(last.x, 2);
        EXPECT_DOUBLE_EQ(last.y, 20);
        ASSERT_EQ(r.diagnostics.warnings().size(), 1u);
        EXPECT_EQ(r.diagnostics.warnings()[0].code, cad::WarningCode::LimitHit);
    }
}

// A note of 16 MB whose every character changes format, or that opens
// fields it never closes, is read in one pass with bounded formatting.
TEST(DxfReader, HugeMTextIsParsedInBoundedRuns) {
    std::string codes;
    codes.reserve(16u << 20);
    while (codes.size() < (8u << 20)) codes += "{\\La}";
    const auto letters = std::size_t(std::count(codes.begin(), codes.end(), 'a'));
    while (codes.size() < (16u << 20)) codes += "%<\\";  // fields never closed
    const auto paras = cad::parseMText(codes, 2.5);
    std::size_t runs = 0, kept = 0;
    for (const auto& p : paras)
        for (const auto& r : p.runs) {
            ++runs;
            // Counts the letters kept across all runs, to compare with the number written.
            kept += std::size_t(std::count(r.text.begin(), r.text.end(), 'a'));
        }
    // The run count may pass the cap by at most the number of paragraphs.
    EXPECT_LE(runs, cad::limits::kMaxMTextRuns + paras.size());
    EXPECT_EQ(kept, letters);  // every letter is kept, in whatever run
}
