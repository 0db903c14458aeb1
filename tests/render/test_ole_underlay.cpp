// OLE frames drawn as the picture their data carries or as a labelled frame,
// and PDF underlays drawn as their page, clipped; a missing page file is a
// labelled frame and a warning.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "../cad/DxfFixture.h"
#include "WrittenDrawing.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/OleData.h"
#include "cad/render/Draw.h"
#include "cad/render/RasterImages.h"
#include "cad/render/Resolve.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of `v` at `at`, low byte first. It overwrites bytes rather than
// appending, so `b` must already hold at least `at + 2` bytes.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
// Writes all 32 bits little-endian into bytes `at` to `at + 3`, which must already exist.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
// Grows the buffer by four bytes first, so put32 can write past what was there before.
void append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

// A bottom-up 24-bit DIB of `w` x `h` pixels in one colour.
Bytes dib(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
    // Builds a 40-byte header holding the header size, width, height, one plane and 24 bits per
    // pixel. Every other header field stays zero, so no palette follows before the rows.
    Bytes b(40);
    put32(b, 0, 40);
    put32(b, 4, std::uint32_t(w));
    put32(b, 8, std::uint32_t(h));
    put16(b, 12, 1);
    put16(b, 14, 24);
    // Each row is padded to a multiple of 4 bytes: a width of 3 gives 9 bytes of pixels padded to
    // 12, and a width of 1 gives 3 padded to 4. Pixel bytes go blue, green, red, and the padding
    // is zero.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) b.push_back(x < w * 3 ? (x % 3 == 0 ? bl : x % 3 == 1 ? g : r) : 0);
    return b;
}

