// Opening files by content, the user messages, and the stats line.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "cad/Limits.h"
#include "cad/io/DrawingLoader.h"

namespace fs = std::filesystem;

namespace {

// Root of the sample drawings, taken from a path the build defines; the cases below join relative
// paths onto it.
const fs::path kSamples = fs::path(PLENDOR_SAMPLES_DIR);

// Writes the bytes in binary mode and returns the path. The unnamed stream is closed at the end of
// its statement, so the file is complete before any loader opens it.
std::string writeFile(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
    std::string p = dir.filePath(name).toStdString();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

}  // namespace

// Each case pairs a file with the status and format the loader must report. The file's extension
// never decides the format: a .dwg holding text and a .dwf holding a DXF are judged by their
// bytes.
TEST(DrawingLoader, StatusAndMessageByContent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        std::string path;
        cad::LoadStatus status;
        cad::DrawingFormat format;
    } cases[] = {
        {"missing", dir.filePath("nope.dxf").toStdString(), cad::LoadStatus::FileUnreadable,
         cad::DrawingFormat::Unknown},
        {"folder", dir.path().toStdString(), cad::LoadStatus::FileUnreadable, cad::DrawingFormat::Unknown},
        {"empty", writeFile(dir, "empty.dxf", ""), cad::LoadStatus::Damaged, cad::DrawingFormat::Unknown},
        {"zip that is not DWFx",
         writeFile(dir, "x.dwf", std::string("PK\x03\x04\x14\0\0\0\0\0readme.txt hello", 26)),
         cad::LoadStatus::NotADrawing, cad::DrawingFormat::Unknown},
        {"text named .dwg", writeFile(dir, "notes.dwg", "meeting notes\n"), cad::LoadStatus::NotADrawing,
         cad::DrawingFormat::Unknown},
        {"DWF", (kSamples / "dwf/aspose-java/DWFDrawings/for_layers_test.dwf").string(), cad::LoadStatus::Ok,
         cad::DrawingFormat::Dwf},
        {"DWFx", (kSamples / "dwf/aspose-java/DWFXDrawings/Tyrannosaurus.dwfx").string(), cad::LoadStatus::Ok,
         cad::DrawingFormat::Dwf},
        {"DWF of 3D models only",
         (kSamples / "dwf/dwf-toolkit/ReadContentDefinition/3DPublishOut.dwf").string(),
         cad::LoadStatus::UnsupportedVersion, cad::DrawingFormat::Dwf},
        // Named .dwf, holds a DXF: the content decides.
        {"DXF named .dwf", (kSamples / "dwf/aspose-java/DWGDrawings/Line.dwf").string(), cad::LoadStatus::Ok,
         cad::DrawingFormat::Dxf},
        {"DXF with blank lines and comment first",
         writeFile(dir, "c.dxf",
                   "\n999\nmade by hand\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  0\nENDSEC\n  0\nEOF\n"),
         cad::LoadStatus::Ok, cad::DrawingFormat::Dxf},
        {"DXF with CR line ends",
         writeFile(dir, "mac.dxf", "0\rSECTION\r2\rENTITIES\r0\rLINE\r0\rENDSEC\r0\rEOF\r"),
         cad::LoadStatus::Ok, cad::DrawingFormat::Dxf},
    };
    // The loop checks more than the status. A message comes with every failure and never with Ok,
    // and a drawing is returned only on Ok, so callers can show the message as is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cad::LoadResult r = cad::loadDrawingFile(c.path);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.message.empty(), c.status == cad::LoadStatus::Ok) << r.message;
        EXPECT_EQ(r.drawing != nullptr, c.status == cad::LoadStatus::Ok);
    }
}

// Only recognition is checked here. The status may be anything but NotADrawing, yet the message
// must still agree with it.
TEST(DrawingLoader, DwgGoesToTheDwgReader) {
    cad::LoadResult r = cad::loadDrawingFile((kSamples / "dwg/AC1015/nextgis/line_2000.dwg").string());
    EXPECT_EQ(r.format, cad::DrawingFormat::Dwg);
    EXPECT_EQ(r.message.empty(), r.status == cad::LoadStatus::Ok);
    EXPECT_NE(r.status, cad::LoadStatus::NotADrawing);
}

// The stats line is one JSON object with no newline. The test matches fixed substrings, so it
// depends on the key order and on there being no spaces between tokens.
TEST(DrawingLoader, StatsJson) {
    std::string path = (kSamples / "dxf/nextgis/circle_R12.dxf").string();
    cad::LoadResult r = cad::loadDrawingFile(path);
    ASSERT_EQ(r.status, cad::LoadStatus::Ok) << r.message;
    std::string j = cad::drawingStatsJson(path, r);
    EXPECT_EQ(j.find('\n'), std::string::npos);
    EXPECT_NE(j.find("\"file\":\"" + path + "\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"format\":\"DXF\",\"version\":\"AC1009\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"entities\":{\"CIRCLE\":1},\"total\":1,\"paper_entities\":{},\"layers\":["), std::string::npos) << j;
    EXPECT_NE(j.find("\"extents\":["), std::string::npos) << j;
    EXPECT_NE(j.find("\"error\":\"\"}"), std::string::npos) << j;

    // A failed load still yields a full line. The quotes in the path come out backslash-escaped,
    // the counts are empty and zero, the extents are null and the error holds the unreadable-file
    // message.
    cad::LoadResult bad = cad::loadDrawingFile("/nonexistent/a \"quoted\" name.dxf");
    std::string jb = cad::drawingStatsJson("/nonexistent/a \"quoted\" name.dxf", bad);
    EXPECT_NE(jb.find("a \\\"quoted\\\" name"), std::string::npos) << jb;
    EXPECT_NE(jb.find("\"entities\":{},\"total\":0"), std::string::npos) << jb;
    EXPECT_NE(jb.find("\"extents\":null"), std::string::npos) << jb;
    EXPECT_NE(jb.find(std::string("\"error\":\"") + cad::kMsgFileUnreadable), std::string::npos) << jb;
}

