// The reader of DWG files before R13, on the public samples and on copies
// patched to show one fault each.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/r12/PreR13Format.h"

namespace fs = std::filesystem;
using cad::LoadStatus;
using namespace cad::dwg;

namespace {

const fs::path kSamples = PLENDOR_SAMPLES_DIR;

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

cad::LoadResult load(const std::vector<std::uint8_t>& b) {
    return readDwg(b.data(), b.size());
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// R11 records end with a CRC of the bytes before it.
void resealRecord(std::vector<std::uint8_t>& b, std::size_t at) {
    const std::size_t size = b[at + 2] | (b[at + 3] << 8);
    const std::uint16_t crc = crc16(0xC0C1, b.data() + at, size - 2);
    b[at + size - 2] = static_cast<std::uint8_t>(crc);
    b[at + size - 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Offset of the first record of `type` in [start, end) of a framed file.
std::size_t findRecord(const std::vector<std::uint8_t>& b, std::size_t start, std::size_t end,
                       unsigned type) {
    for (std::size_t at = start; at + 4 <= end;) {
        if (b[at] == type) return at;
        const std::size_t size = b[at + 2] | (b[at + 3] << 8);
        if (size == 0) break;
        at += size;
    }
    return 0;
}

}  // namespace

TEST(PreR13, VersionCodesMapToReleasesInOrder) {
    const char* codes[] = {"AC1.2",  "AC1.40", "AC1.50", "AC2.10", "AC2.22", "AC1001",
                           "AC1003", "AC1004", "AC1006", "AC1008", "AC1009"};
    r12::Release prev{};
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        r12::Release r;
        ASSERT_TRUE(r12::releaseFromCode(codes[i], r)) << codes[i];
        if (i > 0) {
            EXPECT_LT(static_cast<int>(prev), static_cast<int>(r)) << codes[i];
        }
        prev = r;
    }
    for (const char* later : {"AC1012", "AC1015", "AC1021", "AC9999", "AC1.1"}) {
        r12::Release r;
        EXPECT_FALSE(r12::releaseFromCode(later, r)) << later;
    }
}

// 1.4 drawings have no tables and no record sizes. The DXF written beside
// this one (in the pre-group-code form of that release) lists: POINT, LINE,
// ARC, CIRCLE, TEXT "FOO", TRACE, a REPEAT holding a POINT, BLOCK1 with one
// LINE, an INSERT of BLOCK1, LOAD, SHAPE and SOLID, all on layer 1.
TEST(PreR13, Release14DrawingReadsItsRecordsInOrder) {
    const auto r = load(readFile(kSamples / "dwg/AC1_40/libredwg/r1.4/entities.dwg"));
    ASSERT_EQ(r.status, LoadStatus::Ok) << r.message;
    const std::map<std::string, int> want = {{"POINT", 2},  {"LINE", 1},  {"ARC", 1},
                                             {"CIRCLE", 1}, {"TEXT", 1},  {"TRACE", 1},
                                             {"INSERT", 1}, {"SOLID", 1}, {"SHAPE", 1}};
    EXPECT_EQ(r.drawing->entityCounts(), want);
    const std::map<std::string, int> notDrawn = {{"REPEAT", 1}, {"ENDREP", 1}};
    EXPECT_EQ(r.diagnostics.notDrawnCounts(), notDrawn);
    // "SHAPE 6,6,1,30,131" after "LOAD ES": the loaded file becomes a shape style.
    const cad::Shape* shape = nullptr;
    for (const auto& e : r.drawing->entities)
        if (!shape) shape = e->as<cad::Shape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->insertion.x, 6);
    EXPECT_EQ(shape->insertion.y, 6);
    EXPECT_EQ(shape->size, 1);
    EXPECT_NEAR(shape->rotation, 30 * M_PI / 180, 1e-12);
    EXPECT_EQ(shape->number, 131);
    const cad::TextStyle* style = r.drawing->findTextStyle(shape->style);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->fontFile, "ES");
    EXPECT_EQ(style->flags & 1, 1);
    ASSERT_EQ(r.drawing->layers.size(), 1u);
    EXPECT_EQ(r.drawing->layers[0].name, "1");
    EXPECT_EQ(r.drawing->layers[0].color, 7);
    const cad::Block* block = r.drawing->findBlock("BLOCK1");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->entities.size(), 1u);
    const auto* line = block->entities[0]->as<cad::Line>();
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->start.x, 6.0);
    EXPECT_DOUBLE_EQ(line->end.y, 2.0);
    std::string text;
    for (const auto& e : r.drawing->entities)
        if (const auto* t = e->as<cad::Text>()) text = t->text;
    EXPECT_EQ(text, "FOO");
}

// A JUMP that leads back to itself must not loop: the walk stops and says so.
TEST(PreR13, JumpIntoALoopStops) {
    auto b = readFile(kSamples / "dwg/AC1004/libredwg/r9/entities.dwg");
    const std::uint32_t extrasStart = le32(b, 0x24);
    const std::uint32_t extrasSize = le32(b, 0x28) & 0xFFFFFF;
    const std::size_t jump = findRecord(b, extrasStart, extrasStart + extrasSize, 18);
    ASSERT_NE(jump, 0u);
    put32(b, jump + 4, 0x80000000u | static_cast<std::uint32_t>(jump - extrasStart));
    const auto r = load(b);
    ASSERT_EQ(r.status, LoadStatus::Ok) << r.message;
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::DamagedObject), 1);
    EXPECT_GT(r.drawing->entities.size(), 5u);
}