// A presentation stream: standard clipboard format `format`, no target
// device, layout words, then the data.
Bytes presentation(std::uint32_t format, const Bytes& data) {
    // Ten 32-bit words come before the picture. The last of them is the data size, which tells a
    // reader where the picture ends.
    Bytes b;
    for (std::uint32_t v :
         {0xFFFFFFFFu, format, 4u, 1u, 0xFFFFFFFFu, 2u, 0u, 100u, 100u, std::uint32_t(data.size())})
        append32(b, v);
    // The data follows the size word directly, so the stream is 40 + data.size() bytes long.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A Windows metafile whose one record stretches `bitmap` (a DIB) onto the page.
Bytes metafile(const Bytes& bitmap) {
    // The 18-byte header's second word, 9, counts 16-bit words (9 × 2 = 18). Its size and
    // record-count fields are left at zero.
    Bytes b(18);
    put16(b, 0, 1);
    put16(b, 2, 9);
    put16(b, 4, 0x300);
    // Each record starts with a 4-byte size and a 2-byte function. The other 20 parameter bytes
    // stay zero, and the bitmap follows them.
    Bytes record(26);
    put16(record, 4, 0x0B41);  // DIBStretchBlt
    record.insert(record.end(), bitmap.begin(), bitmap.end());
    // Record sizes are counted in 16-bit words, so odd lengths are padded. For the 3 × 2 red DIB
    // (40 + 2 × 12 = 64 bytes), the record is 26 + 64 = 90 bytes, and its size word is 45.
    if (record.size() % 2) record.push_back(0);
    put32(record, 0, std::uint32_t(record.size() / 2));
    b.insert(b.end(), record.begin(), record.end());
    // A closing 6-byte record with size 3 words and function 0 ends the metafile.
    Bytes end(6);
    put32(end, 0, 3);
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

// One named stream. compound turns each one into a directory entry and a chain of its own sectors.
struct Stream {
    std::string name;
    Bytes bytes;
};

// An OLE2 compound file of 512-byte sectors: the FAT in sector 0, the
// directory in sector 1, then each stream in sectors of its own. The mini
// stream cutoff is 0, so no stream lives in the mini stream. `loop` makes
// the first stream's chain point back at itself.
Bytes compound(const std::vector<Stream>& streams, bool loop = false, std::uint32_t declaredSize = 0) {
    const std::size_t S = 512;
    // Slots 0 and 1 are reserved for the FAT and the directory. Both are filled only after every
    // stream has been laid out.
    std::vector<Bytes> sectors(2, Bytes(S, 0));
    // FAT entries for the two reserved sectors. The directory's chain ends at once, with the same
    // end value (0xFFFFFFFE) that closes each stream chain below.
    std::vector<std::uint32_t> fat{0xFFFFFFFDu, 0xFFFFFFFEu};
    Bytes dir(S, 0);
    // Fills the 128-byte directory entry `i`. Each name character goes into the low byte of a
    // UTF-16 unit, so only single-byte names work. The recorded name length counts bytes plus the
    // terminator, and the 64-byte name field caps a name at 31 characters. A 512-byte directory
    // holds four entries: the root plus at most three streams.
    auto entry = [&](std::size_t i, const std::string& name, std::uint8_t type, std::uint32_t start,
                     std::uint32_t size) {
        const std::size_t at = i * 128;
        for (std::size_t k = 0; k < name.size(); ++k) put16(dir, at + 2 * k, std::uint8_t(name[k]));
        put16(dir, at + 64, std::uint32_t(2 * name.size() + 2));
        dir[at + 66] = type;
        put32(dir, at + 68, 0xFFFFFFFFu);
        put32(dir, at + 72, 0xFFFFFFFFu);
        put32(dir, at + 76, 0xFFFFFFFFu);
        put32(dir, at + 116, start);
        put32(dir, at + 120, size);
    };
    // The root has no mini stream: its start is end-of-chain and its size is 0.
    entry(0, "Root Entry", 5, 0xFFFFFFFEu, 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Bytes& data = streams[i].bytes;
        // Sectors are appended in order, so the next free index is the current count. Sector n
        // starts at byte 512 × (n + 1) of the output.
        const std::uint32_t first = std::uint32_t(sectors.size());
        // Every stream gets at least one sector, even an empty one. The 900-byte Workbook stream
        // takes (900 + 511) / 512 = 2 sectors.
        const std::size_t count = std::max<std::size_t>(1, (data.size() + S - 1) / S);
        for (std::size_t k = 0; k < count; ++k) {
            Bytes sec(S, 0);
            // The inner min keeps the subtraction from wrapping around. For an empty stream, k is
            // 0 and data.size() is 0, so 0 bytes are copied.
            std::memcpy(sec.data(), data.data() + k * S,
                        std::min(S, data.size() - std::min(data.size(), k * S)));
            sectors.push_back(sec);
            // Each sector links to the next one, and the last sector ends the chain.
            fat.push_back(k + 1 < count ? first + std::uint32_t(k) + 1 : 0xFFFFFFFEu);
        }
        // The last sector points back at the first, so the chain never ends; a reader must detect
        // the repeat.
        if (loop && i == 0) fat.back() = first;
        // declaredSize replaces only the first stream's recorded size. This lets a case claim far
        // more bytes than the chain holds.
        entry(i + 1, streams[i].name, 2, first,
              declaredSize && i == 0 ? declaredSize : std::uint32_t(data.size()));
    }
    // The directory is written only now, once every entry is in it.
    sectors[1] = dir;
    // One FAT sector holds 128 entries, and entries past the end are marked free. Two entries are
    // taken by the reserved sectors, so all streams together must fit in 126 sectors.
    for (std::size_t i = 0; i < S / 4; ++i) put32(sectors[0], 4 * i, i < fat.size() ? fat[i] : 0xFFFFFFFFu);
    // The 512-byte header comes first, followed by the sectors in index order.
    Bytes h(512, 0);
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), sig, 8);
    put16(h, 0x18, 0x3E);
    put16(h, 0x1A, 3);
    put16(h, 0x1C, 0xFFFE);
    put16(h, 0x1E, 9);
    put16(h, 0x20, 6);
    // These header fields declare one FAT sector, a directory starting at sector 1, a mini stream
    // cutoff of 0, and no mini FAT or extra FAT-list sectors. The first FAT-sector slot then names
    // sector 0.
    put32(h, 0x2C, 1);
    put32(h, 0x30, 1);
    put32(h, 0x38, 0);
    put32(h, 0x3C, 0xFFFFFFFEu);
    put32(h, 0x44, 0xFFFFFFFEu);
    put32(h, 0x4C, 0);
    // The remaining 108 FAT-sector slots are marked unused.
    for (std::size_t i = 1; i < 109; ++i) put32(h, 0x4C + 4 * i, 0xFFFFFFFFu);
    for (const Bytes& s : sectors) h.insert(h.end(), s.begin(), s.end());
    return h;
}

