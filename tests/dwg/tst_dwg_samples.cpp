// The DWG reader against the public sample drawings: model-space entity
// counts must equal those of a DXF export of the same drawing, every sample
// must load, and damaged copies must load or fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/dwg/DwgFile.h"
#include "cad/dwg/DwgObjects.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgText.h"
#include "cad/io/DrawingLoader.h"

namespace fs = std::filesystem;
using cad::LoadStatus;

namespace {

// The sample root comes from a macro set by the build, and every path below is relative to it.
const fs::path kSamples = PLENDOR_SAMPLES_DIR;

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Calls the DWG reader directly, while the tests that compare against DXF go through
// loadDrawingFile, which also loads the DXF files.
cad::LoadResult load(const std::vector<std::uint8_t>& bytes) {
    return cad::dwg::readDwg(bytes.data(), bytes.size());
}

// Flattens warnings as "message=count" and not-drawn types as "type=count" into one line for
// failure output, so a mismatch shows what the reader dropped.
std::string describe(const cad::Diagnostics& d) {
    std::string s;
    for (const auto& w : d.warnings()) s += w.message + "=" + std::to_string(w.count) + " ";
    for (const auto& [k, v] : d.notDrawnCounts()) s += k + "=" + std::to_string(v) + " ";
    return s;
}

// Counts the objects the reader reported as damaged. Most tests here require zero.
int damaged(const cad::LoadResult& r) {
    return r.diagnostics.count(cad::WarningCode::DamagedObject);
}

struct Pair {
    const char* dwg;
    const char* dxf;
};
// Used by gtest to print a parameter: only the DWG path is shown.
void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.dwg;
}

// R14 files cannot hold spaces or '@' in names; saving as R14 replaced them
// by '_', so names are compared in that form.
std::string r14Name(const std::string& n) {
    // Uppercases ASCII and turns anything other than letters, digits, '_', '-' or '$' into '_', so
    // "My Layer@1" and "MY_LAYER_1" compare equal.
    std::string s = cad::upperAscii(n);
    for (char& c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '$')) c = '_';
    return s;
}

