// Annotation in real drawings: a DWG and its DXF twin hold the same number
// of each annotation type, the DXF reader's counts equal a plain scan of the
// ENTITIES section, and the resolve step draws all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Resolve.h"

namespace fs = std::filesystem;

namespace {

// The samples root is fixed at build time by PLENDOR_SAMPLES_DIR, and every pair path below is
// joined onto it, so moving the samples means changing that definition rather than the pairs.
const fs::path kSamples = PLENDOR_SAMPLES_DIR;

// Type names that count as annotation. countAnnotation, scanEntitiesSection and the not-drawn
// check all read this one set, so adding or removing a name changes all three checks at once.
const std::set<std::string> kAnnotation = {"DIMENSION",  "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION",
                                           "LEADER",     "MULTILEADER",   "MLINE",
                                           "ACAD_TABLE", "TOLERANCE",     "HELIX",
                                           "SHAPE"};

using Counts = std::map<std::string, int>;

// Counts model space first, then paper space. Only types in kAnnotation get a key, and a key is
// created only when it is incremented, so the map never holds zero entries. This lets two maps be
// compared directly with operator==.
Counts countAnnotation(const cad::Drawing& d) {
    Counts c;
    for (const auto* list : {&d.entities, &d.paperSpaceEntities})
        for (const auto& e : *list)
            if (kAnnotation.count(std::string(e->typeName()))) ++c[std::string(e->typeName())];
    return c;
}

// Strips trailing CR and spaces, then leading spaces, so a CRLF file read in binary gives the same
// codes as an LF one. For example, "  0\r" becomes "0", and an all-space line becomes an empty
// string.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The annotation entities an ASCII DXF lists in its ENTITIES section, read
// as plain code/value pairs.
Counts scanEntitiesSection(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Counts c;
    std::string code, value, previous;
    bool inEntities = false;
    // Reads one group code and its value per pass. A trailing unpaired line or the end of the
    // stream ends the scan.
    while (std::getline(in, code) && std::getline(in, value)) {
        code = trim(code);
        value = trim(value);
        // A section's name is the group 2 pair that comes straight after a "0 SECTION" pair.
        // Because previous is cleared after any other pair, only that pair can switch the flag,
        // and it turns the flag off for every section but ENTITIES.
        if (code == "2" && previous == "SECTION") inEntities = value == "ENTITIES";
        if (code == "0") {
            if (value == "ENDSEC") inEntities = false;
            if (inEntities && kAnnotation.count(value)) ++c[value];
            // DXF writes multileaders as MLEADER, while the reader reports them as MULTILEADER.
            // They are folded into one key so the two counts can match.
            if (inEntities && value == "MLEADER") ++c["MULTILEADER"];
        }
        previous = code == "0" ? value : std::string();
    }
    return c;
}

// Formats a count map as "TYPE:n " items, used only to make failure messages readable.
std::string show(const Counts& c) {
    std::ostringstream s;
    for (const auto& [k, v] : c) s << k << ":" << v << " ";
    return s.str();
}

}  // namespace

TEST(AnnotationSamples, DwgAndDxfTwinsHoldAndDrawTheSameAnnotation) {
    if (!fs::exists(kSamples)) GTEST_SKIP() << "no samples at " << kSamples;
    struct Pair {
        const char* dwg;
        const char* dxf;
    };
    const std::vector<Pair> pairs = {
        {"dwg/AC1015/acadsharp/sample_base/sample_AC1015.dwg",
         "dxf/acadsharp/sample_base/sample_AC1015_ascii.dxf"},
        {"dwg/AC1032/acadsharp/sample_base.dwg", "dxf/acadsharp/sample_base.dxf"},
        {"dwg/AC1015/libredwg/2000/TS1.dwg", "dxf/libredwg/2000/TS1.dxf"},
        {"dwg/AC1018/acadsharp/sample_2004.dwg", "dxf/acadsharp/sample_2004_ascii.dxf"},
        {"dwg/AC1024/libredwg/2010/Leader.dwg", "dxf/libredwg/2010/Leader.dxf"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.dwg);
        const cad::LoadResult dwg = cad::loadDrawingFile((kSamples / p.dwg).string());
        const cad::LoadResult dxf = cad::loadDrawingFile((kSamples / p.dxf).string());
        ASSERT_EQ(dwg.status, cad::LoadStatus::Ok) << dwg.message;
        ASSERT_EQ(dxf.status, cad::LoadStatus::Ok) << dxf.message;
        const Counts fromDwg = countAnnotation(*dwg.drawing), fromDxf = countAnnotation(*dxf.drawing);
        // Requires each DWG to hold some annotation, so a pair that holds none fails here instead
        // of passing on two empty maps.
        EXPECT_FALSE(fromDwg.empty());
        EXPECT_EQ(fromDwg, fromDxf) << "DWG " << show(fromDwg) << "DXF " << show(fromDxf);
        // Compares the reader's DXF counts with a raw text scan of the same file, which catches
        // entities the reader drops or invents.
        EXPECT_EQ(fromDxf, scanEntitiesSection(kSamples / p.dxf)) << show(fromDxf);
        for (const cad::LoadResult* r : {&dwg, &dxf}) {
            const auto resolved = cad::render::resolveDrawing(*r->drawing);
            // Only annotation types fail the check; other entity types that are not drawn are
            // tolerated.
            for (const auto& [type, n] : resolved->diagnostics.notDrawnCounts()) {
                // A SHAPE whose shape file is not on this machine cannot be drawn.
                if (type == "SHAPE") continue;
                EXPECT_EQ(kAnnotation.count(type), 0u) << type << " not drawn: " << n;
            }
        }
    }
}