// The frame's own header before the compound file, as OLE2FRAME data has it.
Bytes withFrameHeader(const Bytes& cf) {
    // The compound file starts 128 bytes in. Apart from its first two bytes, that frame header is
    // zero.
    Bytes b(128, 0);
    b[0] = 0x80, b[1] = 0x55;
    b.insert(b.end(), cf.begin(), cf.end());
    return b;
}

// 28 zero bytes, then a length that counts the terminating zero (7 for "PBrush"), then the text.
// The test expects findOlePicture to report this text as userType.
Bytes compObj(const std::string& userType) {
    Bytes b(28, 0);
    append32(b, std::uint32_t(userType.size() + 1));
    b.insert(b.end(), userType.begin(), userType.end());
    b.push_back(0);
    return b;
}

// Returns a complete blue BMP file, file header included, written by Qt's BMP encoder.
Bytes bmpFile(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return Bytes(out.begin(), out.end());
}

// Returns a complete green PNG file, as written by Qt.
Bytes pngFile(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0, 200, 0));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return Bytes(out.begin(), out.end());
}

TEST(OleData, PicturesAreFoundWhereTheyLieAndHostileDataEndsInNone) {
    const Bytes red = dib(3, 2, 255, 0, 0);
    // The native stream is a 4-byte length followed by the BMP file bytes.
    Bytes native(4, 0);
    const Bytes bmp = bmpFile(5, 4);
    put32(native, 0, std::uint32_t(bmp.size()));
    native.insert(native.end(), bmp.begin(), bmp.end());
    // Package header bytes that include the name a.png; the PNG file bytes are appended after
    // them.
    Bytes package{2, 0, 'a', '.', 'p', 'n', 'g', 0, 'C', ':', 0, 0, 0, 3, 0};
    const Bytes png = pngFile(6, 3);
    package.insert(package.end(), png.begin(), png.end());
    // The header now claims 100000 × 100000 pixels, while the data still holds a single pixel.
    Bytes hugeDib = dib(1, 1, 255, 0, 0);
    put32(hugeDib, 4, 100000);
    put32(hugeDib, 8, 100000);
    Bytes cut = withFrameHeader(compound({{"\x02OlePres000", presentation(8, red)}}));
    // 700 bytes covers the 128-byte frame header, the 512-byte compound header and only 60 bytes
    // of the FAT sector. The directory and stream sectors are cut off entirely.
    cut.resize(700);
    struct Case {
        const char* what;
        Bytes data;
        int width, height;  // 0: no picture
        QColor colour;
        const char* userType;
    } cases[] = {
        {"presentation bitmap",
         withFrameHeader(compound({{"\x01"
                                    "CompObj",
                                    compObj("PBrush")},
                                   {"\x02OlePres000", presentation(8, red)}})),
         3, 2, QColor(255, 0, 0), "PBrush"},
        {"presentation metafile",
         withFrameHeader(compound({{"\x02OlePres000", presentation(3, metafile(red))}})), 3, 2,
         QColor(255, 0, 0), ""},
        {"native Paintbrush bitmap", withFrameHeader(compound({{"\x01Ole10Native", native}})), 5, 4,
         QColor(0, 0, 255), ""},
        {"PNG inside a package", withFrameHeader(compound({{"\x01Ole10Native", package}})), 6, 3,
         QColor(0, 200, 0), ""},
        {"no picture",
         withFrameHeader(compound({{"\x01"
                                    "CompObj",
                                    compObj("Excel.Sheet.8")},
                                   {"Workbook", Bytes(900, 7)}})),
         0, 0, QColor(), "Excel.Sheet.8"},
        {"bitmap claiming 100000 x 100000 pixels",
         withFrameHeader(compound({{"\x02OlePres000", presentation(8, hugeDib)}})), 0, 0, QColor(), ""},
        {"looping chain, size past the data",
         withFrameHeader(compound({{"\x02OlePres000", presentation(8, red)}}, true, 0x7FFFFFFF)), 3, 2,
         QColor(255, 0, 0), ""},
        {"cut short", cut, 0, 0, QColor(), ""},
        {"not a compound file", Bytes(300, 0xFF), 0, 0, QColor(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // findOlePicture separates the picture's file bytes from the user type.
        // decodeEmbeddedPicture yields nothing when those bytes do not decode.
        const cad::OlePicture found = cad::findOlePicture(c.data);
        EXPECT_EQ(found.userType, c.userType);
        const auto img = cad::render::decodeEmbeddedPicture(found.file);
        if (c.width == 0) {
            // The huge-bitmap case may still yield some small or null image, so it is only barred
            // from coming out wide. Every other no-picture case must yield nothing at all.
            EXPECT_FALSE(img && !img->isNull() && img->width() > 1000);
            if (std::string(c.what) != "bitmap claiming 100000 x 100000 pixels") {
                EXPECT_FALSE(img);
            }
            continue;
        }
        // A failed ASSERT returns from the whole test, so the cases after it go unchecked.
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), QSize(c.width, c.height));
        // Every pixel has the same colour, so the bottom-up row order of DIBs cannot change what
        // pixel (0, 0) shows.
        EXPECT_EQ(img->pixelColor(0, 0), c.colour);
    }
}

