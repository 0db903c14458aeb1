/*
 * Measures how much of a BMP or PNG picture differs from its background, by counting each pixel's
 * colour and subtracting the count of the most common colour. pictureContent picks the reader from
 * the first bytes. bmpContent walks the uncompressed rows in place. PngRows inflates PNG data
 * chunk by chunk, undoes each row's filter and counts the row before the next one arrives, so it
 * holds two rows at most. Both feed the same ColourCount, and both refuse sizes over kMaxSide per
 * side or over limits::kMaxPreviewPixels in total before reading any pixel.
 */
#include "cad/io/PictureContent.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "cad/Limits.h"

namespace cad {

namespace {

// Largest width or height accepted; sizeAllowed checks it alongside the total pixel cap.
constexpr std::uint32_t kMaxSide = 16384;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Zero on either side is refused, and the product is taken in 64 bits before it is compared with
// the pixel cap.
bool sizeAllowed(std::uint64_t w, std::uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= limits::kMaxPreviewPixels;
}

// Pixels by colour. Only the largest count matters, so once the cap of
// distinct colours is reached new colours are counted as "other".
class ColourCount {
public:
    // A run of equal pixels is counted through last_ without a hash lookup. Once
    // kMaxCountedColours keys exist, an unseen key still adds to total_ but to no entry, so those
    // pixels end up in content() as non-background. last_ is then cleared, so the next pixel goes
    // through the map.
    void add(std::uint32_t key) {
        ++total_;
        if (key == lastKey_ && last_) {
            ++*last_;
            return;
        }
        auto it = counts_.find(key);
        if (it == counts_.end()) {
            if (counts_.size() >= limits::kMaxCountedColours) {
                last_ = nullptr;
                return;
            }
            it = counts_.emplace(key, 0).first;
        }
        ++it->second;
        lastKey_ = key;
        last_ = &it->second;
    }
    // The background is taken to be the most frequent colour, so a one-colour picture gives 0, and
    // so does an empty count. Example: 100 pixels, 90 white and 10 black, give 100 - 90 = 10.
    std::uint64_t content() const {
        std::uint64_t most = 0;
        for (const auto& [key, n] : counts_) most = std::max(most, n);
        return total_ - most;
    }

private:
    // Keys are packed colours or palette markers; values are their pixel counts.
    std::unordered_map<std::uint32_t, std::uint64_t> counts_;
    std::uint64_t total_ = 0;
    std::uint32_t lastKey_ = 0;
    std::uint64_t* last_ = nullptr;  // node addresses stay valid in an unordered_map
};

// Indices past the palette get keys of their own, apart from every colour.
constexpr std::uint32_t kNoPaletteEntry = 0x1000000;

// The file header holds the pixel offset at byte 10, and the info header starts at 14. A 12-byte
// core header gives 16-bit sizes and 3-byte palette entries. A header of 40 bytes or more gives
// 32-bit sizes, compression and the used-colour count, and its size is checked against the file
// before those fields are read. Any other header size is refused.
std::optional<std::uint64_t> bmpContent(std::span<const std::uint8_t> f) {
    if (f.size() < 14 + 12) return std::nullopt;
    const std::uint32_t pixelOffset = le32(&f[10]);
    const std::uint32_t headerSize = le32(&f[14]);
    std::int64_t w, h;
    std::uint32_t bpp, compression = 0, coloursUsed = 0, paletteEntry = 4;
    if (headerSize == 12) {
        w = le16(&f[18]);
        h = std::int16_t(le16(&f[20]));
        bpp = le16(&f[24]);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= f.size() - 14) {
        w = std::int32_t(le32(&f[18]));
        h = std::int32_t(le32(&f[22]));
        bpp = le16(&f[28]);
        compression = le32(&f[30]);
        coloursUsed = le32(&f[46]);
    } else {
        return std::nullopt;
    }
    if (h < 0) h = -h;  // top-down: row order plays no part in a count
    // A negative width is clamped to zero, so sizeAllowed refuses it.
    if (!sizeAllowed(std::uint64_t(std::max<std::int64_t>(w, 0)), std::uint64_t(h))) return std::nullopt;
    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    if (!paletted && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    // Run-length and embedded JPEG/PNG pixels are not read here.
    if (!(compression == 0 || (compression == 3 && (bpp == 16 || bpp == 32)))) return std::nullopt;

    // Without bit masks, 16-bit pixels keep only their low 15 bits and 32-bit pixels their low 24,
    // so the spare top bit or fourth byte cannot split one colour in two. With compression 3, the
    // three masks at offsets 54, 58 and 62 are OR-ed into one key mask.
    std::uint32_t mask = bpp == 16 ? 0x7fff : 0xffffff;
    if (compression == 3) {
        if (f.size() < 54 + 12) return std::nullopt;
        mask = le32(&f[54]) | le32(&f[58]) | le32(&f[62]);
    }
    std::array<std::uint32_t, 256> palette{};
    std::uint32_t paletteSize = 0;
    if (paletted) {
        const std::uint64_t start = 14 + std::uint64_t(headerSize);
        // Example: at 8 bits with coloursUsed 16, 16 entries are read; with coloursUsed 0 or 256
        // and over, all 256 are read. Entries that would run past the end of the file are left
        // out, so paletteSize may end short.
        const std::uint32_t wanted = coloursUsed && coloursUsed < (1u << bpp) ? coloursUsed : (1u << bpp);
        for (; paletteSize < wanted; ++paletteSize) {
            const std::uint64_t at = start + std::uint64_t(paletteSize) * paletteEntry;
            if (at + 3 > f.size()) break;
            palette[paletteSize] =
                std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16;
        }
    }
    // Rows are padded to four bytes: width 10 at 4 bits per pixel gives (40 + 31) / 32 * 4 = 8
    // bytes.
    const std::uint64_t stride = (std::uint64_t(w) * bpp + 31) / 32 * 4;
    // Dividing instead of multiplying stride by h keeps this check from overflowing; every row
    // must lie wholly inside the file.
    if (pixelOffset > f.size() || (f.size() - pixelOffset) / stride < std::uint64_t(h)) return std::nullopt;

    ColourCount count;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = f.data() + pixelOffset + stride * std::uint64_t(y);
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint32_t key;
            if (paletted) {
                const std::uint64_t bit = std::uint64_t(x) * bpp;
                // Pixels are packed from the high bit. At 4 bits, x = 3 starts at bit 12, so byte
                // 1 is shifted right by 8 - 4 - 4 = 0 and masked with 15, which gives its low
                // nibble.
                const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // kNoPaletteEntry lies above every 24-bit colour, so an index with no entry never
                // merges with a real colour.
                key = index < paletteSize ? palette[index] : (kNoPaletteEntry | index);
            } else if (bpp == 16) {
                key = le16(row + 2 * x) & mask;
            } else if (bpp == 24) {
                const std::uint8_t* p = row + 3 * x;
                key = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
            } else {
                key = le32(row + 4 * x) & mask;
            }
            count.add(key);
        }
    }
    return count.content();
}

// PNG, decoded row by row straight out of the compressed stream: only two
// rows are ever held, whatever the picture's size.
class PngRows {
public:
    // IHDR holds width, height, bit depth and colour type, then the compression, filter and
    // interlace bytes; only 0 is accepted for the first two, and 0 or 1 for interlace. Colour
    // types give the channel count: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA 4. Depths
    // follow the combinations listed below.
    bool header(const std::uint8_t* ihdr) {
        width_ = be32(ihdr);
        height_ = be32(ihdr + 4);
        depth_ = ihdr[8];
        type_ = ihdr[9];
        interlaced_ = ihdr[12] == 1;
        if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1) return false;
        if (!sizeAllowed(width_, height_)) return false;
        switch (type_) {
            case 0: channels_ = 1; break;
            case 2: channels_ = 3; break;
            case 3: channels_ = 1; break;
            case 4: channels_ = 2; break;
            case 6: channels_ = 4; break;
            default: return false;
        }
        const bool depthOk = type_ == 0
                                 ? (depth_ == 1 || depth_ == 2 || depth_ == 4 || depth_ == 8 || depth_ == 16)
                             : type_ == 3 ? (depth_ == 1 || depth_ == 2 || depth_ == 4 || depth_ == 8)
                                          : (depth_ == 8 || depth_ == 16);
        if (!depthOk) return false;
        bitsPerPixel_ = channels_ * depth_;
        // Filters compare each byte with the byte one whole pixel earlier, and never less than one
        // byte back: 4-bit grey steps 1, 8-bit RGBA steps 4, 16-bit RGB steps 6.
        filterStep_ = std::max(1u, bitsPerPixel_ / 8);
        pass_ = interlaced_ ? 0 : 7;  // 7: the whole picture as one pass
        return startPass();
    }
    void setPalette(const std::uint8_t* p, std::uint32_t bytes) {
        paletteSize_ = std::min<std::uint32_t>(bytes / 3, 256);
        for (std::uint32_t i = 0; i < paletteSize_; ++i)
            palette_[i] = std::uint32_t(p[3 * i]) << 16 | std::uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
    }
    bool done() const { return finished_; }