namespace {

// Reads a whole file into memory. A missing file gives an empty vector, which the size check in
// the test below rejects.
std::vector<std::uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

// A file cut short keeps what can be read and says what was lost; the
// report carries the warnings and the types not drawn.
TEST(DrawingLoader, TruncatedFilesLoadWithWarnings) {
    struct Case {
        const char* sample;
        cad::WarningCode code;
    } cases[] = {
        // R13-R2000 keep the object map after the objects: a cut loses it.
        {"dwg/AC1015/acadsharp/sample_2000.dwg", cad::WarningCode::Truncated},
        {"dxf/acadsharp/sample_2000_ascii.dxf", cad::WarningCode::Truncated},
        {"dxf/acadsharp/sample_2000_binary.dxf", cad::WarningCode::Truncated},
    };
    // Each sample must first load whole without the warning. It then loads again from only the
    // first five sixths of its bytes, for example 5000 of 6000, and must still give a drawing.
    // That drawing needs at least one entity and no more than the whole file gives, with the
    // warning in both the diagnostics and the JSON.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const std::vector<std::uint8_t> whole = fileBytes(kSamples / c.sample);
        ASSERT_GT(whole.size(), 1000u);
        const cad::LoadResult full = cad::loadDrawingBytes(whole.data(), whole.size());
        ASSERT_EQ(full.status, cad::LoadStatus::Ok) << full.message;
        EXPECT_EQ(full.diagnostics.count(c.code), 0);

        const std::size_t cut = whole.size() * 5 / 6;
        const cad::LoadResult part = cad::loadDrawingBytes(whole.data(), cut);
        ASSERT_EQ(part.status, cad::LoadStatus::Ok) << part.message;
        EXPECT_GE(part.diagnostics.count(c.code), 1);
        EXPECT_FALSE(part.diagnostics.summary().empty());
        ASSERT_TRUE(part.drawing);
        EXPECT_GT(part.drawing->entities.size(), 0u);
        EXPECT_LE(part.drawing->entities.size(), full.drawing->entities.size());

        const std::string j = cad::drawingStatsJson(c.sample, part);
        EXPECT_NE(j.find("\"warnings\":[{\"code\":\"truncated\",\"message\":\""), std::string::npos) << j;
        EXPECT_NE(j.find("\"not_drawn\":{"), std::string::npos) << j;
    }
}

// Damaged objects merge into one warning line per type but are also kept one by one, in order,
// with their handles. The summary states the total skipped, here 3.
TEST(Diagnostics, MergesCountsAndSummarises) {
    cad::Diagnostics d;
    EXPECT_TRUE(d.summary().empty());
    d.damagedObject("LINE", 0x2A, "bad bits");
    d.damagedObject("LINE", 0x2B, "bad bits");
    d.damagedObject("ARC", 0x2C, "checksum");
    d.notDrawn("MLINE", 3);
    ASSERT_EQ(d.warnings().size(), 2u);  // one line per type
    EXPECT_EQ(d.warnings()[0].count, 2);
    EXPECT_EQ(d.count(cad::WarningCode::DamagedObject), 3);
    EXPECT_EQ(d.objectProblems().size(), 3u);
    EXPECT_EQ(d.objectProblems()[1].handle, 0x2Bu);
    EXPECT_EQ(d.summary(), "图形可能已损坏：跳过 3 个对象");

    // Merging adds the not-drawn counts per type, so 3 and 2 give 5. A font substitution reported
    // twice for the same style is kept once.
    cad::Diagnostics other;
    other.notDrawn("MLINE", 2);
    other.fontUsed({"标注", "gbcbig.shx", "宋体"});
    other.fontUsed({"标注", "gbcbig.shx", "宋体"});  // the same style twice counts once
    d.merge(other);
    EXPECT_EQ(d.notDrawnCounts().at("MLINE"), 5);
    ASSERT_EQ(d.fonts().size(), 1u);
    EXPECT_EQ(d.count(cad::WarningCode::FontSubstituted), 1);

    // A hostile file naming endless distinct things folds past the cap.
    cad::Diagnostics many;
    // A thousand distinct names are all counted, while the warning lines kept stop at the cap plus
    // one.
    for (int i = 0; i < 1000; ++i) many.warn(cad::WarningCode::MissingReference, "块 " + std::to_string(i));
    EXPECT_LE(many.warnings().size(), cad::limits::kMaxWarningLines + 1);
    EXPECT_EQ(many.count(cad::WarningCode::MissingReference), 1000);
}