// Emits DXF binary-chunk groups (code 310) of at most 127 bytes, each written as 254 uppercase hex
// digits, high nibble first. 300 bytes become chunks of 127, 127 and 46.
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < b.size(); i += 127) {
        s += "310\n";
        for (std::size_t k = i; k < std::min(b.size(), i + 127); ++k)
            s += {digits[b[k] >> 4], digits[b[k] & 15]};
        s += "\n";
    }
    return s;
}

using cadtest::Loaded;
using cadtest::loadWritten;

// Joins the warning messages with ';' so a substring search can find one and a failure can print
// them all.
std::string warnings(const cad::render::ResolvedDrawing& d) {
    std::string s;
    for (const auto& w : d.diagnostics.warnings()) s += w.message + ";";
    return s;
}

// Collects text from both texts and strokeTexts, so a label is found whichever way it was drawn.
std::string spelled(const cad::render::ResolvedDrawing& d) {
    std::string s;
    for (const auto& t : d.texts) s += t.text + ";";
    for (const auto& t : d.strokeTexts) s += t.text + ";";
    return s;
}

// The frame's corners are (0, 30) and (60, 0). Group 90 gives the byte count of the hex chunks
// that follow, and the group-1 tag closes the data.
std::string oleDrawing(const Bytes& data) {
    return cadtest::dxfFile("", cadtest::tags({{0, "OLE2FRAME"},
                                               {5, "40"},
                                               {100, "AcDbEntity"},
                                               {8, "0"},
                                               {100, "AcDbOle2Frame"},
                                               {70, "2"},
                                               {3, "OLE"},
                                               {10, "0"},
                                               {20, "30"},
                                               {11, "60"},
                                               {21, "0"},
                                               {71, "2"},
                                               {72, "0"},
                                               {90, std::to_string(data.size())}}) +
                                    hex(data) + cadtest::tags({{1, "OLE"}}));
}

