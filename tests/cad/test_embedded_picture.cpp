// Measuring how much a picture shows, and choosing a DWG's best preview by it.
// Pictures are built here: PNGs scanline by scanline (every colour type,
// depth and interlacing), BMPs byte by byte; Qt's own decoders are the
// reference the counts are checked against.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <map>

#include "../thumbs/DwgFixture.h"
#include "cad/io/EmbeddedPicture.h"
#include "cad/io/PictureContent.h"

using namespace dwgfixture;

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), std::size_t(a.size())};
}

// Pixels that differ from the most common colour, as Qt decodes the picture.
std::uint64_t referenceContent(const QByteArray& file) {
    QImage img;
    if (!img.loadFromData(file)) return ~0ull;
    img = img.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, std::uint64_t> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++counts[img.pixel(x, y)];
    std::uint64_t most = 0;
    for (const auto& [c, n] : counts) most = std::max(most, n);
    return std::uint64_t(img.width()) * img.height() - most;
}

void chunk(QByteArray& png, const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray len(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), len.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    png += len + body + crc;
}

// A PNG of w x h whose pixel (x, y) has the sample values `sample(x, y, c)`
// for channel c; filter type `filter` on every row (0..4), Adam7 when asked.
template <class Sample>
QByteArray makePng(int w, int h, int depth, int type, bool interlaced, int filter, Sample sample,
                   const QByteArray& palette = {}) {
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const int bpp = channels * depth;
    const int step = std::max(1, bpp / 8);
    QByteArray raw;
    auto pass = [&](int x0, int y0, int dx, int dy) {
        const int pw = w > x0 ? (w - x0 + dx - 1) / dx : 0, ph = h > y0 ? (h - y0 + dy - 1) / dy : 0;
        if (!pw || !ph) return;
        const int rowBytes = (pw * bpp + 7) / 8;
        QByteArray prev(rowBytes, '\0');
        for (int py = 0; py < ph; ++py) {
            QByteArray row(rowBytes, '\0');
            for (int px = 0; px < pw; ++px)
                for (int c = 0; c < channels; ++c) {
                    const int v = sample(x0 + px * dx, y0 + py * dy, c);
                    if (depth == 16) {
                        row[(px * channels + c) * 2] = char(v >> 8);
                        row[(px * channels + c) * 2 + 1] = char(v);
                    } else if (depth == 8) {
                        row[px * channels + c] = char(v);
                    } else {
                        const int bit = px * depth;
                        row[bit / 8] = char(row[bit / 8] | (v << (8 - depth - bit % 8)));
                    }
                }
            QByteArray out = row;
            for (int i = 0; i < rowBytes; ++i) {
                const int a = i >= step ? quint8(row[i - step]) : 0, b = quint8(prev[i]),
                          c = i >= step ? quint8(prev[i - step]) : 0;
                int pred = 0;
                if (filter == 1) pred = a;
                if (filter == 2) pred = b;
                if (filter == 3) pred = (a + b) / 2;
                if (filter == 4) {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                out[i] = char(quint8(row[i]) - pred);
            }
            raw += char(filter) + out;
            prev = row;
        }
    };
    if (interlaced) {
        const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : adam7) pass(p[0], p[1], p[2], p[3]);
    } else {
        pass(0, 0, 1, 1);
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(w), ihdr.data());
    qToBigEndian<quint32>(quint32(h), ihdr.data() + 4);
    ihdr[8] = char(depth);
    ihdr[9] = char(type);
    ihdr[12] = char(interlaced ? 1 : 0);
    chunk(png, "IHDR", ihdr);
    if (!palette.isEmpty()) chunk(png, "PLTE", palette);
    QByteArray z(int(compressBound(uLong(raw.size()))), '\0');
    uLongf zn = uLongf(z.size());
    compress(reinterpret_cast<Bytef*>(z.data()), &zn, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    z.resize(int(zn));
    // Two IDAT chunks: the stream may be cut anywhere between them.
    chunk(png, "IDAT", z.left(z.size() / 2));
    chunk(png, "IDAT", z.mid(z.size() / 2));
    chunk(png, "IEND", {});
    return png;
}

// A drawing-like picture: background 0 with a few strokes of other values.
int strokes(int x, int y, int c, int top) {
    if ((x == y || x == 3 || (y == 5 && x > 8)) && c == 0) return top;
    if (x == 7 && y > 2 && c == 1) return top / 2;
    return 0;
}

QByteArray bmpFile(const QByteArray& dib, quint32 pixelOffset) {
    QByteArray f("BM");
    f += QByteArray(12, '\0');
    put32(f, 2, qint32(14 + dib.size()));
    put32(f, 10, qint32(pixelOffset));
    return f + dib;
}

}  // namespace