    // Feeds compressed bytes; false on a broken stream or filter.
    bool feed(z_stream& zs, const std::uint8_t* data, std::uint32_t n) {
        // Each round inflates into the unfilled tail of cur_. When the row, its filter byte plus
        // rowBytes_, is full, it is decoded and counted, and cur_ starts over. Z_BUF_ERROR with
        // input left and room in the row means inflate cannot progress, so the picture is refused.
        // At the end of the stream the result is true only if every row has been seen.
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = n;
        while (zs.avail_in > 0 && !finished_) {
            zs.next_out = cur_.data() + filled_;
            zs.avail_out = uInt(cur_.size() - filled_);
            const int rc = inflate(&zs, Z_NO_FLUSH);
            filled_ = cur_.size() - zs.avail_out;
            if (filled_ == cur_.size() && !row()) return false;
            if (rc == Z_STREAM_END) return finished_;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            if (rc == Z_BUF_ERROR && zs.avail_in > 0 && filled_ < cur_.size()) return false;
        }
        return true;
    }
    std::uint64_t content() const { return count_.content(); }

private:
    // Adam7 passes as x start, y start, x step and y step.
    static constexpr std::uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

    // Moves to the next pass that has pixels; the last one finishes.
    bool startPass() {
        for (;;) {
            if (pass_ == 7) {
                passW_ = width_;
                passH_ = height_;
            } else if (pass_ < 7) {
                const auto* a = kAdam7[pass_];
                // Example for width 10: pass 0 (start 0, step 8) has (10 + 7) / 8 = 2 columns, and
                // pass 1 (start 4) has (10 - 4 + 7) / 8 = 1. A width of 3 leaves pass 1 with no
                // columns.
                passW_ = width_ > a[0] ? (width_ - a[0] + a[2] - 1) / a[2] : 0;
                passH_ = height_ > a[1] ? (height_ - a[1] + a[3] - 1) / a[3] : 0;
            } else {
                finished_ = true;
                return true;
            }
            if (passW_ && passH_) break;
            // Empty passes are skipped. After pass 6, or after the single pass 7 of a plain
            // picture, pass_ becomes 8, and the next round sets finished_.
            pass_ = interlaced_ && pass_ < 6 ? pass_ + 1 : 8;
        }
        rowBytes_ = (std::uint64_t(passW_) * bitsPerPixel_ + 7) / 8;
        // The extra leading byte holds the row's filter type. prev_ starts at zero because the
        // first row of each pass has no row above it.
        cur_.assign(rowBytes_ + 1, 0);
        prev_.assign(rowBytes_ + 1, 0);
        filled_ = 0;
        rowsLeft_ = passH_;
        return true;
    }

