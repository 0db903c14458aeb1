// The W2D reader: ASCII and binary opcodes, compressed blocks, hostile bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DwfFixture.h"
#include "cad/dwf/DwfReader.h"
#include "cad/io/DrawingLoader.h"

using cadtest::W2d;

namespace {

constexpr double kPi = std::numbers::pi;

// Returns entity i as a T. It throws with the index when i is past the end or the entity has
// another type, so a wrong entity order fails the test with a readable message instead of
// dereferencing a null pointer.
template <class T>
const T& at(const cad::Drawing& d, std::size_t i) {
    const T* e = i < d.entities.size() ? d.entities[i]->as<T>() : nullptr;
    if (!e) throw std::runtime_error("entity " + std::to_string(i) + " has another type");
    return *e;
}

// True when any warning's message contains part as a substring. The hostile-stream cases match
// short fragments of the reader's messages, not whole messages.
bool hasWarning(const cad::LoadResult& r, const std::string& part) {
    for (const auto& w : r.diagnostics.warnings())
        if (w.message.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// A DWF file before version 6 is one readable W2D stream.
TEST(W2dReader, AsciiOpcodes) {
    // Eleven drawing opcodes follow the header, but the last line comes after (EndOfDWF), so only
    // ten entities are expected because reading stops at that marker. C 1 picks entry 1 of the
    // file's own ColorMap, 0,0,255, which gives 0x0000FF. F before P 4 turns that polygon into a
    // solid-fill hatch until f. The doubled backslashes leave \' in the stream, an escaped quote
    // inside the text.
    const std::string s =
        "(DWF V00.55)\n"
        "(ColorMap 2 255,0,0,255 0,0,255,255)\n"
        "C 1\n"
        "(Layer 3 WALLS)\n"
        "L 0,0 100,0\n"
        "P 3 0,0 100,0 100,100\n"
        "F\n"
        "P 4 0,0 10,0 10,10 0,10\n"
        "f\n"
        "R 50,50 25\n"
        "(Circle 0,0 10 0,16384)\n"
        "(Ellipse 0,0 20,10 0,16384 0)\n"
        "(Font (Name 'Arial') (Height 100) (Rotation 16384))\n"
        "(Text 5,5 'Hello \\'world\\'')\n"
        "(LinePattern Dashed)\n"
        "(Layer 3)\n"
        "L 0,0 0,100\n"
        "(Bezier 1 0,0 1,1 2,1 3,0)\n"
        "(Font (Style bold italic))(Text 0,0 B)\n"
        "(EndOfDWF)\n"
        "L 0,0 5,5\n";
    cad::LoadResult r = cad::loadDrawingBytes(cadtest::span(s).data(), s.size());
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    // The generic loader is given only bytes and must recognise DWF from them.
    EXPECT_EQ(r.format, cad::DrawingFormat::Dwf);
    const cad::Drawing& d = *r.drawing;
    ASSERT_EQ(d.entities.size(), 10u);

    // Entities are checked by index in the order their opcodes appear; at() throws if one lands in
    // another slot.
    const auto& line = at<cad::Line>(d, 0);
    EXPECT_EQ(line.layer, "WALLS");
    EXPECT_EQ(line.trueColor, 0x0000FF);  // index 1 of the file's own map
    EXPECT_DOUBLE_EQ(line.end.x, 100);
    EXPECT_EQ(at<cad::LwPolyline>(d, 1).vertices.size(), 3u);
    const auto& fill = at<cad::Hatch>(d, 2);
    EXPECT_TRUE(fill.solidFill);
    ASSERT_EQ(fill.loops.size(), 1u);
    EXPECT_EQ(fill.loops[0].polyline.size(), 4u);
    const auto& circle = at<cad::Circle>(d, 3);
    EXPECT_DOUBLE_EQ(circle.radius, 25);
    EXPECT_DOUBLE_EQ(circle.center.x, 50);
    const auto& arc = at<cad::Arc>(d, 4);
    // The expected values show the arc angles are fractions of a full turn over 65536: 16384 maps
    // to pi/2, a quarter turn.
    EXPECT_NEAR(arc.startAngle, 0, 1e-12);
    EXPECT_NEAR(arc.endAngle, kPi / 2, 1e-12);
    const auto& ellipse = at<cad::Ellipse>(d, 5);
    EXPECT_DOUBLE_EQ(ellipse.majorAxis.x, 20);
    // A major axis of 20 and a minor of 10 give a ratio of 10 / 20 = 0.5.
    EXPECT_DOUBLE_EQ(ellipse.ratio, 0.5);
    EXPECT_NEAR(ellipse.endParam, kPi / 2, 1e-12);
    const auto& text = at<cad::Text>(d, 6);
    EXPECT_EQ(text.text, "Hello 'world'");
    EXPECT_DOUBLE_EQ(text.height, 100);
    EXPECT_NEAR(text.rotation, kPi / 2, 1e-12);
    EXPECT_EQ(text.style, "Arial");
    ASSERT_NE(d.findTextStyle("Arial"), nullptr);
    EXPECT_EQ(d.findTextStyle("Arial")->fontFamily, "Arial");
    // The LinePattern set earlier is still in force for this line, and the bare (Layer 3) selects
    // the layer already named WALLS.
    const auto& dashed = at<cad::Line>(d, 7);
    EXPECT_EQ(dashed.linetype, "Dashed");
    EXPECT_EQ(dashed.layer, "WALLS");  // a layer number names its layer again
    ASSERT_NE(d.findLinetype("Dashed"), nullptr);
    EXPECT_FALSE(d.findLinetype("Dashed")->pattern.empty());
    const auto& spline = at<cad::Spline>(d, 8);
    EXPECT_EQ(spline.controlPoints.size(), 4u);
    // A cubic Bezier with 4 control points becomes a spline with 4 + 4 = 8 knots.
    EXPECT_EQ(spline.knots.size(), 8u);
    // Bold and italic need MTEXT's runs.
    const auto& styled = at<cad::MText>(d, 9);
    ASSERT_EQ(styled.paragraphs.size(), 1u);
    EXPECT_TRUE(styled.paragraphs[0].runs[0].bold);
    EXPECT_TRUE(styled.paragraphs[0].runs[0].italic);
    EXPECT_EQ(styled.paragraphs[0].runs[0].text, "B");

    EXPECT_NE(d.findLayer("WALLS"), nullptr);
    // sourceCounts tallies the opcodes read, not the entity types made. R and the (Circle ...)
    // that became an arc both count as circle, the line after (EndOfDWF) is not counted, and F
    // followed by P 4 counts as polygon.
    const std::map<std::string, int> counts{{"line", 2},    {"polyline", 1}, {"polygon", 1}, {"circle", 2},
                                            {"ellipse", 1}, {"text", 2},     {"bezier", 1}};
    EXPECT_EQ(d.sourceCounts, counts);
    ASSERT_EQ(d.sheets.size(), 1u);
    EXPECT_TRUE(d.sheets[0].inModelSpace);
    const std::string stats = cad::drawingStatsJson("x.dwf", r);
    EXPECT_NE(stats.find("\"format\":\"DWF\""), std::string::npos);
    // The JSON lists opcode counts in key order, as std::map keeps them, so bezier comes before
    // circle.
    EXPECT_NE(stats.find("\"entities\":{\"bezier\":1,\"circle\":2"), std::string::npos) << stats;
}

// Binary opcodes carry coordinates relative to the last point; 16-bit forms
// too. Compressed blocks hold more opcodes.
TEST(W2dReader, BinaryOpcodesAndCompressedBlocks) {
    // The format's LZ coding: 10 literal bytes, then 9 bytes copied from 9
    // back (offset 0 is the youngest byte), then the end code.
    std::string lz =
        "\x6A"
        "L 5,5 6,6 ";
    // Both pieces are built with explicit lengths because their zero bytes would end a plain C
    // string early.
    lz += std::string("\x09\x00", 2) + std::string(1, '\0');
    W2d w("(DWF V00.60)");
    // O sets the current point to 1000,1000, and each later point is an offset from the previous
    // one. So the first line runs from 1000,1000 to 1100,1000, and the 16-bit line then steps 100
    // back to 1000,1000.
    w.u8('O').pt32(1000, 1000);
    w.u8(0x03).u8(10).u8(20).u8(30).u8(255);  // RGBA
    w.u8('l').pt32(0, 0).pt32(100, 0);        // 1000,1000 - 1100,1000
    w.u8(0x0C).pt16(-100, 0).pt16(0, 50);     // 1000,1000 - 1000,1050
    // The polygon continues from 1000,1050 through 1010,1050 to 1010,1060. That last point is the
    // third vertex checked below and the centre of the next circle.
    w.u8('p').u8(3).pt32(0, 0).pt32(10, 0).pt32(0, 10);
    w.u8('r').pt32(0, 0).i32(7);                     // circle at 1010,1060
    w.u8(0x92).pt32(0, 0).i32(5).u16(0).u16(16384);  // quarter arc
    w.u8('e').pt32(0, 0).i32(20).i32(10).u16(0).u16(0).u16(16384);
    w.u8(0xAC).u8(5);                      // layer number 5
    w.u8(0x06).u16(0x60).i32(200).u16(0);  // font: height and rotation
    // Two 16-bit code units between braces, with their count first; the test expects them to come
    // out as UTF-8 text.
    w.u8('x').pt32(0, 0).u8('{').i32(2).u16(0x4E2D).u16(0x6587).u8('}');
    // One loop of 4 points becomes the 4-point hatch loop checked at index 7.
    w.u8('k').u8(1).u8(4).pt32(0, 0).pt32(10, 0).pt32(0, 10).pt32(-10, 0);
    // Four points of a strip become two Solid entities, at indices 8 and 9.
    w.u8('t').u8(4).pt32(0, 0).pt32(10, 0).pt32(0, 10).pt32(10, 0);
    w.u8('b').u8(1).pt32(0, 0).pt32(1, 1).pt32(1, 0).pt32(1, -1);
    // A count of 2 followed by two 16-bit offsets yields the two Point entities at indices 11 and
    // 12.
    w.u8(0x8D).u8(2).pt16(1, 1).pt16(1, 1);
    w.u8('c').u8(249);  // default map: red
    // Block payloads: zlib-compressed text here and the hand-made LZ data next. The last is an
    // unknown block code whose stated size lets the reader step over it without a warning.
    w.block(0x0011, cadtest::zlibCompressed("L 0,0 1,1"));
    w.block(0x0010, lz);
    w.block(0x7777, "skipped by its size");
    w.raw("(EndOfDWF)");
    cad::LoadResult r = cad::dwf::readDwf(w.bytes());
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    const cad::Drawing& d = *r.drawing;
    // 16 entities in total: 13 from the plain opcodes, one from the zlib block and two from the LZ
    // block; the unknown block adds none.
    ASSERT_EQ(d.entities.size(), 16u);
    const auto& l0 = at<cad::Line>(d, 0);
    EXPECT_DOUBLE_EQ(l0.start.x, 1000);
    EXPECT_DOUBLE_EQ(l0.end.x, 1100);
    // The RGBA opcode gave 10, 20, 30, which pack as 0x0A, 0x14, 0x1E.
    EXPECT_EQ(l0.trueColor, 0x0A141E);
    const auto& l1 = at<cad::Line>(d, 1);
    EXPECT_DOUBLE_EQ(l1.start.x, 1000);
    EXPECT_DOUBLE_EQ(l1.end.y, 1050);
    const auto& pl = at<cad::LwPolyline>(d, 2);
    EXPECT_DOUBLE_EQ(pl.vertices[2].pt.x, 1010);
    EXPECT_DOUBLE_EQ(pl.vertices[2].pt.y, 1060);
    EXPECT_DOUBLE_EQ(at<cad::Circle>(d, 3).center.y, 1060);
    EXPECT_NEAR(at<cad::Arc>(d, 4).endAngle, kPi / 2, 1e-12);
    // The last of the ellipse's three 16-bit angles, 16384, turns the 20-long major axis from +x
    // to +y.
    const auto& el = at<cad::Ellipse>(d, 5);
    EXPECT_NEAR(el.majorAxis.x, 0, 1e-9);  // tilted a quarter turn
    EXPECT_NEAR(el.majorAxis.y, 20, 1e-9);
    const auto& text = at<cad::Text>(d, 6);
    EXPECT_EQ(text.text, "中文");
    EXPECT_EQ(text.layer, "5");
    EXPECT_DOUBLE_EQ(text.height, 200);
    EXPECT_EQ(at<cad::Hatch>(d, 7).loops[0].polyline.size(), 4u);
    EXPECT_EQ(d.entities[8]->type, cad::EntityType::Solid);  // two triangles of the strip
    EXPECT_EQ(d.entities[9]->type, cad::EntityType::Solid);
    EXPECT_EQ(at<cad::Spline>(d, 10).controlPoints.size(), 4u);
    EXPECT_EQ(d.entities[11]->type, cad::EntityType::Point);
    EXPECT_EQ(d.entities[12]->type, cad::EntityType::Point);
    const auto& unzipped = at<cad::Line>(d, 13);
    // The colour chosen by 'c' 249 before the block still applies to the opcodes inside it.
    EXPECT_EQ(unzipped.trueColor, 0xFF0000);
    EXPECT_DOUBLE_EQ(unzipped.end.x, 1);
    // The LZ block unpacks to "L 5,5 6,6 L 5,5 6,6": two lines.
    for (std::size_t i : {14u, 15u}) {
        EXPECT_DOUBLE_EQ(at<cad::Line>(d, i).start.x, 5);
        EXPECT_DOUBLE_EQ(at<cad::Line>(d, i).end.y, 6);
    }
    // The unknown block code is stepped over quietly, so no warning at all is expected.
    EXPECT_FALSE(r.diagnostics.hasWarnings());
}

// Whatever the bytes, the reader stops with what it has and says why.
TEST(W2dReader, HostileStreams) {
    // Wraps one line in the given number of zlib blocks. Each level's whole encoded block becomes
    // the compressed payload of the next, so the innermost line sits that many levels deep.
    auto nested = [](int levels) {
        std::string inner = "L 0,0 1,1";
        for (int k = 0; k < levels; ++k) {
            W2d block("");
            block.block(0x0011, cadtest::zlibCompressed(inner));
            inner = block.b;
        }
        return W2d().raw(inner);
    };
    struct Case {
        const char* name;
        W2d stream;
        // The number of entities the reader is expected to keep before it stops.
        std::size_t entities;  // read before the fault
        // A fragment that some warning must contain, or nullptr when no warning may appear.
        const char* warning;
    };
    std::vector<Case> cases;
    // p claims 200 points but carries one. The line before it is kept, and the warning says the
    // data is incomplete.
    cases.push_back({"polyline cut short", W2d().raw("L 0,0 1,1").u8('p').u8(200).pt32(1, 1), 1, "不完整"});
    cases.push_back(
        {"unknown single-byte opcode", W2d().raw("L 0,0 1,1").u8(0x01).raw("L 0,0 2,2"), 1, "0x01"});
    // 5000 open parentheses inside a comment push nesting past the reader's depth limit.
    cases.push_back({"parentheses without end", W2d().raw("L 0,0 1,1(Comment ").raw(std::string(5000, '(')),
                     1, "嵌套过深"});
    // A { block of size 0 with an unknown code gives the reader no length by which to step over
    // it.
    cases.push_back(
        {"binary block of unknown length", W2d().raw("L 0,0 1,1").u8('{').i32(0).u16(0x7777), 1, "长度未知"});
    // Three levels of compression are refused; the next case shows two are accepted and their line
    // read.
    cases.push_back({"compressed blocks nested", nested(3), 0, "嵌套过深"});
    cases.push_back({"two nested compressed blocks are fine", nested(2), 1, nullptr});
    // The count 99999999 is refused before any point is read, and the warning names the opcode P
    // by its byte, 0x50.
    cases.push_back({"ASCII count past the limit", W2d().raw("P 99999999 0,0 1,1"), 0, "0x50"});
    // The LZ copy reaches back before the first byte the block has produced, and the warning
    // speaks of a preset dictionary.
    cases.push_back({"LZ block pointing before its start",
                     W2d().block(0x0010, std::string("\x12L ") + std::string("\x05\x00\x00", 3)), 0,
                     "预置字典"});
    cases.push_back({"damaged zlib block", W2d().block(0x0011, "not zlib at all"), 0, "损坏"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::LoadResult r = cad::dwf::readDwf(c.stream.bytes());
        // A case expecting no entities may also end with a failed status, as long as it carries a
        // message. Every other case must load and yield exactly its count.
        if (c.entities == 0 && r.status != cad::LoadStatus::Ok) {
            EXPECT_FALSE(r.message.empty());
        } else {
            ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
            EXPECT_EQ(r.drawing->entities.size(), c.entities);
        }
        if (!c.warning) {
            EXPECT_FALSE(r.diagnostics.hasWarnings());
        } else if (*c.warning) {
            EXPECT_TRUE(hasWarning(r, c.warning)) << r.diagnostics.summary();
        }
    }
}