TEST(PictureContent, PngOfEveryKindCountsAsQtDecodesIt) {
    struct Case {
        int depth, type;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {1, 3},
                          {2, 3}, {4, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}};
    QByteArray palette;
    for (int i = 0; i < 256; ++i) palette += QByteArray(1, char(i)) + char(255 - i) + char(i / 2);
    for (const Case& k : cases)
        for (const bool interlaced : {false, true})
            for (int filter = 0; filter <= 4; ++filter) {
                const int top = k.depth == 16 ? 0xa5a5 : (1 << k.depth) - 1;
                const bool alpha = k.type == 4 || k.type == 6;
                const int last = k.type == 2 ? 2 : k.type == 4 ? 1 : k.type == 6 ? 3 : 0;
                const QByteArray png = makePng(
                    21, 13, k.depth, k.type, interlaced, filter,
                    [&](int x, int y, int c) { return alpha && c == last ? top : strokes(x, y, c, top); },
                    k.type == 3 ? palette.left(3 * (1 << k.depth)) : QByteArray());
                SCOPED_TRACE(testing::Message() << "depth " << k.depth << " type " << k.type << " interlaced "
                                                << interlaced << " filter " << filter);
                const auto content = cad::pictureContent(bytesOf(png));
                ASSERT_TRUE(content.has_value());
                EXPECT_GT(*content, 0u);
                EXPECT_EQ(*content, referenceContent(png));
            }
}

TEST(PictureContent, BlankPicturesShowNothing) {
    const QByteArray png = makePng(40, 30, 8, 2, false, 1, [](int, int, int c) { return c == 1 ? 200 : 30; });
    EXPECT_EQ(cad::pictureContent(bytesOf(png)), 0u);
    EXPECT_EQ(cad::pictureContent(bytesOf(bmpFile(dib8(40, 30, 9, true), 1078))), 0u);
    EXPECT_EQ(cad::pictureContent(bytesOf(bmpFile(dib32(40, 30, qRgb(1, 2, 3), true), 54))), 0u);
    // Two palette entries of one colour are one colour; row padding is no pixel.
    QByteArray dib = dib8(5, 4, 9, true);
    dib.replace(40 + 4 * 10, 4, dib.mid(40 + 4 * 9, 4));
    for (int y = 0; y < 4; ++y) {
        dib[1064 + y * 8 + 2] = char(10);
        dib[1064 + y * 8 + 6] = char(77);  // padding
    }
    EXPECT_EQ(cad::pictureContent(bytesOf(bmpFile(dib, 1078))), 0u);
}

TEST(PictureContent, BmpDepthsCountAsQtDecodesThem) {
    // 8-bit with the fixture palette; 24-bit; 32-bit with and without masks; top-down.
    QByteArray d8 = dib8(13, 7, 3);
    for (int i = 0; i < 7; ++i) d8[1064 + i * 16 + i + 1] = char(40 + i);
    QByteArray d24 = dib32(1, 1, 0).left(40);
    put32(d24, 4, 6);
    put32(d24, 8, -5);
    d24[14] = 24;
    for (int y = 0; y < 5; ++y) {
        QByteArray row(20, '\0');
        for (int x = 0; x < 6; ++x) row[x * 3 + (x + y) % 3] = char(x == y ? 255 : 0);
        d24 += row;
    }
    QByteArray d32 = dib32(9, 4, qRgb(5, 6, 7));
    d32[40 + 4 * 10 + 3] = char(0x99);  // the unused byte plays no part
    QByteArray masked = dib32(9, 4, qRgb(5, 6, 7));
    put32(masked, 16, 3);
    masked.insert(40, QByteArray("\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00", 12));
    for (const auto& [file, expected] :
         {std::pair{bmpFile(d8, 1078), referenceContent(bmpFile(d8, 1078))},
          std::pair{bmpFile(d24, 54), referenceContent(bmpFile(d24, 54))},
          std::pair{bmpFile(d32, 54), std::uint64_t(1)}, std::pair{bmpFile(masked, 66), std::uint64_t(1)}}) {
        const auto content = cad::pictureContent(bytesOf(file));
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(*content, expected);
    }
    EXPECT_EQ(cad::pictureContent(bytesOf(bmpFile(d8, 1078))), 8u);
}

