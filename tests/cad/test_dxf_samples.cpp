// Every public sample DXF, read where it lies: loads cleanly, entity counts
// agree with an independent scan, binary and ASCII twins agree, and cut-off
// copies never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/dxf/DxfReader.h"
#include "cad/io/DrawingLoader.h"

namespace fs = std::filesystem;

namespace {

// Root of the sample tree; every path in these tests is built from it, and traces report paths
// relative to it.
const fs::path kDxfDir = fs::path(PLENDOR_SAMPLES_DIR) / "dxf";

// Collects every regular file under the tree, recursively, sorted so runs and failure traces come
// in a stable order. A missing directory gives an empty list, so the loops do nothing and only the
// count checks at the ends of the tests catch it.
std::vector<fs::path> sampleFiles() {
    std::vector<fs::path> v;
    if (!fs::exists(kDxfDir)) return v;
    for (const auto& e : fs::recursive_directory_iterator(kDxfDir))
        if (e.is_regular_file()) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

// Binary mode keeps CR LF pairs and binary DXF bytes unchanged; the default-constructed end
// iterator reads to end of file. A file that cannot be opened yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Forward slashes on every platform, which the literal set of non-drawing paths in the first test
// relies on.
std::string rel(const fs::path& p) {
    return fs::relative(p, kDxfDir).generic_string();
}

// A position of 0 for rfind only tests the prefix, so the marker text later in the data does not
// match.
bool isBinaryDxf(const std::string& s) {
    return s.rfind("AutoCAD Binary DXF", 0) == 0;
}

// Deliberately simple line scan, independent of the reader: counts the
// model-space entities of the ENTITIES section by type.
std::map<std::string, int> scanEntityCounts(const std::string& s) {
    // clang-format off
    static const std::set<std::string> kept = {
        "LINE",      "XLINE",      "RAY",         "POINT",      "CIRCLE",        "ARC",
        "ELLIPSE",   "LWPOLYLINE", "POLYLINE",    "SPLINE",     "TEXT",          "ATTDEF",
        "MTEXT",     "INSERT",     "DIMENSION",   "LEADER",     "SOLID",         "TRACE",
        "3DFACE",    "HATCH",      "WIPEOUT",     "IMAGE",      "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION",
        "TOLERANCE", "MLINE",      "MULTILEADER", "ACAD_TABLE", "HELIX",         "SHAPE",
        "OLE2FRAME", "PDFUNDERLAY", "DWFUNDERLAY", "DGNUNDERLAY"};
    // clang-format on
    std::vector<std::string> lines;
    // Splits on LF and drops a trailing CR so CR LF files give the same lines; text after the last
    // LF is never pushed as a line.
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // DXF group codes are often padded, so "  0" must become "0". An all-blank string becomes
    // empty: find_last_not_of returns npos, and npos + 1 wraps to 0.
    auto trim = [](std::string x) {
        x.erase(0, x.find_first_not_of(" \t"));
        x.erase(x.find_last_not_of(" \t") + 1);
        return x;
    };
    std::map<std::string, int> counts;
    // inEntities holds from an ENTITIES section header up to ENDSEC; paper and inXdata describe
    // only the current entity and are cleared at each code 0.
    bool inEntities = false, paper = false, inXdata = false;
    // Entities of other classes count when they carry graphics (310 after
    // 92 or 160), under their class; a proxy names its class by number.
    std::vector<std::string> classes;
    // afterSize means the previous pair was a size (92 or 160); graphics is set once a 310 follows
    // such a pair.
    bool inClass = false, afterSize = false, graphics = false;
    long classNumber = 0;
    std::string type;
    // Solids and surfaces count when they carry their modeller text (code 1).
    static const std::set<std::string> modeller = {
        "3DSOLID",       "REGION",          "BODY",         "SURFACE",    "PLANESURFACE", "EXTRUDEDSURFACE",
        "LOFTEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE", "NURBSURFACE"};
    bool modellerText = false;
    // Counts the entity that just ended, then resets per-entity state. A modeller type with text
    // and no graphics counts here; with graphics it falls to the third branch instead, since it is
    // not in kept. So it counts at most once. Example: a proxy with code 91 = 502 and graphics,
    // after CLASS records named A, B, C, gives 502 - 500 = 2 and counts as C. Out-of-range numbers
    // keep the name ACAD_PROXY_ENTITY.
    auto finish = [&]() {
        if (inEntities && !paper && kept.count(type)) ++counts[type];
        if (inEntities && !paper && modeller.count(type) && modellerText && !graphics) ++counts[type];
        if (inEntities && !paper && !kept.count(type) && graphics) {
            if (type == "ACAD_PROXY_ENTITY" && classNumber >= 500 && classNumber - 500 < long(classes.size()))
                type = classes[std::size_t(classNumber - 500)];
            ++counts[type];
        }
        type.clear();
        graphics = afterSize = modellerText = false;
        classNumber = 0;
    };
    // Steps two lines at a time (code, value); a trailing unpaired line is ignored.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::string code = trim(lines[i]), value = trim(lines[i + 1]);
        if (code == "0") {
            finish();
            // Each code 0 opens a new record, so paper-space and extended-data flags never leak
            // into the next entity.
            paper = inXdata = false;
            if (value == "EOF") break;
            // The section name sits two lines on, after the "2" code. Example: at i the lines are
            // 0, SECTION, 2, ENTITIES; adding 2 here plus the loop's 2 resumes at i + 4.
            if (value == "SECTION" && i + 3 < lines.size()) {
                // Any other section, BLOCKS included, turns counting off, so block contents are
                // never counted.
                inEntities = trim(lines[i + 3]) == "ENTITIES";
                i += 2;
                continue;
            }
            if (value == "ENDSEC") {
                inEntities = false;
                continue;
            }
            // The older 3DLINE name counts as LINE.
            type = value == "3DLINE" ? "LINE" : value;
            inClass = value == "CLASS";
            // Each CLASS gets an empty slot that its first code 1 fills; the slot's position is
            // the index that proxies address via 500 + index.
            if (inClass) classes.emplace_back();
            continue;
        }
        // Graphics are the 310 chunks right after their size.
        if (code == "310" && afterSize && !inXdata)
            graphics = true;
        else
            afterSize = (code == "92" || code == "160") && !inXdata && !graphics;
        if (code == "1" && inClass && classes.back().empty()) {
            classes.back() = value;
        } else if (code == "91" && !inXdata) {
            classNumber = std::stol(value);
        } else if (code == "1" && !inXdata && !inClass) {
            // Any code 1 outside extended data and classes marks modeller text; finish only uses
            // it for the modeller types.
            modellerText = true;
        } else if (code == "1001") {
            inXdata = true;
        } else if (code == "67" && !inXdata && value == "1") {
            paper = true;
        }
    }
    return counts;
}

}  // namespace

