/*
 * Picks the best preview image stored in a DWG file and returns it as a complete BMP or PNG file.
 * bestDwgPreview walks the image directory through a ReadAt callback, turns each bitmap entry into
 * a BMP with bmpFile, scores each candidate by pictureContent and keeps the highest ranked.
 * dwgPreviewPicture and dwgPreviewPictureOfFile supply that callback, over memory or over a
 * regular file read with pread.
 */
#include "cad/io/EmbeddedPicture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cad/Limits.h"
#include "cad/io/PictureContent.h"

namespace cad {

namespace {

constexpr std::uint64_t kAddressOffset = 13;
// The entry count is the last of these bytes, at index 20.
constexpr std::size_t kDirectoryHead = 21;  // sentinel 16, size 4, count 1
// Each entry is a one-byte code, then its start and its length as 32-bit little-endian values.
constexpr std::size_t kEntrySize = 9;
constexpr std::uint8_t kBmpEntry = 2, kPngEntry = 6;
constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kHeaderAndPalette = 40 + 256 * 4;  // 1064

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

std::vector<std::uint8_t> withFileHeader(std::span<const std::uint8_t> dib, std::uint32_t pixelOffset) {
    std::vector<std::uint8_t> out(kBmpFileHeader + dib.size());
    out[0] = 'B';
    out[1] = 'M';
    putLe32(out.data() + 2, std::uint32_t(out.size()));
    putLe32(out.data() + 10, pixelOffset);
    std::memcpy(out.data() + kBmpFileHeader, dib.data(), dib.size());
    return out;
}

bool hasPalette(std::span<const std::uint8_t> dib) {
    // Reads the bit count at offset 14 of the info header; callers pass at least kHeaderAndPalette
    // bytes, so the read stays in range.
    return le16(dib.data() + 14) <= 8;
}

// A bitmap entry completed into a BMP file (see the header for the layout).
std::vector<std::uint8_t> bmpFile(std::span<const std::uint8_t> dib, bool patchPalette = true) {
    if (dib.size() < kHeaderAndPalette) return {};
    if (hasPalette(dib)) {
        std::vector<std::uint8_t> out = withFileHeader(dib, kBmpFileHeader + kHeaderAndPalette);
        if (patchPalette) {
            // The palette is taken to start right after a 40-byte header; only the three colour
            // bytes of entries 0 and 225 are set, and the fourth byte of each is left as it was.
            std::uint8_t* palette = out.data() + kBmpFileHeader + 40;
            std::memset(palette, 0, 3);
            std::memset(palette + 225 * 4, 0xff, 3);
        }
        return out;
    }
    // No palette: the pixels follow the header and any colour masks.
    const std::uint32_t headerSize = le32(dib.data());
    if (headerSize < 40 || headerSize > dib.size()) return {};
    const std::uint32_t compression = le32(dib.data() + 16);
    // Colour-table entries in use, 4 bytes each; a 40-byte header with compression 3 or 6 adds 12
    // or 16 bytes of masks. Example: a 32-bit image with a 40-byte header, no colours used and
    // compression 3 gives 14 + 40 + 12 = 66.
    std::uint64_t extra = std::uint64_t(le32(dib.data() + 32)) * 4;
    if (headerSize == 40 && (compression == 3 || compression == 6)) extra += compression == 3 ? 12 : 16;
    const std::uint64_t offset = kBmpFileHeader + headerSize + extra;
    // An offset past the end of the bytes means the header does not fit them, so no file is made.
    if (offset > kBmpFileHeader + dib.size()) return {};
    return withFileHeader(dib, std::uint32_t(offset));
}

struct Candidate {
    std::vector<std::uint8_t> file;
    std::uint64_t content = 0;
    bool bitmap = false;
    int order = 0;
    // Compared as a tuple: more content wins, then a bitmap over a PNG, then the later entry.
    auto rank() const { return std::tie(content, bitmap, order); }
};

}  // namespace

std::vector<std::uint8_t> bestDwgPreview(std::uint64_t size, const ReadAt& readAt) {
    std::uint8_t head[kDirectoryHead];
    if (size < 6 || !readAt(kAddressOffset, 4, head)) return {};
    const std::int32_t address = std::int32_t(le32(head));
    // A negative or out-of-file directory address means no preview.
    if (address < 0 || std::uint64_t(address) >= size) return {};
    if (!readAt(std::uint64_t(address), kDirectoryHead, head)) return {};
    // Read as signed, so a count byte of 0x80 or more is negative and the loop below never runs.
    const int count = std::int8_t(head[kDirectoryHead - 1]);  // 0x80 and above: none

    std::optional<Candidate> best;
    bool bmpDone = false, pngDone = false;
    int looked = 0;
    std::vector<std::uint8_t> data;
    for (int i = 0; i < count && !(bmpDone && pngDone) && looked < limits::kMaxPreviewCandidates; ++i) {
        std::uint8_t e[kEntrySize];
        if (!readAt(std::uint64_t(address) + kDirectoryHead + kEntrySize * std::uint64_t(i), kEntrySize, e))
            break;
        const std::uint8_t code = e[0];
        const std::int32_t start = std::int32_t(le32(e + 1));
        const std::int32_t length = std::int32_t(le32(e + 5));
        const bool bitmap = code == kBmpEntry;
        // Skips entries with other codes and entries of a kind whose search has ended.
        if ((bitmap && bmpDone) || (code == kPngEntry && pngDone) || (!bitmap && code != kPngEntry)) continue;
        const std::size_t least = bitmap ? kHeaderAndPalette : 1;
        // Bounds are checked as length <= size - start, so start + length cannot overflow.
        const bool readable = start >= 0 && length >= 0 && std::size_t(length) >= least &&
                              length <= limits::kMaxPreviewEntryBytes && std::uint64_t(start) < size &&
                              std::uint64_t(length) <= size - std::uint64_t(start);
        if (readable) {
            data.resize(std::size_t(length));
            if (!readAt(std::uint64_t(start), data.size(), data.data())) data.clear();
        }
        if (!readable || data.empty()) {
            (bitmap ? bmpDone : pngDone) = true;  // a broken entry ends the search for its kind
            continue;
        }
        ++looked;
        Candidate c;
        c.file = bitmap ? bmpFile(data) : data;
        c.bitmap = bitmap;
        c.order = i;
        std::optional<std::uint64_t> content = pictureContent(c.file);
        if (bitmap && content == 0u && hasPalette(data)) {
            // Some writers put the background in palette entry 0 and the lines
            // in another black entry; the patch then leaves a black square.
            // Their own palette shows the drawing.
            c.file = bmpFile(data, false);
            content = pictureContent(c.file);
        }
        // A candidate that is blank, or that pictureContent cannot measure, is dropped without
        // ending its kind's search.
        if (!content || *content == 0) continue;
        c.content = *content;
        if (!best || c.rank() > best->rank()) best = std::move(c);
    }
    return best ? std::move(best->file) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> dwgPreviewPicture(const std::uint8_t* data, std::size_t size) {
    if (!data) return {};
    return bestDwgPreview(size, [&](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
        // Checked by subtraction so that offset + n cannot wrap.
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    });
}

std::vector<std::uint8_t> dwgPreviewPictureOfFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then turns
    // away anything but a non-empty regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::vector<std::uint8_t> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out = bestDwgPreview(std::uint64_t(st.st_size),
                             [&](std::uint64_t offset, std::size_t n, std::uint8_t* dst) {
                                 std::size_t got = 0;
                                 while (got < n) {
                                     // pread does not move the descriptor's offset; short reads
                                     // continue, EINTR retries, and an error or end of file fails
                                     // the read.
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
