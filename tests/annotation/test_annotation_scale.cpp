// Annotative objects: a DXF with two annotation scales (1:1 stored in the
// entities, 1:2 in a second context each) draws the representation of the
// current scale only, whichever the file names in CANNOSCALE. A dynamic
// block insert draws the visibility state it names.
#include <gtest/gtest.h>

#include <string>

#include "cad/render/Resolve.h"
#include "tests/cad/DxfFixture.h"

using cadtest::readString;
using cadtest::tags;

namespace {

// The dictionaries that tie a context to its entity `e` (hex handles):
// extension dictionary e1 -> AcDbContextDataManager e2 -> ACDB_ANNOTATIONSCALES e3.
std::string contextChain(const std::string& e) {
    // For entity handle e, emits three chained dictionaries with handles e1, e2 and e3. Each one
    // is owned by the previous handle, and the chain starts at the entity. For example, e = "10"
    // gives 101 (owner 10), 102 (owner 101) and 103 (owner 102). The last dictionary names entries
    // *A1 and *A2 at handles e4 and e5, the handles the matching context() calls use, such as 104
    // and 105.
    return tags({{0, "DICTIONARY"},
                 {5, e + "1"},
                 {330, e},
                 {100, "AcDbDictionary"},
                 {3, "AcDbContextDataManager"},
                 {360, e + "2"}}) +
           tags({{0, "DICTIONARY"},
                 {5, e + "2"},
                 {330, e + "1"},
                 {100, "AcDbDictionary"},
                 {3, "ACDB_ANNOTATIONSCALES"},
                 {360, e + "3"}}) +
           tags({{0, "DICTIONARY"},
                 {5, e + "3"},
                 {330, e + "2"},
                 {100, "AcDbDictionary"},
                 {3, "*A1"},
                 {360, e + "4"},
                 {3, "*A2"},
                 {360, e + "5"}});
}

// One context: `scale` is A1 (1:1) or A2 (1:2); `body` the type's own tags.
std::string context(const std::string& type, const std::string& handle, const std::string& owner,
                    const std::string& scale, bool isDefault, const std::string& body) {
    // The owner goes into both the reactor group and the plain 330 group. Group 290 marks the
    // default context and group 340 names the SCALE handle. The per-type body tags are appended
    // after the common header.
    return tags({{0, type},
                 {5, handle},
                 {102, "{ACAD_REACTORS"},
                 {330, owner},
                 {102, "}"},
                 {330, owner},
                 {100, "AcDbObjectContextData"},
                 {70, "4"},
                 {290, isDefault ? "1" : "0"},
                 {100, "AcDbAnnotScaleObjectContextData"},
                 {340, scale}}) +
           body;
}

// currentScale becomes the value of the CANNOSCALE dictionary variable. Each entity's extension
// dictionary handle (101, 201, 301) is the first link of the contextChain built for that entity's
// handle.
std::string annotativeDrawing(const std::string& currentScale) {
    // The stored values, which make up the 1:1 representation: TEXT 10 at (1,2) with height 2.5;
    // MTEXT 20 at (5,5) with height 3, width 40 and attachment 1; and DIMENSION 30 using block *D1
    // with its text point at (5,6).
    const std::string entities = tags({{0, "TEXT"},
                                       {5, "10"},
                                       {102, "{ACAD_XDICTIONARY"},
                                       {360, "101"},
                                       {102, "}"},
                                       {8, "0"},
                                       {10, "1"},
                                       {20, "2"},
                                       {30, "0"},
                                       {40, "2.5"},
                                       {1, "NOTE"}}) +
                                 tags({{0, "MTEXT"},
                                       {5, "20"},
                                       {102, "{ACAD_XDICTIONARY"},
                                       {360, "201"},
                                       {102, "}"},
                                       {8, "0"},
                                       {10, "5"},
                                       {20, "5"},
                                       {30, "0"},
                                       {40, "3"},
                                       {41, "40"},
                                       {71, "1"},
                                       {1, "LABEL"}}) +
                                 tags({{0, "DIMENSION"}, {5, "30"},  {102, "{ACAD_XDICTIONARY"},
                                       {360, "301"},     {102, "}"}, {8, "0"},
                                       {2, "*D1"},       {10, "10"}, {20, "5"},
                                       {30, "0"},        {11, "5"},  {21, "6"},
                                       {31, "0"},        {70, "32"}, {13, "0"},
                                       {23, "0"},        {33, "0"},  {14, "10"},
                                       {24, "0"},        {34, "0"}});
    // The root dictionary C leads through the variable dictionary E0 to CANNOSCALE F0. SCALE A1 is
    // named 1:1 with groups 140/141 set to 1.0/1.0, and A2 is named 1:2 with 1.0/2.0. The 1:2
    // contexts give the text a 90 degree rotation at (7,8), the MTEXT attachment 5 at (9,9) with
    // width 80, and the dimension block *D2 with its text at y 9.
    const std::string objects =
        tags({{0, "SECTION"}, {2, "OBJECTS"}}) +
        tags({{0, "DICTIONARY"},
              {5, "C"},
              {330, "0"},
              {100, "AcDbDictionary"},
              {3, "AcDbVariableDictionary"},
              {350, "E0"}}) +
        tags({{0, "DICTIONARY"},
              {5, "E0"},
              {330, "C"},
              {100, "AcDbDictionary"},
              {3, "CANNOSCALE"},
              {350, "F0"}}) +
        tags({{0, "DICTIONARYVAR"},
              {5, "F0"},
              {330, "E0"},
              {100, "DictionaryVariables"},
              {280, "0"},
              {1, currentScale}}) +
        tags({{0, "SCALE"},
              {5, "A1"},
              {330, "B6"},
              {100, "AcDbScale"},
              {70, "0"},
              {300, "1:1"},
              {140, "1.0"},
              {141, "1.0"},
              {290, "1"}}) +
        tags({{0, "SCALE"},
              {5, "A2"},
              {330, "B6"},
              {100, "AcDbScale"},
              {70, "0"},
              {300, "1:2"},
              {140, "1.0"},
              {141, "2.0"},
              {290, "0"}}) +
        contextChain("10") +
        context("ACDB_TEXTOBJECTCONTEXTDATA_CLASS", "104", "103", "A1", true,
                tags({{70, "0"}, {50, "0.0"}, {10, "1"}, {20, "2"}, {11, "0"}, {21, "0"}})) +
        context("ACDB_TEXTOBJECTCONTEXTDATA_CLASS", "105", "103", "A2", false,
                tags({{70, "0"}, {50, "90.0"}, {10, "7"}, {20, "8"}, {11, "0"}, {21, "0"}})) +
        contextChain("20") +
        context(
            "ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", "204", "203", "A1", true,
            tags({{70, "1"}, {10, "5"}, {20, "5"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {40, "40"}})) +
        context(
            "ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", "205", "203", "A2", false,
            tags({{70, "5"}, {10, "9"}, {20, "9"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {40, "80"}})) +
        contextChain("30") +
        context("ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", "304", "303", "A1", true,
                tags({{100, "AcDbDimensionObjectContextData"},
                      {2, "*D1"},
                      {293, "1"},
                      {10, "5"},
                      {20, "6"},
                      {30, "0"},
                      {294, "1"},
                      {140, "0"}})) +
        context("ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", "305", "303", "A2", false,
                tags({{100, "AcDbDimensionObjectContextData"},
                      {2, "*D2"},
                      {293, "1"},
                      {10, "5"},
                      {20, "9"},
                      {30, "0"},
                      {294, "1"},
                      {140, "0"}})) +
        tags({{0, "ENDSEC"}});
    // The file has no HEADER section, so the current scale can come only from the CANNOSCALE
    // dictionary variable in OBJECTS.
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n" + objects + "0\nEOF\n";
}

// Returns the first model-space entity that as<T>() accepts, or null when there is none. Paper
// space is not searched.
template <class T>
const T* first(const cad::Drawing& d) {
    for (const auto& e : d.entities)
        if (auto* x = e->as<T>()) return x;
    return nullptr;
}

}  // namespace

TEST(AnnotationScale, DrawsTheCurrentScalesRepresentationOnly) {
    struct Case {
        const char* current;
        double textX, textHeight, textRotation;
        double mtextX, mtextHeight, mtextWidth;
        int mtextAttachment;
        const char* dimBlock;
        double dimTextY;
    };
    // Under 1:2 the expected heights double, from 2.5 to 5 and from 3 to 6, although the 1:2
    // contexts carry no height of their own. This matches the 2.0 in A2's group 141. The rotation
    // 1.5707963 is 90 degrees in radians. Because 1:100 names no SCALE object here, every value
    // stays as stored.
    const Case cases[] = {
        {"1:1", 1, 2.5, 0, 5, 3, 40, 1, "*D1", 6},          // what the entities store
        {"1:2", 7, 5.0, 1.5707963, 9, 6, 80, 5, "*D2", 9},  // the second scale's contexts
        {"1:100", 1, 2.5, 0, 5, 3, 40, 1, "*D1", 6},        // a scale they lack: as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const cad::LoadResult r = readString(annotativeDrawing(c.current));
        ASSERT_TRUE(r.drawing);
        const cad::Drawing& d = *r.drawing;
        // Exactly three entities are expected, so applying a context must change the entity in
        // place rather than add a second one.
        ASSERT_EQ(d.entities.size(), 3u);  // no representation added beside the entity
        const auto* text = first<cad::Text>(d);
        ASSERT_TRUE(text);
        EXPECT_DOUBLE_EQ(text->insertion.x, c.textX);
        EXPECT_DOUBLE_EQ(text->height, c.textHeight);
        EXPECT_NEAR(text->rotation, c.textRotation, 1e-6);
        const auto* mtext = first<cad::MText>(d);
        ASSERT_TRUE(mtext);
        EXPECT_DOUBLE_EQ(mtext->insertion.x, c.mtextX);
        EXPECT_DOUBLE_EQ(mtext->height, c.mtextHeight);
        EXPECT_DOUBLE_EQ(mtext->refWidth, c.mtextWidth);
        EXPECT_EQ(mtext->attachment, c.mtextAttachment);
        const auto* dim = first<cad::Dimension>(d);
        ASSERT_TRUE(dim);
        EXPECT_EQ(dim->blockName, c.dimBlock);
        EXPECT_DOUBLE_EQ(dim->textMid.y, c.dimTextY);
        // No warnings are expected, even for a current scale that matches no SCALE object.
        EXPECT_FALSE(r.diagnostics.hasWarnings());
    }
}

TEST(AnnotationScale, ContextWithoutItsEntityIsAWarning) {
    // Re-owns dictionary 101 from entity 10 to handle 99, which no entity has, so the text's two
    // contexts can no longer reach their entity.
    std::string s = annotativeDrawing("1:2");
    // Point the text's contexts at a dictionary chain whose entity is gone.
    const std::string from = "0\nDICTIONARY\n5\n101\n330\n10\n";
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos);
    s.replace(at, from.size(), "0\nDICTIONARY\n5\n101\n330\n99\n");
    const cad::LoadResult r = readString(s);
    ASSERT_TRUE(r.drawing);
    // Each of the two orphaned text contexts, 104 and 105, gives one SkippedObject warning.
    // Although the current scale is 1:2, the text keeps its stored x of 1.
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::SkippedObject), 2);
    EXPECT_DOUBLE_EQ(first<cad::Text>(*r.drawing)->insertion.x, 1);
}