// One DXF per drawing. R12 exports are left out on purpose: they turn
// LWPOLYLINE into POLYLINE and explode what R12 lacks, so their counts differ.
const Pair kPairs[] = {
    {"dwg/AC1014/acadsharp/sample_R14.dwg", "dxf/acadsharp/sample_2000_ascii.dxf"},
    {"dwg/AC1014/acadsharp/sample_base/sample_AC1014.dwg",
     "dxf/acadsharp/sample_base/sample_AC1015_binary.dxf"},
    {"dwg/AC1014/libredwg/r14/Constraints.dwg", "dxf/libredwg/2000/Constraints.dxf"},
    // The R14 DXF of this drawing leaves its MULTILEADER out; the 2000 one has it.
    {"dwg/AC1014/libredwg/r14/Leader.dwg", "dxf/libredwg/2000/Leader.dxf"},
    {"dwg/AC1014/libredwg/r14/v.dwg", "dxf/libredwg/r13/v.dxf"},
    {"dwg/AC1014/nextgis/arc_R14.dwg", "dxf/nextgis/arc_2000.dxf"},
    {"dwg/AC1014/nextgis/circle_R14.dwg", "dxf/nextgis/circle_2000.dxf"},
    {"dwg/AC1014/nextgis/line_R14.dwg", "dxf/nextgis/line_2000.dxf"},
    {"dwg/AC1014/nextgis/polyline2d_line_R14.dwg", "dxf/nextgis/polyline2d_line_2000.dxf"},
    {"dwg/AC1015/acadsharp/color_samples/color_sample_AC1015.dwg",
     "dxf/acadsharp/color_samples/sample_AC1015.dxf"},
    {"dwg/AC1015/acadsharp/sample_2000.dwg", "dxf/acadsharp/sample_2000_binary.dxf"},
    {"dwg/AC1015/acadsharp/sample_base/sample_AC1015.dwg",
     "dxf/acadsharp/sample_base/sample_AC1015_ascii.dxf"},
    {"dwg/AC1015/libdwg-testsuite/2000/2.dwg", "dxf/libdwg-testsuite/2000/2.dxf"},
    {"dwg/AC1015/libdwg-testsuite/2000/4.dwg", "dxf/libdwg-testsuite/2000/4.dxf"},
    {"dwg/AC1015/libdwg-testsuite/2000/5.dwg", "dxf/libdwg-testsuite/2000/5.dxf"},
    {"dwg/AC1015/libopencad/test/ACAD_r2000_libereco.dwg",
     "dxf/libopencad/test/ACAD_r2000_libereco_original.dxf"},
    {"dwg/AC1015/libredwg/2000/Arc.dwg", "dxf/libredwg/2007/Arc.dxf"},
    {"dwg/AC1015/libredwg/2000/Constraints.dwg", "dxf/libredwg/2000/Constraints.dxf"},
    {"dwg/AC1015/libredwg/2000/ConstructionLine.dwg", "dxf/libredwg/2007/ConstructionLine.dxf"},
    {"dwg/AC1015/libredwg/2000/Leader.dwg", "dxf/libredwg/2000/Leader.dxf"},
    {"dwg/AC1015/libredwg/2000/Line.dwg", "dxf/libredwg/2007/Line.dxf"},
    {"dwg/AC1015/libredwg/2000/PolyLine2D.dwg", "dxf/libredwg/2000/PolyLine2D.dxf"},
    {"dwg/AC1015/libredwg/2000/PolyLine3D.dwg", "dxf/libredwg/2000/PolyLine3D.dxf"},
    {"dwg/AC1015/libredwg/2000/Polygon.dwg", "dxf/libredwg/2007/Polygon.dxf"},
    {"dwg/AC1015/libredwg/2000/Polyline.dwg", "dxf/libredwg/2007/Polyline.dxf"},
    {"dwg/AC1015/libredwg/2000/TS1.dwg", "dxf/libredwg/2000/TS1.dxf"},
    {"dwg/AC1015/libredwg/2000/circle.dwg", "dxf/libredwg/2007/circle.dxf"},
    {"dwg/AC1015/libredwg/2000/entities-2d.dwg", "dxf/libredwg/2000/entities-2d.dxf"},
    {"dwg/AC1015/libredwg/2000/entities-3d.dwg", "dxf/libredwg/2000/entities-3d.dxf"},
    {"dwg/AC1015/nextgis/circle_2000.dwg", "dxf/nextgis/circle_2000.dxf"},
    {"dwg/AC1015/nextgis/line_2000.dwg", "dxf/nextgis/line_2000.dxf"},
    {"dwg/AC1015/nextgis/polyline2d_line_2000.dwg", "dxf/nextgis/polyline2d_line_2000.dxf"},
    // 2004-2018: the paged container.
    {"dwg/AC1018/acadsharp/color_samples/color_sample_AC1018.dwg",
     "dxf/acadsharp/color_samples/sample_AC1015.dxf"},
    {"dwg/AC1018/acadsharp/sample_2004.dwg", "dxf/acadsharp/sample_2004_ascii.dxf"},
    {"dwg/AC1018/acadsharp/sample_base/sample_AC1018.dwg",
     "dxf/acadsharp/sample_base/sample_AC1018_ascii.dxf"},
    {"dwg/AC1018/libopencad/test/ACAD_r2004_libereco.dwg",
     "dxf/libopencad/test/ACAD_r2000_libereco_original.dxf"},
    {"dwg/AC1018/libredwg/2004/Leader.dwg", "dxf/libredwg/2004/Leader.dxf"},
    {"dwg/AC1018/libredwg/2004/PolyLine3D.dwg", "dxf/libredwg/2000/PolyLine3D.dxf"},
    {"dwg/AC1018/libredwg/2004/Surface.dwg", "dxf/libredwg/2004/Surface.dxf"},
    {"dwg/AC1018/libredwg/2004/Underlay.dwg", "dxf/libredwg/2004/Underlay.dxf"},
    {"dwg/AC1018/nextgis/polyline2d_line_2004.dwg", "dxf/nextgis/polyline2d_line_2004.dxf"},
    // 2007: its own coded container, Unicode strings in their own stream.
    {"dwg/AC1021/acadsharp/sample_2007.dwg", "dxf/acadsharp/sample_2007_ascii.dxf"},
    {"dwg/AC1021/acadsharp/sample_base/sample_AC1021.dwg",
     "dxf/acadsharp/sample_base/sample_AC1021_binary.dxf"},
    {"dwg/AC1021/libredwg/2007/Arc.dwg", "dxf/libredwg/2007/Arc.dxf"},
    {"dwg/AC1021/libredwg/2007/Constraints.dwg", "dxf/libredwg/2007/Constraints.dxf"},
    {"dwg/AC1021/libredwg/2007/ConstructionLine.dwg", "dxf/libredwg/2007/ConstructionLine.dxf"},
    {"dwg/AC1021/libredwg/2007/Leader.dwg", "dxf/libredwg/2007/Leader.dxf"},
    {"dwg/AC1021/libredwg/2007/Line.dwg", "dxf/libredwg/2007/Line.dxf"},
    {"dwg/AC1021/libredwg/2007/PolyLine3D.dwg", "dxf/libredwg/2000/PolyLine3D.dxf"},
    {"dwg/AC1021/libredwg/2007/Polygon.dwg", "dxf/libredwg/2007/Polygon.dxf"},
    {"dwg/AC1021/libredwg/2007/Polyline.dwg", "dxf/libredwg/2007/Polyline.dxf"},
    {"dwg/AC1021/libredwg/2007/circle.dwg", "dxf/libredwg/2007/circle.dxf"},
    {"dwg/AC1021/nextgis/arc_2007.dwg", "dxf/nextgis/arc_2007.dxf"},
    {"dwg/AC1021/nextgis/circle_2007.dwg", "dxf/nextgis/circle_2007.dxf"},
    {"dwg/AC1021/nextgis/line_2007.dwg", "dxf/nextgis/line_2007.dxf"},
    {"dwg/AC1021/nextgis/polyline2d_line_2007.dwg", "dxf/nextgis/polyline2d_line_2007.dxf"},
    {"dwg/AC1024/acadsharp/sample_2010.dwg", "dxf/acadsharp/sample_2010_ascii.dxf"},
    {"dwg/AC1024/acadsharp/sample_base/sample_AC1024.dwg",
     "dxf/acadsharp/sample_base/sample_AC1024_ascii.dxf"},
    {"dwg/AC1024/libredwg/2010/gh209_1.dwg", "dxf/libredwg/2010/gh209_1.dxf"},
    {"dwg/AC1024/libredwg/2010/Leader.dwg", "dxf/libredwg/2010/Leader.dxf"},
    {"dwg/AC1024/libredwg/2010/Leader_2010.dwg", "dxf/libredwg/2010/Leader_2010.dxf"},
    {"dwg/AC1024/libredwg/2010/Polyline.dwg", "dxf/libredwg/2007/Polyline.dxf"},
    {"dwg/AC1027/acadsharp/sample_2013.dwg", "dxf/acadsharp/sample_2013_ascii.dxf"},
    {"dwg/AC1027/acadsharp/sample_base/sample_AC1027.dwg",
     "dxf/acadsharp/sample_base/sample_AC1027_binary.dxf"},
    {"dwg/AC1027/aspose-java/DWGDrawings/Line.dwg", "dxf/aspose-java/DWGDrawings/Line.dxf"},
    {"dwg/AC1027/libredwg/2013/Constraints.dwg", "dxf/libredwg/2013/Constraints.dxf"},
    {"dwg/AC1027/libredwg/2013/Leader.dwg", "dxf/libredwg/2013/Leader.dxf"},
    {"dwg/AC1032/acadsharp/color_samples/color_sample_AC1032.dwg",
     "dxf/acadsharp/color_samples/sample_AC1032.dxf"},
    {"dwg/AC1032/acadsharp/dynamic-blocks/BLOCKVISIBILITYPARAMETER.dwg",
     "dxf/acadsharp/dynamic-blocks/BLOCKVISIBILITYPARAMETER.dxf"},
    {"dwg/AC1032/acadsharp/geolocation/geoloc.dwg", "dxf/acadsharp/geolocation/geoloc.dxf"},
    {"dwg/AC1032/acadsharp/patterns/hatch_pattern.dwg", "dxf/acadsharp/patterns/hatch_pattern.dxf"},
    {"dwg/AC1032/acadsharp/sample_base.dwg", "dxf/acadsharp/sample_base.dxf"},
    {"dwg/AC1032/acadsharp/sample_base/sample_AC1032.dwg",
     "dxf/acadsharp/sample_base/sample_AC1032_ascii.dxf"},
    {"dwg/AC1032/libredwg/2018/Polygon.dwg", "dxf/libredwg/2007/Polygon.dxf"},
    {"dwg/AC1032/libredwg/sample_2018.dwg", "dxf/libredwg/sample_2000.dxf"},
};

