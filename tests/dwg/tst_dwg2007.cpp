// The 2007 container: Reed-Solomon correction, the 2007 decompressor, and
// whole sample files with bytes flipped in their coded pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "cad/dwg/Dwg2007Container.h"
#include "cad/dwg/Dwg2007Decompressor.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/ReedSolomon.h"
#include "cad/io/DrawingLoader.h"

using namespace cad::dwg;
namespace fs = std::filesystem;

namespace {

const fs::path kSamples = PLENDOR_SAMPLES_DIR;

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A code word: data(x) * generator(x), so every generator root is a root of it.
std::vector<std::uint8_t> codeWord(const ReedSolomon& rs, std::mt19937& rnd) {
    const auto g = rs.generator();
    std::vector<std::uint8_t> data(rs.dataSymbols());
    for (auto& b : data) b = static_cast<std::uint8_t>(rnd());
    std::vector<std::uint8_t> word(ReedSolomon::kWord, 0);
    for (std::size_t i = 0; i < data.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) word[i + j] ^= rs.mul(data[i], g[j]);
    return word;
}

struct Code {
    const char* name;
    const ReedSolomon& (*code)();
};
const Code kCodes[] = {{"system (255,239)", rsSystemCode}, {"data (255,251)", rsDataCode}};

std::size_t expand(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    return decompress2007(in.data(), in.size(), out.data(), out.size());
}

}  // namespace

TEST(ReedSolomon, CorrectsUpToHalfTheParityAndRefusesMore) {
    std::mt19937 rnd(7);
    for (const Code& c : kCodes) {
        const ReedSolomon& rs = c.code();
        const int t = static_cast<int>(rs.paritySymbols() / 2);
        for (int errors = 0; errors <= t + 1; ++errors) {
            for (int trial = 0; trial < 20; ++trial) {
                const auto good = codeWord(rs, rnd);
                auto word = good;
                std::vector<std::size_t> pos(ReedSolomon::kWord);
                for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = i;
                std::shuffle(pos.begin(), pos.end(), rnd);
                for (int e = 0; e < errors; ++e) word[pos[e]] ^= static_cast<std::uint8_t>(1 + rnd() % 255);
                const auto damaged = word;
                const int fixed = rs.correct(word.data());
                if (errors <= t) {
                    EXPECT_EQ(fixed, errors) << c.name;
                    EXPECT_EQ(word, good) << c.name << " errors " << errors;
                } else {
                    // Too many: refused and left alone, or taken for another
                    // word within t; never claimed to be the original.
                    EXPECT_LE(fixed, t) << c.name;
                    if (fixed < 0) {
                        EXPECT_EQ(word, damaged) << c.name;
                    }
                    EXPECT_NE(word, good) << c.name;
                }
            }
        }
    }
}

TEST(ReedSolomon, InterleavedWordsAreSplitByColumn) {
    // Three words stored as w0[0] w1[0] w2[0] w0[1] ...: the data comes back
    // word after word, each corrected on its own.
    std::mt19937 rnd(11);
    const ReedSolomon& rs = rsSystemCode();
    std::vector<std::vector<std::uint8_t>> words;
    for (int i = 0; i < 3; ++i) words.push_back(codeWord(rs, rnd));
    std::vector<std::uint8_t> stored(3 * ReedSolomon::kWord);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < ReedSolomon::kWord; ++j) stored[i + 3 * j] = words[i][j];
    for (int k = 0; k < 8; ++k) stored[10 + 30 * k] ^= 0x5A;  // eight errors, spread over the words
    std::vector<std::uint8_t> out;
    const RsOutcome r = decodeInterleaved(rs, stored.data(), 3, out);
    EXPECT_EQ(r.corrected, 8);
    EXPECT_EQ(r.uncorrectable, 0);
    ASSERT_EQ(out.size(), 3 * rs.dataSymbols());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::equal(words[i].begin(), words[i].begin() + 239, out.begin() + 239 * i));
}