// A dynamic block keeps every visibility state's entities in its definition
// and marks those of other states invisible; an insert whose properties were
// changed names an anonymous *U block holding its own state the same way.
TEST(DynamicBlock, InsertDrawsTheStateItNames) {
    // Builds a block whose flag 70 is 1 when the name starts with '*' and 0 otherwise. The LINE
    // and CIRCLE get opposite group 60 values: with lineVisible true the line has 0 and the circle
    // has 1, and with it false the values swap.
    auto block = [](const std::string& name, bool lineVisible) {
        return tags({{0, "BLOCK"},
                     {8, "0"},
                     {2, name},
                     {70, name[0] == '*' ? "1" : "0"},
                     {10, "0"},
                     {20, "0"},
                     {30, "0"},
                     {3, name}}) +
               tags({{0, "LINE"},
                     {8, "0"},
                     {60, lineVisible ? "0" : "1"},
                     {10, "0"},
                     {20, "0"},
                     {30, "0"},
                     {11, "4"},
                     {21, "0"},
                     {31, "0"}}) +
               tags({{0, "CIRCLE"},
                     {8, "0"},
                     {60, lineVisible ? "1" : "0"},
                     {10, "2"},
                     {20, "10"},
                     {30, "0"},
                     {40, "1"}}) +
               tags({{0, "ENDBLK"}, {8, "0"}});
    };
    // DOOR shows only the line, and *U2 shows only the circle.
    const std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n" + block("DOOR", true) + block("*U2", false) + "0\nENDSEC\n";
    struct Case {
        const char* block;
        double minY, maxY;  // the line lies at y 0, the circle from 9 to 11
    };
    // An insert at x 100 with DOOR covers the line from (100,0) to (104,0), so y runs from 0 to 0.
    // With *U2 it covers the circle centred at y 10 with radius 1, so y runs from 9 to 11.
    const Case cases[] = {{"DOOR", 0, 0}, {"*U2", 9, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const std::string insert =
            tags({{0, "INSERT"}, {8, "0"}, {2, c.block}, {10, "100"}, {20, "0"}, {30, "0"}});
        const cad::LoadResult r = readString(cadtest::dxfFile("", insert, blocks));
        ASSERT_TRUE(r.drawing);
        const auto resolved = cad::render::resolveDrawing(*r.drawing);
        ASSERT_FALSE(resolved->prims.empty());
        EXPECT_NEAR(resolved->extents.minY, c.minY, 1e-3);  // a circle is drawn as a polygon
        EXPECT_NEAR(resolved->extents.maxY, c.maxY, 1e-3);
    }
}
