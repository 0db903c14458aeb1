// IMAGE entities drawn from the files their definitions name: found beside
// the drawing, placed along their pixel vectors, clipped; a missing or broken
// file is a frame with the file's name and a warning.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <zlib.h>

#include "../cad/DxfFixture.h"
#include "WrittenDrawing.h"
#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

namespace {

// A 4 x 2 picture: top row red then blue, bottom row green.
QImage quadrants() {
    QImage img(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        img.setPixel(x, 0, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        img.setPixel(x, 1, qRgb(0, 255, 0));
    }
    return img;
}

// A drawing with one IMAGE of 4 x 2 pixels, 100 units each, naming `file`.
std::string imageDrawing(const std::string& file, const std::string& clip = {}) {
    const std::string image = cadtest::tags({{0, "IMAGE"},
                                             {5, "30"},
                                             {100, "AcDbEntity"},
                                             {8, "0"},
                                             {100, "AcDbRasterImage"},
                                             {10, "0"},
                                             {20, "0"},
                                             {11, "100"},
                                             {21, "0"},
                                             {12, "0"},
                                             {22, "100"},
                                             {13, "4"},
                                             {23, "2"},
                                             {340, "31"}}) +
                              clip;
    const std::string objects = cadtest::tags({{0, "SECTION"},
                                               {2, "OBJECTS"},
                                               {0, "IMAGEDEF"},
                                               {5, "31"},
                                               {100, "AcDbRasterImageDef"},
                                               {1, file},
                                               {0, "ENDSEC"}});
    std::string s = cadtest::dxfFile("", image);
    s.insert(s.rfind("0\nEOF"), objects);
    return s;
}

using cadtest::Loaded;
using cadtest::loadWritten;

QColor colourAt(const cad::render::ResolvedDrawing& d, double fx, double fy) {
    const QImage out = cad::render::renderToImage(d, QSize(400, 200), 0x000000, 0);
    return out.pixelColor(int(fx * out.width()), int(fy * out.height()));
}

std::string warnings(const cad::render::ResolvedDrawing& d) {
    std::string s;
    for (const auto& w : d.diagnostics.warnings()) s += w.message + ";";
    return s;
}

TEST(RasterImages, FoundByBareNameBesideTheDrawingAndDrawnUpright) {
    QTemporaryDir dir;
    ASSERT_TRUE(quadrants().save(dir.filePath("site.png")));
    // Stored as an absolute Windows path that does not exist here.
    const Loaded r = loadWritten(dir.path(), imageDrawing("D:\\project\\pics\\site.png"));
    ASSERT_TRUE(r.resolved);
    ASSERT_EQ(r.resolved->images.size(), 1u) << warnings(*r.resolved);
    EXPECT_EQ(r.resolved->diagnostics.count(cad::WarningCode::MissingReference), 0);
    EXPECT_EQ(colourAt(*r.resolved, 0.2, 0.2), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(*r.resolved, 0.8, 0.2), QColor(0, 0, 255));
    EXPECT_EQ(colourAt(*r.resolved, 0.5, 0.8), QColor(0, 255, 0));
}

TEST(RasterImages, ClipBoundariesHidePixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(quadrants().save(dir.filePath("site.png")));
    // Pixel corners are at half pixels: this rectangle keeps the left half.
    const std::string rect = cadtest::tags(
        {{280, "1"}, {71, "1"}, {91, "2"}, {14, "-0.5"}, {24, "-0.5"}, {14, "1.5"}, {24, "1.5"}});
    const Loaded kept = loadWritten(dir.path(), imageDrawing("site.png", rect));
    ASSERT_TRUE(kept.resolved);
    ASSERT_EQ(kept.resolved->images.size(), 1u);
    EXPECT_EQ(colourAt(*kept.resolved, 0.2, 0.2), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(*kept.resolved, 0.8, 0.2), QColor(0, 0, 0));

    const Loaded inverted =
        loadWritten(dir.path(), imageDrawing("site.png", rect + cadtest::tags({{290, "1"}})));
    ASSERT_TRUE(inverted.resolved);
    EXPECT_EQ(colourAt(*inverted.resolved, 0.2, 0.2), QColor(0, 0, 0));
    EXPECT_EQ(colourAt(*inverted.resolved, 0.8, 0.2), QColor(0, 0, 255));
}

TEST(RasterImages, MissingOrBrokenFilesAreAFrameWithTheirNameAndAWarning) {
    QTemporaryDir dir;
    {
        std::ofstream(QDir(dir.path()).filePath("broken.png").toStdString(), std::ios::binary)
            << "\x89PNG\r\n\x1a\nnot really";
    }
    {
        // A PNG that claims 60000 x 60000 pixels and then has no pixel data.
        auto chunk = [](std::string& out, const char* type, const std::string& data) {
            const std::uint32_t n = std::uint32_t(data.size());
            for (int k = 3; k >= 0; --k) out.push_back(char(n >> (8 * k)));
            const std::string body = std::string(type, 4) + data;
            out += body;
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
            for (int k = 3; k >= 0; --k) out.push_back(char(crc >> (8 * k)));
        };
        std::string png = "\x89PNG\r\n\x1a\n";
        chunk(png, "IHDR", std::string("\0\0\xEA\x60\0\0\xEA\x60\x08\x02\0\0\0", 13));
        chunk(png, "IDAT", std::string(64, 'x'));
        chunk(png, "IEND", "");
        std::ofstream(QDir(dir.path()).filePath("huge.png").toStdString(), std::ios::binary) << png;
    }
    struct Case {
        const char* file;
        const char* warning;
    } cases[] = {{"missing.jpg", "找不到图像文件：missing.jpg"},
                 {"broken.png", "broken.png"},
                 {"huge.png", "图像文件已损坏：huge.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded r = loadWritten(dir.path(), imageDrawing(c.file));
        ASSERT_TRUE(r.resolved);
        EXPECT_TRUE(r.resolved->images.empty());
        EXPECT_NE(warnings(*r.resolved).find(c.warning), std::string::npos) << warnings(*r.resolved);
        // The frame, and the name written inside it.
        EXPECT_GE(r.resolved->prims.size(), 2u);
    }
}

// 281 brightness, 282 contrast, 283 fade and the transparency flag (70 bit
// 8), seen in the pixels drawn over a black background.
TEST(RasterImages, AdjustmentsChangeThePixelsDrawn) {
    QTemporaryDir dir;
    QImage plain(4, 2, QImage::Format_ARGB32);
    plain.fill(QColor(200, 100, 50));
    ASSERT_TRUE(plain.save(dir.filePath("plain.png")));
    QImage seeThrough(4, 2, QImage::Format_ARGB32);
    seeThrough.fill(QColor(0, 250, 0, 128));
    ASSERT_TRUE(seeThrough.save(dir.filePath("glass.png")));
    struct Case {
        const char* file;
        std::vector<std::pair<int, std::string>> tags;
        QColor expected;
    } cases[] = {
        {"plain.png", {}, QColor(200, 100, 50)},
        {"plain.png", {{281, "70"}}, QColor(251, 151, 101)},  // lifted by a fifth of the range
        {"plain.png", {{282, "100"}}, QColor(255, 73, 0)},    // twice as steep about the middle
        {"plain.png", {{282, "0"}}, QColor(128, 128, 128)},   // flat
        {"plain.png", {{283, "50"}}, QColor(100, 50, 25)},    // half the black background through
        {"glass.png", {{70, "15"}}, QColor(0, 125, 0)},       // transparency on: alpha kept
        {"glass.png", {{70, "7"}}, QColor(0, 250, 0)},        // off: drawn opaque
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << (c.tags.empty() ? 0 : c.tags[0].first));
        const Loaded r = loadWritten(dir.path(), imageDrawing(c.file, cadtest::tags(c.tags)));
        ASSERT_TRUE(r.resolved);
        ASSERT_EQ(r.resolved->images.size(), 1u) << warnings(*r.resolved);
        const QColor got = colourAt(*r.resolved, 0.5, 0.5);
        EXPECT_NEAR(got.red(), c.expected.red(), 2);
        EXPECT_NEAR(got.green(), c.expected.green(), 2);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2);
    }
}

// TIFF comes through Qt's image-format plugins, which plendor.sh installs:
// without them this fails rather than skips.
TEST(RasterImages, TiffPicturesAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(quadrants().save(dir.filePath("scan.tif"), "TIFF")) << "qt6-image-formats-plugins missing";
    const Loaded r = loadWritten(dir.path(), imageDrawing("scan.tif"));
    ASSERT_TRUE(r.resolved);
    ASSERT_EQ(r.resolved->images.size(), 1u) << warnings(*r.resolved);
    EXPECT_EQ(colourAt(*r.resolved, 0.2, 0.2), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(*r.resolved, 0.8, 0.2), QColor(0, 0, 255));
    EXPECT_EQ(colourAt(*r.resolved, 0.5, 0.8), QColor(0, 255, 0));
}

}  // namespace