    bool row() {
        std::uint8_t* r = cur_.data() + 1;
        const std::uint8_t* up = prev_.data() + 1;
        const std::uint64_t n = rowBytes_, s = filterStep_;
        // Filter types 1 to 4 add back the left byte a, the byte above b, the average of the two,
        // or the Paeth choice among a, b and the upper-left byte c. Bytes left of the first pixel
        // count as zero. Paeth example: a 10, b 20, c 15 give p = 15 and distances 5, 5 and 0, so
        // c is added.
        switch (cur_[0]) {
            case 0: break;
            case 1:
                for (std::uint64_t i = s; i < n; ++i) r[i] = std::uint8_t(r[i] + r[i - s]);
                break;
            case 2:
                for (std::uint64_t i = 0; i < n; ++i) r[i] = std::uint8_t(r[i] + up[i]);
                break;
            case 3:
                for (std::uint64_t i = 0; i < n; ++i)
                    r[i] = std::uint8_t(r[i] + ((i >= s ? r[i - s] : 0) + up[i]) / 2);
                break;
            case 4:
                for (std::uint64_t i = 0; i < n; ++i) {
                    const int a = i >= s ? r[i - s] : 0, b = up[i], c = i >= s ? up[i - s] : 0;
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    r[i] = std::uint8_t(r[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
                }
                break;
            default: return false;
        }
        countRow(r);
        // The decoded row becomes prev_ for the next one; swapping avoids a copy.
        std::swap(cur_, prev_);
        filled_ = 0;
        if (--rowsLeft_ == 0) {
            pass_ = interlaced_ && pass_ < 6 ? pass_ + 1 : 8;
            return startPass();
        }
        return true;
    }

    void countRow(const std::uint8_t* r) {
        for (std::uint32_t x = 0; x < passW_; ++x) {
            std::uint32_t key = 0;
            if (depth_ < 8) {
                const std::uint64_t bit = std::uint64_t(x) * depth_;
                // Samples under 8 bits unpack as in BMP. Grey values are counted raw, and palette
                // indices go through palette_.
                const std::uint32_t v = (r[bit / 8] >> (8 - depth_ - bit % 8)) & ((1u << depth_) - 1);
                key = type_ == 3 ? (v < paletteSize_ ? palette_[v] : kNoPaletteEntry | v) : v;
            } else {
                // 16-bit samples count by their high byte, as they would show.
                const std::uint32_t sampleBytes = depth_ / 8;
                const std::uint8_t* p = r + std::uint64_t(x) * channels_ * sampleBytes;
                // Channels are packed 8 bits each into the key, so RGBA fills four bytes; for
                // palette pictures the value is the index.
                for (std::uint32_t c = 0; c < channels_; ++c) key = key << 8 | p[c * sampleBytes];
                if (type_ == 3) key = key < paletteSize_ ? palette_[key] : kNoPaletteEntry | key;
            }
            count_.add(key);
        }
    }

    std::uint32_t width_ = 0, height_ = 0, depth_ = 0, type_ = 0, channels_ = 0;
    std::uint32_t bitsPerPixel_ = 0, filterStep_ = 1;
    bool interlaced_ = false, finished_ = false;
    std::uint32_t pass_ = 0, passW_ = 0, passH_ = 0, rowsLeft_ = 0;
    std::uint64_t rowBytes_ = 0;
    std::size_t filled_ = 0;
    std::vector<std::uint8_t> cur_, prev_;
    std::array<std::uint32_t, 256> palette_{};
    std::uint32_t paletteSize_ = 0;
    ColourCount count_;
};

// Chunks are walked as length, type, data and a four-byte trailer, stepping 12 + length each time;
// a length that runs past the file refuses the picture. The first chunk must be a valid IHDR. PLTE
// sets the palette, other chunks are passed over, and the count is returned as soon as the last
// row is decoded.
std::optional<std::uint64_t> pngContent(std::span<const std::uint8_t> f) {
    std::size_t at = 8;
    PngRows rows;
    bool haveHeader = false;
    // The End guard frees the inflate state on every return that follows.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};
    while (at + 12 <= f.size()) {
        const std::uint32_t length = be32(&f[at]);
        const std::uint8_t* type = &f[at + 4];
        const std::uint8_t* data = &f[at + 8];
        if (length > f.size() - at - 12) return std::nullopt;
        if (!haveHeader) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length < 13 || !rows.header(data)) return std::nullopt;
            haveHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            rows.setPalette(data, length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!rows.feed(zs, data, length)) return std::nullopt;
            if (rows.done()) return rows.content();
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + std::size_t(length);
    }
    return std::nullopt;  // the pixels ended early
}

}  // namespace

// Only the first bytes decide: the eight-byte PNG signature, or "BM". Anything else gives no
// answer.
std::optional<std::uint64_t> pictureContent(std::span<const std::uint8_t> f) {
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (f.size() >= 8 && std::memcmp(f.data(), kPngSignature, 8) == 0) return pngContent(f);
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return bmpContent(f);
    return std::nullopt;
}

}  // namespace cad