TEST(OleFrames, ThePictureFillsTheFrameElseTheFrameSaysWhatItIs) {
    QTemporaryDir dir;
    const Loaded pictured = loadWritten(
        dir.path(),
        oleDrawing(withFrameHeader(compound({{"\x02OlePres000", presentation(8, dib(3, 2, 255, 0, 0))}}))));
    ASSERT_TRUE(pictured.resolved);
    ASSERT_EQ(pictured.resolved->images.size(), 1u);
    // The 60 × 30 frame has the same 2:1 shape as the 200 × 100 output. The centre pixel is
    // expected to fall inside the picture that fills it.
    const QImage out = cad::render::renderToImage(*pictured.resolved, QSize(200, 100), 0x000000, 0);
    EXPECT_EQ(out.pixelColor(100, 50), QColor(255, 0, 0));
    EXPECT_EQ(pictured.load.drawing->entities.front()->typeName(), "OLE2FRAME");

    // 300 zero bytes are not a compound file. The frame must then be drawn with a label and no
    // image, and it still must not count as not drawn, either when loading or when resolving.
    const Loaded plain = loadWritten(dir.path(), oleDrawing(Bytes(300, 0)));
    ASSERT_TRUE(plain.resolved);
    EXPECT_TRUE(plain.resolved->images.empty());
    EXPECT_NE(spelled(*plain.resolved).find("OLE 对象"), std::string::npos) << spelled(*plain.resolved);
    EXPECT_TRUE(plain.resolved->diagnostics.notDrawnCounts().empty());
    EXPECT_TRUE(plain.load.diagnostics.notDrawnCounts().empty());
}

// The samples' OLE frame holds a Paintbrush picture of 300 x 199 pixels;
// the DWG and its DXF twin place it in the same frame.
TEST(OleFrames, SampleFramesFromDwgAndDxfAgree) {
    // The sample root comes from a build-time macro.
    const std::string root = PLENDOR_SAMPLES_DIR;
    std::vector<std::pair<cad::Vec3, cad::Vec3>> corners;
    for (const char* file : {"/dxf/libredwg/2000/TS1.dxf", "/dwg/AC1015/libredwg/2000/TS1.dwg"}) {
        SCOPED_TRACE(file);
        const cad::LoadResult load = cad::loadDrawingFile(root + file);
        ASSERT_TRUE(load.drawing);
        const cad::Ole2Frame* frame = nullptr;
        // If the drawing held several frames, the last one found would be the one checked.
        for (const auto& e : load.drawing->entities)
            if (auto* f = e->as<cad::Ole2Frame>()) frame = f;
        ASSERT_TRUE(frame);
        ASSERT_TRUE(frame->data);
        const auto img = cad::render::decodeEmbeddedPicture(cad::findOlePicture(*frame->data).file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), QSize(300, 199));
        corners.push_back({frame->upperLeft, frame->lowerRight});
    }
    // The corners are compared within 1e-9, so the DWG and DXF readers must agree in effect
    // exactly.
    EXPECT_NEAR(corners[0].first.x, corners[1].first.x, 1e-9);
    EXPECT_NEAR(corners[0].first.y, corners[1].first.y, 1e-9);
    EXPECT_NEAR(corners[0].second.x, corners[1].second.x, 1e-9);
    EXPECT_NEAR(corners[0].second.y, corners[1].second.y, 1e-9);
}

// A 2 x 1 inch page, red on its left half and blue on its right.
void writePage(const QString& path) {
    // At 72 dots per inch one painter unit is one point, so the page is 144 × 72. Red covers x
    // from 0 to 72 and blue covers 72 to 144. The painter finishes the page when it goes out of
    // scope.
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QSizeF(2, 1), QPageSize::Inch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);
    QPainter p(&pdf);
    p.fillRect(QRectF(0, 0, 72, 72), QColor(255, 0, 0));
    p.fillRect(QRectF(72, 0, 72, 72), QColor(0, 0, 255));
}