// A file either fails as NotADrawing with a message, or loads as a clean DXF with no message and
// no truncation warning, and has layer "0".
TEST(DxfSamples, EveryFileLoadsOrIsReportedAsNotADrawing) {
    auto files = sampleFiles();
    // Fewer than 101 files means the sample tree is missing or incomplete, not that the reader
    // failed.
    ASSERT_GT(files.size(), 100u) << "samples missing at " << kDxfDir;
    std::set<std::string> notDrawings;
    for (const auto& f : files) {
        SCOPED_TRACE(rel(f));
        cad::LoadResult r = cad::loadDrawingFile(f.string());
        if (r.status == cad::LoadStatus::NotADrawing) {
            EXPECT_FALSE(r.message.empty());
            notDrawings.insert(rel(f));
            continue;
        }
        EXPECT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
        EXPECT_TRUE(r.message.empty()) << r.message;
        EXPECT_EQ(r.format, cad::DrawingFormat::Dxf);
        ASSERT_TRUE(r.drawing);
        EXPECT_EQ(r.diagnostics.count(cad::WarningCode::Truncated), 0);
        EXPECT_NE(r.drawing->findLayer("0"), nullptr);
    }
    // The two "r1.4" files are text dumps of an early drawing database, not
    // DXF: no file of that kind has a single SECTION.
    EXPECT_EQ(notDrawings,
              (std::set<std::string>{"libredwg/r1.4/entities.dxf", "libredwg/r1_4/entities.dxf"}));
    // Backs the claim above: no rejected file contains SECTION anywhere.
    for (const auto& n : notDrawings) EXPECT_EQ(readAll(kDxfDir / n).find("SECTION"), std::string::npos) << n;
}