// Before R13: byte records, tables by index.
const Pair kPreR13Pairs[] = {
    {"dwg/AC2_10/libredwg/r2.10/entities.dwg", "dxf/libredwg/r2.10/entities.dxf"},
    {"dwg/AC2_10/libredwg/r2.10/block.dwg", "dxf/libredwg/r2.10/block.dxf"},
    {"dwg/AC1003/libredwg/r2.6/entities.dwg", "dxf/libredwg/r2.6/entities.dxf"},
    {"dwg/AC1004/libredwg/r9/entities.dwg", "dxf/libredwg/r9/entities.dxf"},
    {"dwg/AC1006/libredwg/r10/tmp_line.dwg", "dxf/libredwg/r10/tmp_line.dxf"},
    {"dwg/AC1009/libredwg/r11/entities-2d.dwg", "dxf/libredwg/r11/entities-2d.dxf"},
    {"dwg/AC1009/libredwg/r11/entities-3d.dwg", "dxf/libredwg/r11/entities-3d.dxf"},
};

// Both fixtures take a DWG/DXF path pair. DwgAgainstDxf compares entity counts, shapes and tables,
// while PreR13AgainstDxf compares block contents.
class DwgAgainstDxf : public ::testing::TestWithParam<Pair> {};
class PreR13AgainstDxf : public ::testing::TestWithParam<Pair> {};

