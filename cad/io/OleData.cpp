#include "cad/io/OleData.h"

#include <algorithm>
#include <string_view>

namespace cad {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t u16(Bytes b, std::size_t at) {
    return at + 2 <= b.size() ? std::uint32_t(b[at] | b[at + 1] << 8) : 0;
}
std::uint32_t u32(Bytes b, std::size_t at) {
    return at + 4 <= b.size() ? std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                    std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24
                              : 0;
}

bool startsWith(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> sig) {
    if (at + sig.size() > b.size()) return false;
    return std::equal(sig.begin(), sig.end(), b.begin() + std::ptrdiff_t(at));
}

bool isPng(Bytes b, std::size_t at) {
    return startsWith(b, at, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
}
bool isJpeg(Bytes b, std::size_t at) {
    return startsWith(b, at, {0xFF, 0xD8, 0xFF});
}
bool isGif(Bytes b, std::size_t at) {
    return startsWith(b, at, {'G', 'I', 'F', '8'});
}
// "BM", then the info header's size at 14: one of the sizes Windows writes.
bool isBmp(Bytes b, std::size_t at) {
    if (!startsWith(b, at, {'B', 'M'})) return false;
    const std::uint32_t h = u32(b, at + 14);
    return h == 12 || h == 40 || h == 52 || h == 56 || h == 64 || h == 108 || h == 124;
}
bool isPictureFile(Bytes b, std::size_t at) {
    return isPng(b, at) || isJpeg(b, at) || isGif(b, at) || isBmp(b, at);
}

std::vector<std::uint8_t> copyFrom(Bytes b, std::size_t at) {
    return {b.begin() + std::ptrdiff_t(at), b.end()};
}

// A bare device-independent bitmap with the 14-byte file header it lacks;
// empty when its header does not fit the bytes.
std::vector<std::uint8_t> dibToBmp(Bytes dib) {
    const std::uint32_t header = u32(dib, 0);
    std::uint64_t palette = 0;
    if (header == 12) {
        const std::uint32_t bits = u16(dib, 10);
        palette = bits <= 8 ? (std::uint64_t(1) << bits) * 3 : 0;
    } else if (header >= 40 && header <= 124) {
        const std::uint32_t bits = u16(dib, 14), compression = u32(dib, 16), used = u32(dib, 32);
        if (bits == 0 || bits > 32) return {};
        const std::uint64_t colours = used ? used : bits <= 8 ? std::uint64_t(1) << bits : 0;
        if (colours > 4096) return {};
        palette = colours * 4;
        if (header == 40 && compression == 3) palette += 12;  // the three channel masks
        if (header == 40 && compression == 6) palette += 16;
    } else {
        return {};
    }
    const std::uint64_t offset = 14 + std::uint64_t(header) + palette;
    if (offset > dib.size() + 14) return {};
    const std::uint64_t total = dib.size() + 14;
    if (total > 0xFFFFFFFFu) return {};
    std::vector<std::uint8_t> out{'B', 'M'};
    // File size, two reserved words, offset of the pixels.
    for (std::uint64_t v : {total, std::uint64_t(0), offset})
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// The largest bitmap a Windows metafile draws (StretchDIB, DIBStretchBlt,
// DIBBitBlt, SetDIBitsToDevice records).
std::vector<std::uint8_t> bitmapOfMetafile(Bytes wmf) {
    std::size_t at = 0;
    if (u32(wmf, 0) == 0x9AC6CDD7u) at = 22;  // placeable header
    const std::size_t headerWords = u16(wmf, at + 2);
    if (headerWords < 9) return {};
    at += headerWords * 2;
    Bytes best;
    while (at + 6 <= wmf.size()) {
        const std::uint64_t size = std::uint64_t(u32(wmf, at)) * 2;
        const std::uint32_t function = u16(wmf, at + 4);
        if (size < 6 || size > wmf.size() - at || function == 0) break;
        std::size_t dibAt = 0;
        switch (function) {
            case 0x0F43: dibAt = 28; break;  // StretchDIB
            case 0x0B41: dibAt = 26; break;  // DIBStretchBlt
            case 0x0940: dibAt = 22; break;  // DIBBitBlt
            case 0x0D33: dibAt = 24; break;  // SetDIBitsToDevice
            default: break;
        }
        if (dibAt && dibAt + 40 <= size && size - dibAt > best.size())
            best = wmf.subspan(at + dibAt, size - dibAt);
        at += size;
    }
    return best.empty() ? std::vector<std::uint8_t>{} : dibToBmp(best);
}

// A presentation stream: its clipboard format, the target device, five
// words of layout, the data's size, then the data.
std::vector<std::uint8_t> pictureOfPresentation(Bytes s) {
    std::size_t at = 0;
    const std::uint32_t marker = u32(s, 0);
    std::uint32_t format = 0;
    if (marker == 0xFFFFFFFFu || marker == 0xFFFFFFFEu) {
        format = u32(s, 4);
        at = 8;
    } else {
        at = 4 + std::size_t(std::min<std::uint32_t>(marker, 0x10000));  // a registered format's name
    }
    const std::uint32_t device = u32(s, at);
    if (device < 4 || device > s.size()) return {};
    at += device + 4 * 6;
    const std::uint32_t size = u32(s, at);
    at += 4;
    if (at > s.size()) return {};
    const Bytes data = s.subspan(at, std::min<std::size_t>(size, s.size() - at));
    if (isPictureFile(data, 0)) return copyFrom(data, 0);
    switch (format) {
        case 3: return bitmapOfMetafile(data);  // CF_METAFILEPICT
        case 8:                                 // CF_DIB
        case 17: return dibToBmp(data);         // CF_DIBV5
        default: return {};
    }
}

// The streams of an OLE2 compound file, read along their sector chains;
// every chain is cut at the number of sectors the bytes can hold, so a
// looping or forged chain ends.
class CompoundFile {
public:
    struct Stream {
        std::string name;  // ASCII of the UTF-16 name; other characters '?'
        std::vector<std::uint8_t> bytes;
    };

    explicit CompoundFile(Bytes d) : d_(d) {}

    bool open() {
        if (!startsWith(d_, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return false;
        shift_ = u16(d_, 0x1E);
        miniShift_ = u16(d_, 0x20);
        if ((shift_ != 9 && shift_ != 12) || miniShift_ != 6) return false;
        sectors_ = d_.size() >> shift_;
        if (sectors_ < 2) return false;
        --sectors_;  // the header's own
        cutoff_ = u32(d_, 0x38);
        // The FAT's sectors: 109 listed in the header, the rest in a chain of DIFAT sectors.
        const std::uint64_t fatSectors = std::min<std::uint64_t>(u32(d_, 0x2C), sectors_);
        std::vector<std::uint32_t> fatIds;
        for (std::size_t i = 0; i < 109 && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(u32(d_, 0x4C + 4 * i));
        std::uint32_t difat = u32(d_, 0x44);
        const std::size_t perSector = sectorSize() / 4;
        for (std::uint64_t hops = 0; fatIds.size() < fatSectors && difat < sectors_ && hops < sectors_;
             ++hops) {
            const Bytes s = sector(difat);
            for (std::size_t i = 0; i + 1 < perSector && fatIds.size() < fatSectors; ++i)
                fatIds.push_back(u32(s, 4 * i));
            difat = u32(s, 4 * (perSector - 1));
        }
        for (std::uint32_t id : fatIds) {
            const Bytes s = sector(id);
            for (std::size_t i = 0; i < perSector; ++i) fat_.push_back(u32(s, 4 * i));
        }
        directory_ = chain(u32(d_, 0x30), fat_, false, std::uint64_t(sectors_) << shift_);
        if (directory_.size() < 128) return false;
        const std::vector<std::uint8_t> miniFat =
            chain(u32(d_, 0x3C), fat_, false, std::uint64_t(u32(d_, 0x40)) << shift_);
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4) miniFat_.push_back(u32(miniFat, i));
        // The root entry's chain is the mini stream that holds the small streams.
        miniStream_ = chain(u32(directory_, 116), fat_, false, u32(directory_, 120));
        return true;
    }

    std::vector<Stream> streams() const {
        std::vector<Stream> out;
        // Real files hold less in their streams than their own size; a forged
        // directory naming the same chain again and again stops there.
        std::uint64_t total = 0;
        const std::size_t entries = std::min<std::size_t>(directory_.size() / 128, 4096);
        for (std::size_t i = 1; i < entries; ++i) {
            const Bytes e = Bytes(directory_).subspan(i * 128, 128);
            if (e[66] != 2) continue;  // not a stream
            Stream s;
            const std::size_t nameBytes = std::min<std::uint32_t>(u16(e, 64), 64);
            for (std::size_t k = 0; k + 1 < nameBytes; k += 2) {
                const std::uint32_t c = u16(e, k);
                if (c == 0) break;
                s.name.push_back(c < 0x80 ? char(c) : '?');
            }
            const std::uint64_t size = std::min<std::uint64_t>(u32(e, 120), d_.size());
            if (total + size > d_.size()) break;
            total += size;
            const std::uint32_t start = u32(e, 116);
            s.bytes = size < cutoff_ ? chain(start, miniFat_, true, size) : chain(start, fat_, false, size);
            out.push_back(std::move(s));
        }
        return out;
    }

private:
    Bytes d_;
    std::uint32_t shift_ = 9, miniShift_ = 6, cutoff_ = 4096;
    std::uint64_t sectors_ = 0;
    std::vector<std::uint32_t> fat_, miniFat_;
    std::vector<std::uint8_t> directory_, miniStream_;

    std::size_t sectorSize() const { return std::size_t(1) << shift_; }

    Bytes sector(std::uint64_t id) const {
        const std::uint64_t at = (id + 1) << shift_;
        if (id >= sectors_ || at >= d_.size()) return {};
        return d_.subspan(at, std::min<std::uint64_t>(sectorSize(), d_.size() - at));
    }

    std::vector<std::uint8_t> chain(std::uint32_t id, const std::vector<std::uint32_t>& table, bool mini,
                                    std::uint64_t size) const {
        std::vector<std::uint8_t> out;
        const std::size_t unit = mini ? std::size_t(1) << miniShift_ : sectorSize();
        const std::uint64_t limit = mini ? miniStream_.size() / unit : sectors_;
        for (std::uint64_t hops = 0; out.size() < size && id < table.size() && hops <= limit; ++hops) {
            Bytes part;
            if (mini) {
                const std::uint64_t at = std::uint64_t(id) * unit;
                if (at >= miniStream_.size()) break;
                part = Bytes(miniStream_).subspan(at, std::min<std::uint64_t>(unit, miniStream_.size() - at));
            } else {
                part = sector(id);
            }
            if (part.empty()) break;
            out.insert(out.end(), part.begin(), part.end());
            id = table[id];
        }
        if (out.size() > size) out.resize(size);
        return out;
    }
};

// A picture file anywhere in `b`: PNG or JPEG by their signatures.
std::vector<std::uint8_t> embeddedFile(Bytes b) {
    for (std::size_t at = 0; at + 8 <= b.size(); ++at) {
        if (b[at] != 0x89 && b[at] != 0xFF) continue;
        if (isPng(b, at) || isJpeg(b, at)) return copyFrom(b, at);
    }
    return {};
}

std::string userTypeOf(Bytes compObj) {
    const std::uint32_t n = u32(compObj, 28);
    if (n < 2 || n > 256 || 32 + std::size_t(n) > compObj.size()) return {};
    std::string s;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::uint8_t c = compObj[32 + i];
        if (c < 0x20 || c > 0x7E) return {};
        s.push_back(char(c));
    }
    return s;
}

}  // namespace

OlePicture findOlePicture(std::span<const std::uint8_t> data) {
    OlePicture out;
    // The frame's own header comes first (128 bytes in the files met): look
    // for the compound file's signature near the start.
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at + 8 <= std::min<std::size_t>(data.size(), 4096); ++at)
        if (data[at] == 0xD0 && startsWith(data, at, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
            start = at;
            break;
        }
    if (start == std::string_view::npos) {
        out.file = embeddedFile(data);
        return out;
    }
    CompoundFile cf(data.subspan(start));
    if (!cf.open()) {
        out.file = embeddedFile(data);
        return out;
    }
    const std::vector<CompoundFile::Stream> streams = cf.streams();
    for (const auto& s : streams)
        if (s.name ==
            "\x01"
            "CompObj")
            out.userType = userTypeOf(s.bytes);
    // Presentations first: they are what the object's program drew.
    for (const auto& s : streams)
        if (s.name.starts_with("\x02OlePres") &&
            (out.file = pictureOfPresentation(s.bytes), !out.file.empty()))
            return out;
    for (const auto& s : streams) {
        const Bytes b(s.bytes);
        // Native data: a size, then the object's own file (Paintbrush keeps a BMP).
        for (std::size_t at : {std::size_t(0), std::size_t(4)})
            if (isPictureFile(b, at)) {
                out.file = copyFrom(b, at);
                return out;
            }
    }
    for (const auto& s : streams)
        if (out.file = embeddedFile(s.bytes); !out.file.empty()) return out;
    return out;
}

}  // namespace cad
