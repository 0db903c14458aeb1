#include "cad/io/EmbeddedPicture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool pngSizeIsSane(const std::vector<std::uint8_t>& png) {
    if (png.size() < 24) return true;
    auto be32 = [&](std::size_t at) {
        return std::int64_t(png[at]) << 24 | std::int64_t(png[at + 1]) << 16 |
               std::int64_t(png[at + 2]) << 8 | std::int64_t(png[at + 3]);
    };
    return be32(16) * be32(20) <= limits::kMaxPreviewPixels;
}

// A device-independent bitmap completed into a BMP file: the pixel offset
// follows from the entry's own header (true-colour entries have no palette).
std::vector<std::uint8_t> bmpFile(Span dib) {
    if (dib.n < 40) return {};
    const std::uint32_t headerSize = le32(dib.p);
    if (headerSize < 40 || headerSize > dib.n) return {};
    const std::int64_t w = std::int32_t(le32(dib.p + 4)), h = std::int32_t(le32(dib.p + 8));
    if (std::abs(w) * std::abs(h) > limits::kMaxPreviewPixels) return {};  // refused before any decoding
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

namespace {

// Reads `n` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::uint8_t* out)>;

std::vector<std::uint8_t> previewPicture(std::uint64_t size, const ReadAt& readAt) {
    std::uint8_t head[kAddressOffset + 4];
    if (size < sizeof head || !readAt(0, sizeof head, head) || std::memcmp(head, "AC10", 4) != 0) return {};
    const std::uint32_t address = le32(head + kAddressOffset);
    std::uint8_t dirHead[kDirectoryHead];
    if (address >= size || size - address < kDirectoryHead || !readAt(address, kDirectoryHead, dirHead))
        return {};
    const int count = std::int8_t(dirHead[20]);
    struct Found {
        std::uint64_t start = 0;
        std::size_t length = 0;
    };
    std::optional<Found> bmp, png;
    bool bmpDone = false, pngDone = false;
    for (int i = 0; i < count && !(bmpDone && pngDone); ++i) {
        std::uint8_t entry[kEntrySize];
        if (!readAt(address + kDirectoryHead + kEntrySize * std::uint64_t(i), kEntrySize, entry)) break;
        const std::uint8_t code = entry[0];
        const std::int32_t start = std::int32_t(le32(entry + 1));
        const std::int32_t length = std::int32_t(le32(entry + 5));
        const bool inside = start >= 0 && length > 0 && length <= limits::kMaxPreviewEntryBytes &&
                            std::uint64_t(start) < size &&
                            std::uint64_t(length) <= size - std::uint64_t(start);
        if (code == kBmpEntry && !bmpDone) {
            if (inside)
                bmp = Found{std::uint64_t(start), std::size_t(length)};
            else
                bmpDone = true;  // a broken entry ends the search for its kind
        } else if (code == kPngEntry && !pngDone) {
            if (inside)
                png = Found{std::uint64_t(start), std::size_t(length)};
            else
                pngDone = true;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (bmp) {
        bytes.resize(bmp->length);
        if (readAt(bmp->start, bmp->length, bytes.data())) {
            std::vector<std::uint8_t> file = bmpFile({bytes.data(), bytes.size()});
            if (!file.empty()) return file;
        }
    }
    if (png) {
        bytes.resize(png->length);
        if (readAt(png->start, png->length, bytes.data()) && pngSizeIsSane(bytes)) return bytes;
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> dwgPreviewPicture(const std::uint8_t* data, std::size_t size) {
    if (!data) return {};
    return previewPicture(size, [&](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    });
}

std::vector<std::uint8_t> dwgPreviewPictureOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::vector<std::uint8_t> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out = previewPicture(std::uint64_t(st.st_size),
                             [&](std::uint64_t offset, std::size_t n, std::uint8_t* dst) {
                                 std::size_t got = 0;
                                 while (got < n) {
                                     const ssize_t r = ::pread(fd, dst + got, n - got, off_t(offset + got));
                                     if (r < 0 && errno == EINTR) continue;
                                     if (r <= 0) return false;
                                     got += std::size_t(r);
                                 }
                                 return true;
                             });
    }
    ::close(fd);
    return out;
}

}  // namespace cad