std::string underlayDrawing(const std::string& file, const std::string& clip) {
    // The underlay sits at (10, 10) with scale 2 on every axis and points at definition handle 51.
    // The value of group 280 changes with whether a clip is given.
    const std::string entity = cadtest::tags({{0, "PDFUNDERLAY"},
                                              {5, "50"},
                                              {100, "AcDbEntity"},
                                              {8, "0"},
                                              {100, "AcDbUnderlayReference"},
                                              {340, "51"},
                                              {10, "10"},
                                              {20, "10"},
                                              {30, "0"},
                                              {41, "2"},
                                              {42, "2"},
                                              {43, "2"},
                                              {280, clip.empty() ? "2" : "3"}}) +
                               clip;
    // The page's outline, so that the view is the same whatever is clipped.
    const std::string line = cadtest::tags({{0, "LWPOLYLINE"},
                                            {8, "0"},
                                            {62, "3"},
                                            {90, "4"},
                                            {70, "1"},
                                            {10, "10"},
                                            {20, "10"},
                                            {10, "14"},
                                            {20, "10"},
                                            {10, "14"},
                                            {20, "12"},
                                            {10, "10"},
                                            {20, "12"}});
    // The definition carries handle 51, the file name and page "1".
    const std::string objects = cadtest::tags({{0, "SECTION"},
                                               {2, "OBJECTS"},
                                               {0, "PDFDEFINITION"},
                                               {5, "51"},
                                               {100, "AcDbUnderlayDefinition"},
                                               {1, file},
                                               {2, "1"},
                                               {0, "ENDSEC"}});
    std::string s = cadtest::dxfFile("", entity + line);
    // The objects are spliced in just before the end marker, so they follow the entities. This
    // relies on dxfFile ending its text with "0\nEOF".
    s.insert(s.rfind("0\nEOF"), objects);
    return s;
}

TEST(Underlays, ThePdfPageIsPlacedScaledAndClipped) {
    QTemporaryDir dir;
    writePage(dir.filePath("page.pdf"));
    // A two-corner clip from (0, 0) to (1, 1). On a page 2 units wide and 1 tall, that keeps the
    // left half.
    const std::string leftHalf = cadtest::tags({{11, "0"}, {21, "0"}, {11, "1"}, {21, "1"}});
    struct Case {
        const char* what;
        std::string file, clip;
        QColor left, right;  // a quarter and three quarters across, below the middle
        const char* warning;
    } cases[] = {
        {"whole page", "page.pdf", "", QColor(255, 0, 0), QColor(0, 0, 255), nullptr},
        {"clipped to its left half", "C:\\plans\\page.pdf", leftHalf, QColor(255, 0, 0), QColor(0, 0, 0),
         nullptr},
        {"missing file", "gone.pdf", "", QColor(0, 0, 0), QColor(0, 0, 0), "找不到参考底图文件：gone.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded r = loadWritten(dir.path(), underlayDrawing(c.file, c.clip));
        ASSERT_TRUE(r.resolved);
        // A missing page produces no image, so only its frame and label are drawn. Both sampled
        // pixels therefore stay the black background.
        EXPECT_EQ(r.resolved->images.size(), c.warning ? 0u : 1u) << warnings(*r.resolved);
        // The page is 4 x 2 units at scale 2: (10, 10) to (14, 12), as is the line.
        const QImage out = cad::render::renderToImage(*r.resolved, QSize(400, 200), 0x000000, 0);
        EXPECT_EQ(out.pixelColor(100, 130), c.left);
        EXPECT_EQ(out.pixelColor(300, 130), c.right);
        if (c.warning) {
            EXPECT_NE(warnings(*r.resolved).find(c.warning), std::string::npos) << warnings(*r.resolved);
            EXPECT_NE(spelled(*r.resolved).find("PDF 参考底图"), std::string::npos) << spelled(*r.resolved);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // QPdfWriter needs one
    // Runs after the application object exists and removes gtest's own flags from argc and argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