TEST(DxfSamples, EntityCountsMatchAnIndependentScan) {
    int compared = 0;
    for (const auto& f : sampleFiles()) {
        std::string data = readAll(f);
        // The line scan cannot read binary data, and files without SECTION are the rejected ones
        // from the first test.
        if (isBinaryDxf(data) || data.find("SECTION") == std::string::npos) continue;
        SCOPED_TRACE(rel(f));
        auto expected = scanEntityCounts(data);
        if (expected.empty()) continue;  // model space kept in a block, or empty
        cad::LoadResult r = cad::loadDrawingFile(f.string());
        ASSERT_TRUE(r.drawing);
        EXPECT_EQ(r.drawing->entityCounts(), expected);
        ++compared;
    }
    // At least 151 files must actually be compared, so skipping cannot hide a broken scan.
    EXPECT_GT(compared, 150);
}

// Known numbers, counted with grep on the files.
TEST(DxfSamples, KnownCountsOfSelectedFiles) {
    // Each case pairs a file with its expected per-type counts and the version string from its
    // header.
    struct Case {
        const char* file;
        std::map<std::string, int> counts;
        const char* version;
    } cases[] = {
        {"nextgis/line_R12.dxf", {{"LINE", 1}}, "AC1009"},
        {"acadsharp/sample_2018_ascii.dxf",
         {{"3DFACE", 1},     {"ACAD_TABLE", 1}, {"ARC", 1},    {"CIRCLE", 3},   {"DIMENSION", 8},
          {"ELLIPSE", 1},    {"HATCH", 4},      {"INSERT", 1}, {"LEADER", 1},   {"LINE", 24},
          {"LWPOLYLINE", 9}, {"MESH", 2},  // drawn from its stored graphics
          {"MLINE", 3},      {"MTEXT", 4},      {"POINT", 6},  {"POLYLINE", 2}, {"RAY", 1},
          {"SOLID", 1},      {"SPLINE", 2},     {"TEXT", 4},   {"WIPEOUT", 1},  {"XLINE", 1}},
         "AC1032"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        cad::LoadResult r = cad::loadDrawingFile((kDxfDir / c.file).string());
        ASSERT_TRUE(r.drawing) << r.message;
        EXPECT_EQ(r.drawing->entityCounts(), c.counts);
        EXPECT_EQ(r.drawing->header.version, c.version);
    }
}

// A binary file cut short never opens as a clean drawing: either it fails,
// or it opens with a warning that content was lost.
TEST(DxfSamples, CutBinaryFilesWarnOfLoss) {
    // Cuts each binary sample at 30, 60 and 90 percent; for a 1000-byte file that is 300, 600 and
    // 900 bytes. The reader is called directly, bypassing format detection in the loader. A
    // failing status is accepted; an Ok status must carry exactly one Truncated warning.
    int checked = 0;
    for (const auto& f : sampleFiles()) {
        if (f.filename().string().find("_binary.dxf") == std::string::npos) continue;
        const std::string data = readAll(f);
        for (double share : {0.3, 0.6, 0.9}) {
            SCOPED_TRACE(rel(f) + " cut at " + std::to_string(share));
            const std::size_t n = std::size_t(double(data.size()) * share);
            const cad::LoadResult r =
                cad::dxf::readDxf(reinterpret_cast<const std::uint8_t*>(data.data()), n);
            if (r.status == cad::LoadStatus::Ok) {
                EXPECT_EQ(r.diagnostics.count(cad::WarningCode::Truncated), 1);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST(DxfSamples, BinaryAndAsciiTwinsAgree) {
    int pairs = 0;
    for (const auto& f : sampleFiles()) {
        std::string name = f.filename().string();
        auto pos = name.find("_binary.dxf");
        if (pos == std::string::npos) continue;
        // Example: "plan_binary.dxf" pairs with "plan_ascii.dxf" in the same directory; a binary
        // file with no twin is skipped.
        fs::path twin = f.parent_path() / (name.substr(0, pos) + "_ascii.dxf");
        if (!fs::exists(twin)) continue;
        SCOPED_TRACE(rel(f));
        ASSERT_TRUE(isBinaryDxf(readAll(f)));
        cad::LoadResult b = cad::loadDrawingFile(f.string());
        cad::LoadResult a = cad::loadDrawingFile(twin.string());
        ASSERT_TRUE(a.drawing && b.drawing) << a.message << b.message;
        EXPECT_EQ(b.drawing->entityCounts(), a.drawing->entityCounts());
        EXPECT_EQ(b.drawing->header.version, a.drawing->header.version);
        EXPECT_EQ(b.drawing->layers.size(), a.drawing->layers.size());
        EXPECT_EQ(b.drawing->blocks.size(), a.drawing->blocks.size());
        EXPECT_EQ(b.diagnostics.notDrawnCounts(), a.diagnostics.notDrawnCounts());
        EXPECT_EQ(b.diagnostics.warnings().size(), a.diagnostics.warnings().size());
        // Extents are compared only on min.x and max.y, within 1e-6.
        cad::Box3 eb = b.drawing->computeExtents(), ea = a.drawing->computeExtents();
        EXPECT_NEAR(eb.min.x, ea.min.x, 1e-6);
        EXPECT_NEAR(eb.max.y, ea.max.y, 1e-6);
        ++pairs;
    }
    EXPECT_GE(pairs, 13);
}

TEST(DxfSamples, CutOffCopiesNeverCrash) {
    for (const auto& f : sampleFiles()) {
        std::string data = readAll(f);
        SCOPED_TRACE(rel(f));
        const std::size_t n = data.size();
        // Fixed lengths longer than the file are skipped, and n - 1 is guarded for an empty file.
        // For n = 100 the lengths are 1, 23, 14, 33, 50, 90 and 99; 200 is skipped.
        for (std::size_t len : {std::size_t{1}, std::size_t{23}, std::size_t{200}, n / 7, n / 3, n / 2,
                                n - n / 10, n > 0 ? n - 1 : 0}) {
            if (len > n) continue;
            // A copy of exactly len bytes, so that reading past the end is caught.
            std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len));
            cad::LoadResult r = cad::loadDrawingBytes(cut.data(), cut.size());
            // A message must be present exactly when loading did not succeed.
            EXPECT_EQ(r.message.empty(), r.status == cad::LoadStatus::Ok) << len;
            EXPECT_NE(r.status, cad::LoadStatus::UnsupportedVersion);
            // Extents are computed only to exercise the partial drawing; the result is unused.
            if (r.drawing) (void)r.drawing->computeExtents();
        }
    }
}

TEST(DxfSamples, MTextColumnsFromEmbeddedObjectAndExtendedData) {
    // The same drawing saved as 2018 (columns in the embedded object) and as
    // 2007 (columns in ACAD extended data): its MTEXT at (0.85, 11.68) has
    // three dynamic columns 24.6 wide, 1.2 apart, 12 high.
    for (const char* name :
         {"ezdxf/examples_dxf/columns_R2018.dxf", "ezdxf/examples_dxf/columns_R2007.dxf"}) {
        const fs::path p = kDxfDir / name;
        // If either file is missing, the whole test is skipped, including a file already checked.
        if (!fs::exists(p)) GTEST_SKIP() << "samples not found";
        const cad::LoadResult r = cad::loadDrawingFile(p.string());
        ASSERT_TRUE(r.drawing) << name;
        const cad::MText* m = nullptr;
        // Finds the MTEXT by insertion point within 1e-3, in model space and every block; the last
        // match wins.
        auto look = [&](const cad::EntityList& list) {
            for (const auto& e : list) {
                const auto* t = e->as<cad::MText>();
                if (t && std::abs(t->insertion.x - 0.849) < 1e-3 && std::abs(t->insertion.y - 11.677) < 1e-3)
                    m = t;
            }
        };
        look(r.drawing->entities);
        for (const cad::Block& b : r.drawing->blocks) look(b.entities);
        ASSERT_TRUE(m) << name;
        EXPECT_EQ(m->columnType, 2) << name;
        EXPECT_EQ(m->columnCount, 3) << name;
        EXPECT_NEAR(m->columnWidth, 24.613, 1e-3) << name;
        EXPECT_NEAR(m->columnGutter, 1.2005, 1e-3) << name;
        EXPECT_NEAR(m->definedHeight, 12, 1e-9) << name;
    }
}