TEST(Dwg2007Decompressor, LiteralRunsComeBackToFront) {
    // Runs of 1..7 open with 0x2n and two spare bytes; longer ones with their
    // length - 8. The expected orders follow the piece rule of the format.
    struct Case {
        std::vector<std::uint8_t> head;
        std::size_t length;
        std::vector<std::uint8_t> order;  // source index of each output byte
    };
    const Case cases[] = {
        {{0x20, 0, 0, 1}, 1, {0}},
        {{0x20, 0, 0, 3}, 3, {2, 1, 0}},
        {{0x20, 0, 0, 4}, 4, {0, 1, 2, 3}},
        {{0x20, 0, 0, 7}, 7, {6, 5, 1, 2, 3, 4, 0}},
        {{0x01}, 9, {8, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{0x09}, 17, {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{0x0F, 0x09}, 32, {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
                            8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> in = c.head;
        for (std::size_t i = 0; i < c.length; ++i) in.push_back(static_cast<std::uint8_t>(0x40 + i));
        std::vector<std::uint8_t> out(64, 0xEE);
        ASSERT_EQ(expand(in, out), c.length);
        for (std::size_t i = 0; i < c.length; ++i)
            EXPECT_EQ(out[i], 0x40 + c.order[i]) << c.length << " @" << i;
    }
}

TEST(Dwg2007Decompressor, CopiesRepeatEarlierOutput) {
    // "ab" (stored "ba"), then op 0x30: copy 3 from one back, no literal after.
    const std::vector<std::uint8_t> in = {0x20, 0, 0, 2, 'b', 'a', 0x30, 0x00};
    std::vector<std::uint8_t> out(16, 0);
    ASSERT_EQ(expand(in, out), 5u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "abbbb");
}

TEST(Dwg2007Decompressor, ForgedStreamsStopAtTheirBounds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> in;
        std::size_t cap;
    };
    const Case cases[] = {
        {"copy before the start", {0x20, 0, 0, 1, 'a', 0x3F, 0xF8}, 64},
        {"literal past the input", {0x0F, 0xFF, 0xFF, 0xFF}, 1 << 20},
        {"output longer than its room", {0x20, 0, 0, 2, 'a', 'b', 0xF0, 0x00}, 6},
        {"instruction cut short", {0x20, 0, 0, 1, 'a', 0x10}, 64},
        {"empty opening run", {0x20, 0, 0, 0}, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.cap + 16, 0xEE);
        EXPECT_THROW(decompress2007(c.in.data(), c.in.size(), out.data(), c.cap), DwgError) << c.what;
        for (std::size_t i = c.cap; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << c.what << ": wrote past its room";
    }
}

TEST(Dwg2007Container, FileHeaderOfASampleDecodes) {
    const auto bytes = readFile(kSamples / "dwg/AC1021/nextgis/line_2007.dwg");
    cad::Diagnostics diag;
    const R2007FileHeader h = readR2007FileHeader(bytes.data(), bytes.size(), diag);
    EXPECT_FALSE(diag.hasWarnings());
    EXPECT_GT(h.pageMapSizeUncomp, 0u);
    EXPECT_EQ(h.pageMapSizeUncomp % 16, 0u);  // (size, id) pairs of 8 bytes each
    EXPECT_GT(h.sectionMapId, 0u);
    EXPECT_GT(h.pageMapCorrection, 0u);
    const auto pm = readR2007SystemPage(bytes.data(), bytes.size(), 0x480 + h.pageMapOffset,
                                        h.pageMapSizeComp, h.pageMapSizeUncomp, h.pageMapCorrection, diag);
    EXPECT_EQ(pm.size(), h.pageMapSizeUncomp);
    EXPECT_FALSE(diag.hasWarnings());
}

// A byte flipped every few KiB lands in a coded page, a raw page nobody reads
// (preview, application info) or free space: the drawing reads the same.
TEST(Dwg2007Container, FlippedBytesAreRepaired) {
    for (const char* name : {"dwg/AC1021/acadsharp/sample_2007.dwg", "dwg/AC1021/libredwg/2007/Leader.dwg"}) {
        auto bytes = readFile(kSamples / name);
        const auto good = readDwg(bytes.data(), bytes.size());
        ASSERT_EQ(good.status, cad::LoadStatus::Ok) << name;
        for (std::size_t at = 0x80 + 100; at < bytes.size(); at += 4093) bytes[at] ^= 0xA5;
        const auto r = readDwg(bytes.data(), bytes.size());
        ASSERT_EQ(r.status, cad::LoadStatus::Ok) << name << ": " << r.message;
        EXPECT_EQ(r.drawing->entityCounts(), good.drawing->entityCounts()) << name;
        EXPECT_EQ(r.diagnostics.count(cad::WarningCode::DamagedObject), 0) << name;
        EXPECT_GT(r.diagnostics.count(cad::WarningCode::Checksum), 0) << name << ": repairs are noted";
    }
}

// A page map beyond repair: the drawing cannot be read, the file's preview
// is shown instead, and the note says why.
TEST(Dwg2007Container, UnrepairablePageMapFallsBackToThePreview) {
    auto bytes = readFile(kSamples / "dwg/AC1021/libredwg/2007/Line.dwg");
    for (std::size_t i = 0x480; i < 0x480 + 4 * 255; ++i) bytes[i] ^= static_cast<std::uint8_t>(0x5B + i * 7);
    const auto r = cad::loadDrawingBytes(bytes.data(), bytes.size());
    EXPECT_EQ(r.status, cad::LoadStatus::Damaged);
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(r.pictureOnly());
    EXPECT_GT(r.diagnostics.count(cad::WarningCode::Checksum), 0);
}

// System pages hold several copies of their data: with the first copy beyond
// repair, a later one is used and the drawing reads the same.
TEST(Dwg2007Container, SystemPageFallsBackToACopy) {
    auto bytes = readFile(kSamples / "dwg/AC1021/libredwg/2007/Line.dwg");
    const auto good = readDwg(bytes.data(), bytes.size());
    ASSERT_TRUE(good.drawing);
    cad::Diagnostics diag;
    const R2007FileHeader h = readR2007FileHeader(bytes.data(), bytes.size(), diag);
    ASSERT_GE(h.pageMapCorrection, 4u);
    const std::uint64_t words =
        (((h.pageMapSizeComp + 7) & ~std::uint64_t(7)) * h.pageMapCorrection + 238) / 239;
    // Thirty bytes of the first code word: far more than its parity repairs.
    const std::size_t at = 0x480 + h.pageMapOffset;
    for (std::size_t j = 0; j < 30; ++j) bytes[at + j * words] ^= 0xC3;
    const auto r = readDwg(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    EXPECT_EQ(r.drawing->entityCounts(), good.drawing->entityCounts());
    bool backupNoted = false;
    for (const auto& w : r.diagnostics.warnings())
        backupNoted = backupNoted || w.message.find("备份") != std::string::npos;
    EXPECT_TRUE(backupNoted);
}