// Collects every regular file under each listed version folder, skipping folders that do not
// exist. Sorting makes the order, and so the seeds given per file below, the same on each run.
std::vector<fs::path> samplesOf(std::initializer_list<const char*> versions) {
    std::vector<fs::path> out;
    for (const char* v : versions) {
        const fs::path dir = kSamples / "dwg" / v;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_P(DwgAgainstDxf, ModelSpaceCountsMatch) {
    const Pair p = GetParam();
    // loadDrawingFile is used for both sides, and the format check below confirms that the DWG
    // went to the DWG reader.
    const auto dwg = cad::loadDrawingFile((kSamples / p.dwg).string());
    const auto dxf = cad::loadDrawingFile((kSamples / p.dxf).string());
    ASSERT_EQ(dwg.status, LoadStatus::Ok) << dwg.message;
    ASSERT_EQ(dxf.status, LoadStatus::Ok) << dxf.message;
    EXPECT_EQ(dwg.format, cad::DrawingFormat::Dwg);
    // entityCounts maps type names to counts, so any type read too often, too rarely or under
    // another name fails here, and the skipped objects are printed.
    EXPECT_EQ(dwg.drawing->entityCounts(), dxf.drawing->entityCounts())
        << "skipped: " << describe(dwg.diagnostics);
    // Shapes are placed as in the DXF (which names them where DWG numbers them).
    auto shapes = [](const cad::Drawing& d) {
        std::vector<const cad::Shape*> out;
        for (const auto& e : d.entities)
            if (const auto* sh = e->as<cad::Shape>()) out.push_back(sh);
        return out;
    };
    const auto dwgShapes = shapes(*dwg.drawing), dxfShapes = shapes(*dxf.drawing);
    // Only the length of the shorter list is compared. A difference in count is already caught by
    // the entity count check above.
    for (std::size_t i = 0; i < std::min(dwgShapes.size(), dxfShapes.size()); ++i) {
        const cad::Shape &a = *dwgShapes[i], &b = *dxfShapes[i];
        EXPECT_NEAR(a.insertion.x, b.insertion.x, 1e-9);
        EXPECT_NEAR(a.insertion.y, b.insertion.y, 1e-9);
        EXPECT_NEAR(a.size, b.size, 1e-9);
        EXPECT_NEAR(a.rotation, b.rotation, 1e-9);
        EXPECT_NEAR(a.widthFactor, b.widthFactor, 1e-9);
        // The DWG side identifies a shape by number, so only a positive number is required, not
        // equality with the DXF name.
        EXPECT_GT(a.number, 0);
    }
    // Counts could match by chance while an object is dropped as damaged, so damage is checked
    // separately.
    EXPECT_EQ(damaged(dwg), 0);
    // The tables come along too.
    std::set<std::string> dwgLayers, dxfLayers;
    // Names go through r14Name on both sides, so names rewritten when saving as R14 still match.
    for (const auto& l : dwg.drawing->layers) dwgLayers.insert(r14Name(l.name));
    for (const auto& l : dxf.drawing->layers) dxfLayers.insert(r14Name(l.name));
    EXPECT_EQ(dwgLayers, dxfLayers);
    // A layer wrongly read as off or frozen hides its entities in the viewer.
    std::set<std::string> dwgHidden, dxfHidden;
    // Each hidden layer becomes a string such as "WALLS off frozen", so the sets differ if either
    // flag differs, not only if the set of hidden layers differs.
    for (const auto& l : dwg.drawing->layers)
        if (!l.on || l.frozen)
            dwgHidden.insert(r14Name(l.name) + (l.on ? "" : " off") + (l.frozen ? " frozen" : ""));
    for (const auto& l : dxf.drawing->layers)
        if (!l.on || l.frozen)
            dxfHidden.insert(r14Name(l.name) + (l.on ? "" : " off") + (l.frozen ? " frozen" : ""));
    EXPECT_EQ(dwgHidden, dxfHidden);
    // 2007+ text is Unicode; their code page is a leftover that exporters
    // do not always copy, so it is compared for older files only.
    if (dwg.drawing->header.version < "AC1021") {
        EXPECT_EQ(dwg.drawing->header.codepage, dxf.drawing->header.codepage);
    }
}

// gtest accepts only letters, digits and '_' in parameter names. The index keeps names unique, so
// index 3 with "Leader.dwg" gives "3_Leader", and the stem of "sample_AC1014.dwg" becomes
// "sample_AC1014".
std::string pairName(const ::testing::TestParamInfo<Pair>& i) {
    std::string n = std::to_string(i.index) + "_" + fs::path(i.param.dwg).stem().string();
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Both lists feed the same test, and the prefixes "Samples" and "PreR13" keep the generated names
// apart.
INSTANTIATE_TEST_SUITE_P(Samples, DwgAgainstDxf, ::testing::ValuesIn(kPairs), pairName);
INSTANTIATE_TEST_SUITE_P(PreR13, DwgAgainstDxf, ::testing::ValuesIn(kPreR13Pairs), pairName);

TEST(DwgSamples, EveryR13ToR2000And2007SampleLoadsWithoutDamage) {
    // The assertion on an empty list keeps a missing sample folder from passing with nothing
    // checked.
    const auto files = samplesOf({"AC1012", "AC1014", "AC1015", "AC1021"});
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        const auto r = load(readFile(f));
        EXPECT_EQ(r.status, LoadStatus::Ok) << f << ": " << r.message;
        // A successful load must also carry no message, and the code page must not be empty for
        // these releases.
        EXPECT_TRUE(r.message.empty()) << f;
        EXPECT_EQ(damaged(r), 0) << f << ": " << describe(r.diagnostics);
        if (r.drawing) {
            EXPECT_FALSE(r.drawing->layers.empty()) << f;
            EXPECT_FALSE(r.drawing->header.codepage.empty()) << f;
        }
    }
}

// 2004+: every sample opens. A few objects of 2010+ files are not decoded
// yet (some IMAGE and LEADER records); they are counted, the rest loads.
TEST(DwgSamples, Every2004To2018SampleLoads) {
    // Here loading is required, but damaged objects are allowed in some files.
    const auto files = samplesOf({"AC1018", "AC1024", "AC1027", "AC1032"});
    ASSERT_FALSE(files.empty());
    int damagedFiles = 0;
    for (const auto& f : files) {
        const auto r = load(readFile(f));
        EXPECT_EQ(r.status, LoadStatus::Ok) << f << ": " << r.message;
        if (damaged(r)) ++damagedFiles;
        if (r.drawing) {
            EXPECT_FALSE(r.drawing->layers.empty()) << f;
        }
    }
    // Most files decode without a single damaged object.
    EXPECT_LT(damagedFiles * 10, static_cast<int>(files.size()));
}

TEST(DwgSamples, EveryPreR13SampleLoadsWithoutDamage) {
    // At least seven files are required, the number of pre-R13 pairs listed above.
    const auto files = samplesOf({"AC1009", "AC1006", "AC1004", "AC1003", "AC1_40", "AC2_10"});
    ASSERT_GE(files.size(), 7u);
    for (const auto& f : files) {
        const auto r = load(readFile(f));
        EXPECT_EQ(r.status, LoadStatus::Ok) << f << ": " << r.message;
        EXPECT_TRUE(r.message.empty()) << f;
        // The one note allowed: a 1.x array shown once.
        for (const auto& w : r.diagnostics.warnings())
            EXPECT_EQ(w.message, "旧版阵列（REPEAT）未展开，只显示第一份") << f;
        if (r.drawing) {
            EXPECT_FALSE(r.drawing->layers.empty()) << f;
        }
    }
}

// Pre-R13 block definitions have their own section; each block of the DXF
// must come with the same entities.
TEST_P(PreR13AgainstDxf, BlocksMatch) {
    // Block names are uppercased and each block is reduced to a map of type counts, so order
    // within a block does not matter but every block and type count must match.
    const Pair p = GetParam();
    const auto dwg = cad::loadDrawingFile((kSamples / p.dwg).string());
    const auto dxf = cad::loadDrawingFile((kSamples / p.dxf).string());
    ASSERT_TRUE(dwg.drawing && dxf.drawing) << dwg.message;
    auto blocks = [](const cad::Drawing& d) {
        std::map<std::string, std::map<std::string, int>> out;
        for (const auto& b : d.blocks) {
            auto& counts = out[cad::upperAscii(b.name)];
            for (const auto& e : b.entities) ++counts[std::string(e->typeName())];
        }
        return out;
    };
    EXPECT_EQ(blocks(*dwg.drawing), blocks(*dxf.drawing));
}

INSTANTIATE_TEST_SUITE_P(Samples, PreR13AgainstDxf, ::testing::ValuesIn(kPreR13Pairs), pairName);

// These three pairs cover R2000, 2007 with its separate string stream, and R11.
TEST(DwgSamples, HeaderValuesMatchTheDxf) {
    // 2007 keeps the header's strings in a stream of their own.
    const Pair pairs[] = {{"dwg/AC1015/acadsharp/sample_2000.dwg", "dxf/acadsharp/sample_2000_ascii.dxf"},
                          {"dwg/AC1021/acadsharp/sample_2007.dwg", "dxf/acadsharp/sample_2007_ascii.dxf"},
                          {"dwg/AC1009/libredwg/r11/entities-3d.dwg", "dxf/libredwg/r11/entities-3d.dxf"}};
    for (const Pair& p : pairs) {
        const auto dwg = cad::loadDrawingFile((kSamples / p.dwg).string());
        const auto dxf = cad::loadDrawingFile((kSamples / p.dxf).string());
        ASSERT_TRUE(dwg.drawing && dxf.drawing) << p.dwg;
        const auto& a = dwg.drawing->header;
        const auto& b = dxf.drawing->header;
        EXPECT_EQ(a.version, b.version) << p.dwg;
        EXPECT_EQ(a.insUnits, b.insUnits) << p.dwg;
        EXPECT_DOUBLE_EQ(a.ltScale, b.ltScale) << p.dwg;
        EXPECT_DOUBLE_EQ(a.textSize, b.textSize) << p.dwg;
        EXPECT_EQ(a.textStyle, b.textStyle) << p.dwg;
        EXPECT_EQ(a.pdMode, b.pdMode) << p.dwg;
        EXPECT_NEAR(a.extMin.x, b.extMin.x, 1e-6) << p.dwg;
        EXPECT_NEAR(a.extMax.y, b.extMax.y, 1e-6) << p.dwg;
        EXPECT_NEAR(a.limMax.x, b.limMax.x, 1e-6) << p.dwg;
        EXPECT_TRUE(a.hasExtents) << p.dwg;
    }
}

// One entity whose record is damaged is dropped and counted; the rest stays.
TEST(DwgSamples, DamagedObjectIsSkippedAndCounted) {
    // Damages the first LINE of a good load and expects exactly that entity to drop out.
    auto bytes = readFile(kSamples / "dwg/AC1015/acadsharp/sample_2000.dwg");
    const auto good = load(bytes);
    ASSERT_TRUE(good.drawing);
    std::uint64_t lineHandle = 0;
    for (const auto& e : good.drawing->entities)
        if (e->type == cad::EntityType::Line) {
            lineHandle = e->handle;
            break;
        }
    ASSERT_NE(lineHandle, 0u);
    // The version must be set before readR13Structure, which is used here only to find the record
    // offset of the chosen handle in the object map.
    cad::dwg::DwgFile f;
    f.ver = cad::dwg::Ver::R2000;
    cad::dwg::readR13Structure(bytes.data(), bytes.size(), f);
    const auto it = std::find_if(f.objectMap.begin(), f.objectMap.end(),
                                 [&](const cad::dwg::ObjectLoc& o) { return o.handle == lineHandle; });
    ASSERT_NE(it, f.objectMap.end());
    // Flipping bits with 0x5A a few bytes into the record corrupts that object alone. The test
    // expects one damaged object and one LINE fewer.
    bytes[it->offset + 6] ^= 0x5A;

    const auto bad = load(bytes);
    ASSERT_EQ(bad.status, LoadStatus::Ok) << bad.message;
    EXPECT_EQ(damaged(bad), 1);
    auto want = good.drawing->entityCounts();
    want["LINE"] -= 1;
    EXPECT_EQ(bad.drawing->entityCounts(), want);
}

// A cut file whose object map survives lists objects the data no longer
// holds: they are reported once as truncation with their number, not as
// damaged objects, wherever the cut falls in the last record.
TEST(DwgSamples, ObjectsPastTheEndOfTheDataCountAsTruncation) {
    // Decodes one parsed file several times, each time with the object data ending at a chosen
    // offset, and checks how the lost objects are reported.
    const auto bytes = readFile(kSamples / "dwg/AC1015/acadsharp/sample_2000.dwg");
    cad::dwg::DwgFile f;
    f.ver = cad::dwg::Ver::R2000;
    cad::dwg::readR13Structure(bytes.data(), bytes.size(), f);
    cad::dwg::CodePage cp(f.codePage);
    cad::dwg::parseClasses(f, &cp);
    std::vector<std::uint64_t> offsets;
    for (const auto& loc : f.objectMap) offsets.push_back(loc.offset);
    std::sort(offsets.begin(), offsets.end());
    // Lose about a sixth of the objects.
    const std::uint64_t firstLost = offsets[offsets.size() * 5 / 6];
    // Counts the objects whose record starts at or after the given offset, using lower_bound on
    // the sorted list.
    const auto lostFrom = [&](std::uint64_t at) {
        return static_cast<int>(offsets.end() - std::lower_bound(offsets.begin(), offsets.end(), at));
    };
    struct Cut {
        const char* where;
        std::uint64_t size;
        int lost;
    };
    const Cut cuts[] = {
        {"at a record's start", firstLost, lostFrom(firstLost)},
        {"inside its size field", firstLost + 1, lostFrom(firstLost)},
        {"inside its data", firstLost + 12, lostFrom(firstLost)},
        {"before the first object", offsets.front(), static_cast<int>(offsets.size())},
    };
    for (const Cut& c : cuts) {
        // Each cut works on its own copy, and only objectsSize changes, so the object map still
        // lists every object.
        cad::dwg::DwgFile cut = f;
        cut.objectsSize = c.size;
        cad::dwg::ObjectDecoder dec(cut, cp);
        cad::Diagnostics diag;
        dec.decodeAll(diag);
        EXPECT_EQ(dec.objectsPastEnd(), static_cast<std::size_t>(c.lost)) << c.where;
        // There is exactly one warning entry, and its count equals the number of lost objects,
        // whether the cut falls at a record's start, in its size field or in its data.
        EXPECT_EQ(diag.count(cad::WarningCode::Truncated), c.lost) << c.where;
        EXPECT_EQ(diag.count(cad::WarningCode::DamagedObject), 0) << c.where << ": " << describe(diag);
        ASSERT_EQ(diag.warnings().size(), 1u) << c.where << ": " << describe(diag);
        EXPECT_EQ(diag.warnings()[0].message, "文件不完整：对象数据在中途结束，其后的对象未读取");
        EXPECT_EQ(diag.summary(), "图形文件不完整");
    }
}

// Truncated and corrupted copies: any status is fine, a crash or hang is not,
// and a failure always carries a message.
void cutsAndFlipsFailCleanly(const fs::path& file, std::uint32_t seed) {
    // A linear congruential step modulo 2^32 through unsigned wraparound. It updates the seed
    // parameter, so each call with the same seed gives the same sequence of corruptions.
    auto rnd = [&]() { return seed = seed * 1664525u + 1013904223u; };
    const auto orig = readFile(file);
    ASSERT_GT(orig.size(), 1000u) << file;
    for (int i = 1; i <= 12; ++i) {
        // Twelve prefixes of the file, from 1/13 to 12/13 of its size.
        std::vector<std::uint8_t> cut(orig.begin(), orig.begin() + orig.size() * i / 13);
        const auto r = load(cut);
        // A load may fail, but a failure must carry a message, and a drawing must come back
        // exactly when the status is Ok.
        EXPECT_TRUE(r.status == LoadStatus::Ok || !r.message.empty()) << file << " cut " << i;
        EXPECT_EQ(r.status == LoadStatus::Ok, r.drawing != nullptr);
    }
    for (int i = 0; i < 60; ++i) {
        auto copy = orig;
        // Each copy gets 1 to 8 single-bit flips at random offsets.
        const int flips = 1 + static_cast<int>(rnd() % 8);
        for (int k = 0; k < flips; ++k)
            copy[rnd() % copy.size()] ^= static_cast<std::uint8_t>(1u << (rnd() % 8));
        // Also hit the structure near the start now and then.
        if (i % 5 == 0) copy[0x15 + rnd() % 0xC0] ^= 0xFF;
        const auto r = load(copy);
        EXPECT_TRUE(r.status == LoadStatus::Ok || !r.message.empty()) << file << " flip " << i;
        EXPECT_EQ(r.status == LoadStatus::Ok, r.drawing != nullptr);
    }
}

// Every file uses the same seed 12345, and each covers a different release.
TEST(DwgSamples, TruncatedAndCorruptedCopiesFailCleanly) {
    const char* files[] = {
        "dwg/AC1015/libredwg/2000/entities-2d.dwg", "dwg/AC1014/libredwg/r14/v.dwg",
        "dwg/AC1015/acadsharp/sample_2000.dwg",     "dwg/AC1018/acadsharp/sample_2004.dwg",
        "dwg/AC1024/acadsharp/sample_2010.dwg",     "dwg/AC1032/acadsharp/sample_base.dwg"};
    for (const char* name : files) cutsAndFlipsFailCleanly(kSamples / name, 12345);
}

// Every 2007 and pre-R13 sample, each cut and flipped.
TEST(DwgSamples, Every2007AndPreR13SampleSurvivesCutsAndFlips) {
    // Seeds start at 777 and increase by one per file, so each sample gets its own corruptions, in
    // sorted file order.
    const auto files = samplesOf({"AC1021", "AC1009", "AC1006", "AC1004", "AC1003", "AC1_40", "AC2_10"});
    ASSERT_GE(files.size(), 25u);
    std::uint32_t seed = 777;
    for (const auto& f : files) cutsAndFlipsFailCleanly(f, seed++);
}

// Block records keep anonymous names without their number ("*D" for every
// dimension); each dimension must still reach its own block.
TEST(DwgSamples, EveryDimensionFindsItsOwnBlock) {
    // Each dimension must reach a block that is not empty, and the number of distinct block names
    // must equal the number of dimensions, so no two dimensions share a block.
    for (const char* f : {"dwg/AC1015/acadsharp/sample_2000.dwg", "dwg/AC1018/acadsharp/sample_2004.dwg"}) {
        SCOPED_TRACE(f);
        const auto r = cad::loadDrawingFile((kSamples / f).string());
        ASSERT_EQ(r.status, LoadStatus::Ok) << r.message;
        std::set<std::string> blocks;
        int dims = 0;
        for (const auto& e : r.drawing->entities) {
            const auto* dim = e->as<cad::Dimension>();
            if (!dim) continue;
            ++dims;
            const cad::Block* b = r.drawing->findBlock(dim->blockName);
            ASSERT_NE(b, nullptr) << dim->blockName;
            EXPECT_FALSE(b->entities.empty()) << dim->blockName;
            blocks.insert(dim->blockName);
        }
        // At least two dimensions are required, or the distinctness check would prove nothing.
        EXPECT_GT(dims, 1);
        EXPECT_EQ(int(blocks.size()), dims);
    }
}