// An R11 record whose checksum fails is left out and counted; the rest stays.
TEST(PreR13, RecordWithABadChecksumIsSkipped) {
    auto b = readFile(kSamples / "dwg/AC1009/libredwg/r11/entities-2d.dwg");
    const auto good = load(b);
    ASSERT_TRUE(good.drawing);
    const std::size_t arc = findRecord(b, le32(b, 0x14), le32(b, 0x18), 8);
    ASSERT_NE(arc, 0u);
    b[arc + 12] ^= 0x40;  // inside the centre
    const auto r = load(b);
    ASSERT_EQ(r.status, LoadStatus::Ok);
    EXPECT_EQ(r.diagnostics.count(cad::WarningCode::DamagedObject), 1);
    auto want = good.drawing->entityCounts();
    want.erase("ARC");
    EXPECT_EQ(r.drawing->entityCounts(), want);
}

// R11/R12 text is in the drawing's code page: GBK bytes become Chinese.
TEST(PreR13, TextFollowsTheDrawingsCodePage) {
    auto b = readFile(kSamples / "dwg/AC1009/libredwg/r11/entities-2d.dwg");
    ASSERT_EQ(b[0x3F9] | (b[0x3FA] << 8), 0);  // no code page stored
    b[0x3F9] = 39;                             // ANSI_936 (GBK)
    const std::size_t text = findRecord(b, le32(b, 0x14), le32(b, 0x18), 7);
    ASSERT_NE(text, 0u);
    // The record's string "FOO" becomes D6 D0 'O', GBK for "中" and an O.
    std::size_t at = text;
    while (!(b[at] == 'F' && b[at + 1] == 'O' && b[at + 2] == 'O')) ++at;
    b[at] = 0xD6;
    b[at + 1] = 0xD0;
    resealRecord(b, text);
    const auto r = load(b);
    ASSERT_EQ(r.status, LoadStatus::Ok) << r.message;
    EXPECT_EQ(r.drawing->header.codepage, "ANSI_936");
    std::string found;
    for (const auto& e : r.drawing->entities)
        if (e->type == cad::EntityType::Text) found = e->as<cad::Text>()->text;
    EXPECT_EQ(found, "中O");
}

// The header's variables reach the drawing: extents and limits as stored.
TEST(PreR13, HeaderExtentsAndLimits) {
    const auto r = load(readFile(kSamples / "dwg/AC1009/libredwg/r11/entities-2d.dwg"));
    ASSERT_TRUE(r.drawing);
    const auto& h = r.drawing->header;
    EXPECT_EQ(h.version, "AC1009");
    EXPECT_TRUE(h.hasExtents);
    // $EXTMIN (0.86, 0) and $LIMMAX (12, 9) of the DXF written beside it.
    EXPECT_NEAR(h.extMin.x, 0.860128, 1e-6);
    EXPECT_NEAR(h.limMax.x, 12.0, 1e-9);
    EXPECT_NEAR(h.limMax.y, 9.0, 1e-9);
    EXPECT_EQ(h.textStyle, "STANDARD");
}

// Files cut before their variables, their tables or their first record: a
// clean failure or a partial drawing, never a read outside the bytes given
// (the sanitizer build checks that).
TEST(PreR13, FilesCutAtTheirStructureFailCleanly) {
    const char* files[] = {"dwg/AC1_40/libredwg/r1.4/entities.dwg", "dwg/AC2_10/libredwg/r2.10/entities.dwg",
                           "dwg/AC1004/libredwg/r9/entities.dwg", "dwg/AC1009/libredwg/r11/entities-2d.dwg"};
    for (const char* name : files) {
        const auto bytes = readFile(kSamples / name);
        for (std::size_t cut : {6, 12, 0x20, 0x5D, 0x5E, 0x70, 0x3F0, 0x6A0}) {
            if (cut >= bytes.size()) continue;
            // An exact-size copy, so that a read past the end is a heap overflow.
            const std::vector<std::uint8_t> part(bytes.begin(),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            const auto r = load(part);
            EXPECT_EQ(r.status == LoadStatus::Ok, r.drawing != nullptr) << name << " cut " << cut;
            if (r.status != LoadStatus::Ok) {
                EXPECT_FALSE(r.message.empty()) << name << " cut " << cut;
            } else {
                EXPECT_TRUE(r.diagnostics.hasWarnings())
                    << name << " cut " << cut << ": the loss is reported";
            }
        }
    }
}

// A load the caller stops ends as cancelled, not as a half drawing.
TEST(PreR13, StoppedLoadIsCancelled) {
    const auto b = readFile(kSamples / "dwg/AC1009/libredwg/r11/entities-2d.dwg");
    std::atomic<bool> stop{true};
    cad::ReadContext context;
    context.cancel = &stop;
    const auto r = readDwg(b.data(), b.size(), context);
    EXPECT_EQ(r.status, LoadStatus::Cancelled);
    EXPECT_FALSE(r.drawing);
    EXPECT_FALSE(r.message.empty());
}