TEST(PictureContent, UnreadableBytesAreNoPicture) {
    const QByteArray png = makePng(16, 16, 8, 0, false, 0, [](int x, int, int) { return x; });
    const QByteArray badFilter = makePng(16, 16, 8, 0, false, 7, [](int x, int, int) { return x; });
    QByteArray huge = png;
    qToBigEndian<quint32>(5000, huge.data() + 16);  // 5000 x 5000 is past the pixel limit
    qToBigEndian<quint32>(5000, huge.data() + 20);
    QByteArray rle = bmpFile(dib8(8, 8, 1), 1078);
    put32(rle, 14 + 16, 1);
    QByteArray shortPixels = bmpFile(dib8(8, 8, 1), 1078);
    shortPixels.chop(1);
    QByteArray zeroWidth = bmpFile(dib8(8, 8, 1), 1078);
    put32(zeroWidth, 18, 0);
    const QByteArray cases[] = {{},
                                QByteArray("BM"),
                                QByteArray(100, 'x'),
                                png.left(png.indexOf("IDAT") + 10),  // cut inside the pixels
                                huge,
                                rle,
                                shortPixels,
                                zeroWidth,
                                badFilter,
                                bmpFile(dib8(8, 8, 1).left(1064), 1078)};
    for (const QByteArray& c : cases)
        EXPECT_FALSE(cad::pictureContent(bytesOf(c)).has_value()) << c.left(8).toHex().constData();
}

TEST(BestDwgPreview, PictureWithMostContentWins) {
    const QByteArray good32 = dib32(30, 20, qRgb(0, 0, 0));
    const QByteArray blank8 = dib8(40, 20, 7, true);
    auto pick = [](const QByteArray& dwg) {
        const auto* d = reinterpret_cast<const std::uint8_t*>(dwg.constData());
        const std::vector<std::uint8_t> file = cad::dwgPreviewPicture(d, std::size_t(dwg.size()));
        if (file.empty()) return QSize();
        QImage img;
        img.loadFromData(file.data(), int(file.size()));
        return img.size();
    };
    // The blank 8-bit preview loses to the 32-bit one, before or after it.
    EXPECT_EQ(pick(makeDwg({{2, good32}, {2, blank8}})), QSize(30, 20));
    EXPECT_EQ(pick(makeDwg({{2, blank8}, {2, good32}})), QSize(30, 20));
    EXPECT_EQ(pick(makeDwg({{2, blank8}, {6, pngBytes(12, 9, Qt::red)}})), QSize(12, 9));
    // More content beats the later picture; equal content keeps the later bitmap.
    QByteArray busy = dib8(8, 8, 1);
    for (int i = 0; i < 10; ++i) busy[1064 + i * 3] = char(2);
    EXPECT_EQ(pick(makeDwg({{2, busy}, {2, dib8(9, 2, 3)}})), QSize(8, 8));
    EXPECT_EQ(pick(makeDwg({{2, dib8(4, 4, 1)}, {2, dib8(9, 2, 3)}})), QSize(9, 2));
    EXPECT_EQ(pick(makeDwg({{6, pngBytes(3, 2, Qt::blue)}, {2, dib8(4, 4, 1)}})), QSize(4, 4));
    // Only blank or unreadable pictures: no preview at all.
    EXPECT_EQ(pick(makeDwg({{2, blank8}, {6, pngBytes(5, 5, Qt::blue, true)}})), QSize());
    EXPECT_EQ(pick(makeDwg({{2, dib8(4, 4, 1).left(1064)}, {6, QByteArray(40, 'x')}})), QSize());
}

// Palette entry 0 white in the file and the lines in another black entry:
// the usual patch (entry 0 black) would leave a black square, so the file's
// own palette is kept. Two of the sample drawings are written this way.
TEST(BestDwgPreview, PatchThatBlanksThePictureIsLeftOut) {
    QByteArray dib = dib8(16, 8, 0, true);
    dib.replace(40, 4, QByteArray("\xff\xff\xff\x00", 4));
    dib.replace(40 + 4 * 245, 4, QByteArray("\x00\x00\x00\x00", 4));
    for (int x = 2; x < 14; ++x) dib[1064 + 3 * 16 + x] = char(245);
    const QByteArray dwg = makeDwg({{2, dib}});
    const std::vector<std::uint8_t> file = cad::dwgPreviewPicture(
        reinterpret_cast<const std::uint8_t*>(dwg.constData()), std::size_t(dwg.size()));
    QImage img;
    ASSERT_TRUE(img.loadFromData(file.data(), int(file.size())));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(5, 4), qRgb(0, 0, 0));  // row 3 from the bottom
    // With lines in a colour of their own the patch stays.
    dib.replace(40 + 4 * 245, 4, QByteArray("\x00\x00\xff\x00", 4));
    const QByteArray patched = makeDwg({{2, dib}});
    const std::vector<std::uint8_t> file2 = cad::dwgPreviewPicture(
        reinterpret_cast<const std::uint8_t*>(patched.constData()), std::size_t(patched.size()));
    ASSERT_TRUE(img.loadFromData(file2.data(), int(file2.size())));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(5, 4), qRgb(255, 0, 0));
}
