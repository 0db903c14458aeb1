#include "cad/io/EmbeddedPicture.h"

#include <cstring>
#include <optional>

#include "cad/Limits.h"

namespace cad {

namespace {

constexpr std::size_t kAddressOffset = 13;
constexpr std::size_t kDirectoryHead = 21;  // sentinel 16, size 4, count 1
constexpr std::size_t kEntrySize = 9;
constexpr std::uint8_t kBmpEntry = 2, kPngEntry = 6;
constexpr std::size_t kBmpFileHeader = 14;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

struct Span {
    const std::uint8_t* p;
    std::size_t n;
};

// A device-independent bitmap completed into a BMP file: the pixel offset
// follows from the entry's own header (true-colour entries have no palette).
std::vector<std::uint8_t> bmpFile(Span dib) {
    if (dib.n < 40) return {};
    const std::uint32_t headerSize = le32(dib.p);
    if (headerSize < 40 || headerSize > dib.n) return {};
    const std::uint16_t bpp = le16(dib.p + 14);
    const std::uint32_t compression = le32(dib.p + 16);
    const std::uint32_t used = le32(dib.p + 32);
    std::uint64_t palette = bpp <= 8 ? std::uint64_t(used ? used : (1u << bpp)) * 4 : std::uint64_t(used) * 4;
    if (headerSize == 40 && (compression == 3 || compression == 6)) palette += compression == 3 ? 12 : 16;
    const std::uint64_t offset = kBmpFileHeader + headerSize + palette;
    if (offset > kBmpFileHeader + dib.n) return {};
    std::vector<std::uint8_t> out(kBmpFileHeader + dib.n);
    out[0] = 'B';
    out[1] = 'M';
    putLe32(out.data() + 2, std::uint32_t(out.size()));
    putLe32(out.data() + 10, std::uint32_t(offset));
    std::memcpy(out.data() + kBmpFileHeader, dib.p, dib.n);
    if (bpp == 8 && palette >= 226 * 4 && dib.n >= headerSize + 226 * 4) {
        std::uint8_t* pal = out.data() + kBmpFileHeader + headerSize;
        std::memset(pal, 0, 3);
        std::memset(pal + 225 * 4, 0xff, 3);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> dwgPreviewPicture(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kAddressOffset + 4 || std::memcmp(data, "AC10", 4) != 0) return {};
    const std::uint32_t address = le32(data + kAddressOffset);
    if (address >= size || size - address < kDirectoryHead) return {};
    const int count = std::int8_t(data[address + 20]);
    std::optional<Span> bmp, png;
    bool bmpDone = false, pngDone = false;
    for (int i = 0; i < count && !(bmpDone && pngDone); ++i) {
        const std::size_t at = address + kDirectoryHead + kEntrySize * std::size_t(i);
        if (at + kEntrySize > size) break;
        const std::uint8_t code = data[at];
        const std::int32_t start = std::int32_t(le32(data + at + 1));
        const std::int32_t length = std::int32_t(le32(data + at + 5));
        const bool inside = start >= 0 && length > 0 && length <= limits::kMaxPreviewEntryBytes &&
                            std::size_t(start) < size && std::size_t(length) <= size - std::size_t(start);
        if (code == kBmpEntry && !bmpDone) {
            if (inside)
                bmp = Span{data + start, std::size_t(length)};
            else
                bmpDone = true;  // a broken entry ends the search for its kind
        } else if (code == kPngEntry && !pngDone) {
            if (inside)
                png = Span{data + start, std::size_t(length)};
            else
                pngDone = true;
        }
    }
    if (bmp) {
        std::vector<std::uint8_t> file = bmpFile(*bmp);
        if (!file.empty()) return file;
    }
    if (png) return std::vector<std::uint8_t>(png->p, png->p + png->n);
    return {};
}

}  // namespace cad
