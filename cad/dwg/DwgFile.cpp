/*
 * Locates the header variables, class definitions, object map and object records of a DWG file and
 * stores them in a DwgFile. For R13-R2000 files, readR13Structure reads a table of absolute
 * offsets, slices out the header and class sections framed by sentinels, and parses the object
 * map. If that map yields nothing, it rebuilds the map by scanning for records whose CRC checks.
 * For 2004+ files, readR2004Structure unmasks the file header, reads the page map and section map
 * system pages, then decompresses the data pages of named sections into plain buffers. Both paths
 * end in parseObjectMap; damage that can be survived becomes a warning in f.diag, and unusable
 * structure throws DwgError.
 */
#include "cad/dwg/DwgFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "cad/dwg/DwgText.h"

namespace cad::dwg {

namespace {
// Compared with the first 16 bytes of the header section; a mismatch only warns.
constexpr std::uint8_t kHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                              0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr std::uint8_t kClassSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                             0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// Reads four bytes little-endian with no bounds check, so callers range-check first; bytes 01 02
// 03 04 give 0x04030201.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A section framed by a 16-byte sentinel and a 4-byte size; returns its body.
std::vector<std::uint8_t> framedSection(const std::uint8_t* data, std::size_t size, std::uint64_t at,
                                        std::uint64_t length, const std::uint8_t (&sentinel)[16],
                                        const char* what, DwgFile& f) {
    // The sentinel plus the 4-byte size make 20 framing bytes that are range-checked before
    // anything is read; the DwgError from a bad seeker is turned into a warning by
    // readR13Structure.
    requireRange(at, 20, size, what);
    // A wrong sentinel only warns; the size field alone decides whether the body is taken.
    if (std::memcmp(data + at, sentinel, 16) != 0)
        f.diag.warn(WarningCode::Checksum, std::string("段标记不符：") + what);
    const std::uint32_t bodySize = le32(data + at + 16);
    // The body may not run past the locator's length or the file.
    const std::uint64_t limit = std::min<std::uint64_t>(size - at - 20, length > 20 ? length - 20 : 0);
    if (bodySize > limit) throw DwgError(std::string(what) + " size is impossible");
    return std::vector<std::uint8_t>(data + at + 20, data + at + 20 + bodySize);
}
}  // namespace

// Linear search over the eight accepted codes; out is left unchanged when the code is not listed.
bool versionFromCode(const std::string& code, Ver& out) {
    static const std::pair<const char*, Ver> kCodes[] = {
        {"AC1012", Ver::R13},   {"AC1014", Ver::R14},   {"AC1015", Ver::R2000}, {"AC1018", Ver::R2004},
        {"AC1021", Ver::R2007}, {"AC1024", Ver::R2010}, {"AC1027", Ver::R2013}, {"AC1032", Ver::R2018}};
    for (const auto& [c, v] : kCodes)
        if (code == c) {
            out = v;
            return true;
        }
    return false;
}

// Type numbers below 500 are never classes.
const DwgClass* DwgFile::classFor(unsigned type) const {
    if (type < 500) return nullptr;
    // Fast path: after parseClasses sorts, type 502 is at index 2 when numbers run 500, 501, 502
    // without gaps; otherwise the linear scan below finds it.
    const std::size_t i = type - 500;
    if (i < classes.size() && classes[i].number == static_cast<int>(type)) return &classes[i];
    for (const auto& c : classes)
        if (c.number == static_cast<int>(type)) return &c;
    return nullptr;
}

void readR13Structure(const std::uint8_t* data, std::size_t size, DwgFile& f) {
    // 0x19 bytes cover the fixed header up to and including the 4-byte locator count at 0x15.
    if (size < 0x19) throw DwgError("file header truncated");
    // Code page is a little-endian 16-bit value at 0x13; maintenance is the byte at 0x0B.
    f.codePage = data[0x13] | (data[0x14] << 8);
    f.maintenance = data[0x0B];
    const std::uint32_t count = le32(data + 0x15);
    // Bounding the count keeps the locator table within 144 bytes. Only records numbered 0 to 2
    // (header, classes, object map) are kept, and one that is absent leaves its seeker and length
    // at 0.
    if (count < 3 || count > 16) throw DwgError("section locator count is impossible");
    requireRange(0x19, checkedMul(count, 9), size, "section locators");
    std::uint64_t seeker[3] = {0, 0, 0}, length[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each locator is 9 bytes: a record number byte, a 32-bit seeker, then a 32-bit length.
        const std::uint8_t* p = data + 0x19 + i * 9;
        const unsigned rec = p[0];
        if (rec < 3) {
            seeker[rec] = le32(p + 1);
            length[rec] = le32(p + 5);
        }
    }
    // The CRC over the file header is informative only: a mismatch is noted.
    {
        const std::size_t crcAt = 0x19 + count * 9;
        if (crcAt + 2 <= size) {
            // For counts 3 to 6 the computed CRC is XORed with the kXor entry for that count
            // before comparison; with 7 or more it is compared as is.
            static const std::uint16_t kXor[] = {0, 0, 0, 0xA598, 0x8101, 0x3CC4, 0x8461};
            std::uint16_t crc = crc16(0, data, crcAt);
            if (count < 7) crc ^= kXor[count];
            const std::uint16_t stored = static_cast<std::uint16_t>(data[crcAt] | (data[crcAt + 1] << 8));
            if (crc != stored) f.diag.warn(WarningCode::Checksum, "文件头校验和不符");
        }
    }

    // objects views the caller's buffer, so data must outlive f, and map offsets are file offsets.
    f.objects = data;
    f.objectsSize = size;

    try {
        f.headerData = framedSection(data, size, seeker[0], length[0], kHeaderSentinel, "header", f);
    } catch (const DwgError&) {
        f.diag.warn(WarningCode::DamagedObject, "无法读取图形变量，使用默认值");
    }
    // Losing the classes only warns; classData stays empty, so parseClasses returns at once.
    try {
        f.classData = framedSection(data, size, seeker[1], length[1], kClassSentinel, "classes", f);
    } catch (const DwgError&) {
        f.diag.warn(WarningCode::DamagedObject, "无法读取类定义，自定义对象未读取");
    }
    // A file cut short loses its object map first (it follows the objects):
    // find the objects by walking the records themselves.
    try {
        // Any error while parsing drops the partly filled map, so recovery starts from an empty
        // one.
        requireRange(seeker[2], length[2], size, "object map");
        parseObjectMap(data + seeker[2], static_cast<std::size_t>(length[2]), f);
    } catch (const DwgError&) {
        f.objectMap.clear();
    }
    if (f.objectMap.empty()) {
        const std::uint64_t classesEnd = seeker[1] + length[1];
        // Scanning starts at the end of the class section, or just after the locator table if that
        // is later, e.g. when the class locator is absent and both its values are 0.
        recoverObjectMap(data, size, std::max<std::uint64_t>(classesEnd, 0x19 + count * 9), f);
        if (f.objectMap.empty()) throw DwgError("object map missing and no object found");
        f.diag.truncated("对象表丢失");
        f.diag.warn(WarningCode::Other,
                    "对象表缺失，已按文件顺序找回 " + std::to_string(f.objectMap.size()) + " 个对象");
    }
}

void recoverObjectMap(const std::uint8_t* data, std::size_t size, std::uint64_t from, DwgFile& f) {
    // A record is its size (MS), that many bytes, and a CRC over both; the
    // CRC makes a chance match at a wrong offset about one in 65536, and a
    // handle seen twice is taken once. The work is bounded: each candidate
    // costs its size in CRC steps, so big candidates are refused here.
    constexpr std::uint32_t kLargestRecovered = 1u << 20;
    // Allows 64 bytes of CRC work per file byte; a 1 MiB file allows 64 MiB of CRC input.
    std::uint64_t budget = std::uint64_t(size) * 64;
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t pos = from;
    while (pos + 4 < size && budget > 0) {
        try {
            BitReader pre(data + pos, size - pos, f.ver);
            const std::uint32_t objSize = pre.MS();
            const std::uint64_t start = pos + pre.bitPos() / 8;
            // A candidate needs a size of 4 bytes to 1 MiB and a body plus 2-byte CRC that fit in
            // the file.
            if (objSize >= 4 && objSize <= kLargestRecovered && start + objSize + 2 <= size) {
                const std::size_t crcLen = static_cast<std::size_t>(start - pos + objSize);
                budget -= std::min<std::uint64_t>(budget, crcLen);
                const std::uint16_t stored =
                    static_cast<std::uint16_t>(data[pos + crcLen] | (data[pos + crcLen + 1] << 8));
                // The CRC, seeded 0xC0C1, covers the size field and the body and is stored
                // little-endian right after the body.
                if (crc16(0xC0C1, data + pos, crcLen) == stored) {
                    BitReader obj(data + start, objSize, f.ver);
                    const unsigned type = obj.OT();
                    // R2000+ records have an RL after the type; it is skipped so H() reads the
                    // handle.
                    if (f.ver >= Ver::R2000) (void)obj.RL();
                    const std::uint64_t handle = obj.H().value;
                    // A record with type 0, handle 0 or an already seen handle is not mapped, but
                    // pos still jumps past it because its CRC matched.
                    if (type != 0 && handle != 0 && seen.insert(handle).second) {
                        // At kMaxObjects the scan stops and keeps the map gathered so far.
                        if (f.objectMap.size() >= limits::kMaxObjects) break;
                        f.objectMap.push_back(ObjectLoc{handle, pos});
                    }
                    pos = start + objSize + 2;
                    continue;
                }
            }
        } catch (const DwgError&) {}
        // A read error or CRC mismatch at this offset means no record starts here; the scan slides
        // one byte.
        ++pos;
    }
    // budget reaches 0 only when CRC work used it up, so the scan may have missed objects.
    if (budget == 0) f.diag.warn(WarningCode::LimitHit, "找回对象时达到工作量上限");
}

void parseClasses(DwgFile& f, const CodePage* cp) {
    if (f.classData.empty()) return;
    BitReader r(f.classData.data(), f.classData.size(), f.ver);
    r.setCodePage(cp);
    BitReader strStream;
    // 2007+: the size in bits of data and strings comes first.
    const std::uint64_t endBit2007 = f.ver >= Ver::R2007 ? r.RL() : 0;
    // The 2004+ prefix holds a BS, two RCs and a B, all skipped.
    if (f.ver >= Ver::R2004) {
        (void)r.BS();  // highest class number
        (void)r.RC();
        (void)r.RC();
        (void)r.B();
    }
    if (f.ver >= Ver::R2007) attachStringStream(r, strStream, endBit2007);
    // Ends when 8 or fewer bits remain or kMaxClasses classes are held.
    while (r.bitsLeft() > 8 && f.classes.size() < limits::kMaxClasses) {
        DwgClass c;
        try {
            c.number = r.BS();
            (void)r.BS();  // proxy flags
            (void)r.TV();  // application
            c.cppName = r.TV();
            c.dxfName = r.TV();
            (void)r.B();  // was a zombie
            const int itemClass = r.BS();
            // Only an item class of 0x1F2 sets isEntity; any other value leaves the class a
            // non-entity.
            c.isEntity = itemClass == 0x1F2;
            if (f.ver >= Ver::R2004) {
                (void)r.BL();
                (void)r.BS();
                (void)r.BS();
                (void)r.BL();
                (void)r.BL();
            }
        } catch (const DwgError&) {
            break;  // end of the data or garbage padding
        }
        // A number below 500 or an empty DXF name is taken as the end of valid data; classes
        // already read are kept.
        if (c.number < 500 || c.dxfName.empty()) break;
        f.classes.push_back(std::move(c));
    }
    // Keep them findable by number - 500.
    std::sort(f.classes.begin(), f.classes.end(),
              [](const DwgClass& a, const DwgClass& b) { return a.number < b.number; });
}

void parseObjectMap(const std::uint8_t* data, std::size_t size, DwgFile& f) {
    std::size_t pos = 0;
    std::uint64_t lastHandle = 0;
    std::int64_t lastLoc = 0;
    while (pos + 2 <= size) {
        // Each section starts with a big-endian size that counts its own 2 bytes: bytes 00 0A give
        // 10, the reader gets the 8 bytes after them, and the next section starts 12 bytes on,
        // past the CRC.
        const std::size_t secSize = (static_cast<std::size_t>(data[pos]) << 8) | data[pos + 1];
        // A size of 2 or less is an empty section and ends the map.
        if (secSize <= 2) break;
        if (secSize > size - pos) throw DwgError("object map section runs past its end");
        // Handles and locations restart from zero in every section.
        lastHandle = 0;
        lastLoc = 0;
        BitReader r(data + pos + 2, secSize - 2, f.ver);
        // Each entry is an unsigned handle delta (MCU) and a signed offset delta (MC); deltas
        // (5,100),(1,40) give handle 5 at 100 and handle 6 at 140.
        while (r.bitsLeft() >= 16) {
            const std::uint64_t dh = r.MCU();
            const std::int64_t dl = r.MC();
            lastHandle += dh;
            lastLoc += dl;
            // A running location below zero throws; the R13 path then drops the whole map and
            // recovers.
            if (lastLoc < 0) throw DwgError("object map points before the data");
            if (f.objectMap.size() >= limits::kMaxObjects) throw DwgError("too many objects");
            f.objectMap.push_back(ObjectLoc{lastHandle, static_cast<std::uint64_t>(lastLoc)});
        }
        pos += secSize + 2;  // section plus its CRC
    }
}

}  // namespace cad::dwg

// ---- 2004+ container -------------------------------------------------------

namespace cad::dwg {

namespace {

std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// The page checksum of 2004+ files (two running sums modulo 0xFFF1).
std::uint32_t pageChecksum(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
    // The seed's low half starts sum1 and its high half starts sum2; with seed 0, bytes 1 and 2
    // give sum1 3 and sum2 4, returned as 0x00040003.
    std::uint32_t sum1 = seed & 0xffff;
    std::uint32_t sum2 = seed >> 16;
    while (size != 0) {
        // Reducing both sums every 0x15b0 bytes keeps the 32-bit sums from overflowing between
        // reductions.
        const std::size_t chunk = std::min<std::size_t>(0x15b0, size);
        size -= chunk;
        for (std::size_t i = 0; i < chunk; ++i) {
            sum1 += *data++;
            sum2 += sum1;
        }
        sum1 %= 0xFFF1;
        sum2 %= 0xFFF1;
    }
    return (sum2 << 16) | (sum1 & 0xffff);
}

// File address and size of one page, from the page map.
struct PageLoc {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
};

// One page of a section: its page number, data size and the offset of its data within the
// reassembled section.
struct SectionPage {
    std::uint32_t number = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t startOffset = 0;
};

struct SectionInfo {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t maxPageSize = 0;
    // 2 means the pages go through Decompressor; any other value copies them raw.
    std::uint32_t compressed = 2;
    std::uint32_t encrypted = 0;
    std::vector<SectionPage> pages;
};

// Expands literal runs and back-references from src into dst, never past cap; i_ is the read
// position and o_ the write position.
class Decompressor {
public:
    Decompressor(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap)
        : src_(src), n_(n), dst_(dst), cap_(cap) {}

    // Returns the number of bytes written. Every read and write is checked;
    // each step consumes input, so a forged stream ends at its last byte.
    std::size_t run() {
        // The stream opens with a literal run coded like later ones; a first byte with its high
        // nibble set means no leading literals.
        copyLiterals(literalLength());
        while (i_ < n_) {
            const unsigned op1 = byte();
            // 0x11 ends the stream, as does running out of input.
            if (op1 == 0x11) break;
            std::size_t count = 0, offset = 0, lit = 0;
            if (op1 < 0x10) {
                throw DwgError("invalid compression opcode");
            } else if (op1 == 0x10 || op1 == 0x20 || (op1 >= 0x12 && op1 <= 0x1F) ||
                       (op1 >= 0x21 && op1 <= 0x3F)) {
                // Examples: 0x15 copies (5)+2 = 7 bytes; 0x25 copies 0x25 - 0x1E = 7; 0x10
                // followed by 0x05 copies 5 + 9 = 14.
                if (op1 == 0x10)
                    count = longLength() + 9;
                else if (op1 == 0x20)
                    count = longLength() + 0x21;
                else if (op1 < 0x20)
                    count = (op1 & 0x0F) + 2;
                else
                    count = op1 - 0x1E;
                const unsigned b1 = byte();
                const unsigned b2 = byte();
                // b1 gives its upper six bits and b2 the bits above them, while b1's low two bits
                // are the literal count. b1 0x0D and b2 0x01 give offset 3 + 64 = 67 and one
                // literal.
                offset = (b1 >> 2) | (static_cast<std::size_t>(b2) << 6);
                lit = b1 & 3;
                // Opcodes 0x10-0x1F add 0x3FFF, so they reach farther back than 0x20-0x3F.
                if (op1 < 0x20) offset += 0x3FFF;
                if (lit == 0) lit = literalLength();
            } else {
                // Opcodes 0x40 and up: 0x45 copies 4 - 1 = 3 bytes, with offset (op2 << 2) | 1 and
                // one literal.
                count = ((op1 & 0xF0) >> 4) - 1;
                const unsigned op2 = byte();
                offset = (static_cast<std::size_t>(op2) << 2) | ((op1 & 0x0C) >> 2);
                lit = op1 & 3;
                if (lit == 0) lit = literalLength();
            }
            // offset 0 means the previous byte. Because copyBack copies byte by byte, a reference
            // may overlap the bytes it writes, so back 1 with count 4 repeats the last byte four
            // times.
            copyBack(count, offset + 1);
            copyLiterals(lit);
        }
        return o_;
    }

private:
    unsigned byte() {
        if (i_ >= n_) throw DwgError("compressed data ends early");
        return src_[i_++];
    }
    std::size_t literalLength() {
        // A zero-length run is allowed at the end of input; a byte with high bits set belongs to
        // the next opcode. Example: 0x05 gives 8 literals; 00 00 07 gives 0x0F + 0xFF + 7 + 3 =
        // 280.
        if (i_ >= n_) return 0;
        const unsigned b = src_[i_];
        if (b & 0xF0) return 0;  // the byte is the next opcode
        ++i_;
        if (b != 0) return b + 3;
        std::size_t total = 0x0F;
        for (;;) {
            const unsigned x = byte();
            if (x != 0) return total + x + 3;
            total += 0xFF;
        }
    }
    std::size_t longLength() {
        // Example: 0x05 gives 5; 00 05 gives 0xFF + 5 = 260.
        const unsigned b = byte();
        if (b != 0) return b;
        std::size_t total = 0xFF;
        for (;;) {
            const unsigned x = byte();
            if (x != 0) return total + x;
            total += 0xFF;
        }
    }
    void copyLiterals(std::size_t n) {
        // Written as n > n_ - i_ so the check cannot overflow; i_ never passes n_.
        if (n > n_ - i_ || n > cap_ - o_) throw DwgError("literal run past the end");
        std::memcpy(dst_ + o_, src_ + i_, n);
        i_ += n;
        o_ += n;
    }
    void copyBack(std::size_t n, std::size_t back) {
        // back > o_ rejects references before the start of the output.
        if (back > o_ || n > cap_ - o_) throw DwgError("back reference outside the data");
        for (std::size_t k = 0; k < n; ++k, ++o_) dst_[o_] = dst_[o_ - back];
    }

    const std::uint8_t* src_;
    std::size_t n_;
    std::size_t i_ = 0;
    std::uint8_t* dst_;
    std::size_t cap_;
    std::size_t o_ = 0;
};

// A system page (section page map or section map): 0x14-byte header, then
// compressed data.
std::vector<std::uint8_t> readSystemPage(const std::uint8_t* data, std::size_t size, std::uint64_t at,
                                         std::uint32_t type, DwgFile& f) {
    // The 0x14-byte header holds the page type, decompressed size, compressed size, compression
    // type, and a checksum at 0x10.
    requireRange(at, 0x14, size, "system page");
    const std::uint8_t* h = data + at;
    if (le32(h) != type) throw DwgError("system page type");
    const std::uint32_t dsize = le32(h + 4);
    const std::uint32_t csize = le32(h + 8);
    const std::uint32_t ctype = le32(h + 12);
    // No real map expands its page more than a few times; a forged size
    // must not make a small file allocate gigabytes.
    if (dsize > limits::kMaxSectionBytes || dsize > checkedMul(csize, limits::kMaxExpansion) + 0x10000)
        throw DwgError("system page size");
    requireRange(at + 0x14, csize, size, "system page data");
    {
        // The header, with its checksum field zeroed, seeds the sum over the compressed bytes; a
        // mismatch only warns.
        std::uint8_t hdr[0x14];
        std::memcpy(hdr, h, 0x14);
        std::memset(hdr + 0x10, 0, 4);
        const std::uint32_t seed = pageChecksum(0, hdr, 0x14);
        if (pageChecksum(seed, h + 0x14, csize) != le32(h + 0x10))
            f.diag.warn(WarningCode::Checksum, "数据页校验和不符");
    }
    std::vector<std::uint8_t> out(dsize);
    // Type 2 is decompressed and the output shrinks to the bytes produced; other types are copied
    // raw and may not exceed dsize.
    if (ctype == 2) {
        Decompressor d(h + 0x14, csize, out.data(), out.size());
        out.resize(d.run());
    } else {
        if (csize > dsize) throw DwgError("system page size");
        std::memcpy(out.data(), h + 0x14, csize);
        out.resize(csize);
    }
    return out;
}

std::vector<std::uint8_t> readDataSection(const std::uint8_t* data, std::size_t size, const SectionInfo& s,
                                          const std::map<std::uint32_t, PageLoc>& pages, DwgFile& f) {
    // Caps the allocation both absolutely and relative to the file size, so a forged section size
    // is refused before memory is taken.
    if (s.size > limits::kMaxSectionBytes || s.size > checkedMul(size, limits::kMaxExpansion) + (1u << 20))
        throw DwgError("section too large");
    // Zero-filled, so pages that are missing or fail leave zeros in their place.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.size), 0);
    std::vector<std::uint8_t> scratch;
    for (const SectionPage& p : s.pages) {
        const auto it = pages.find(p.number);
        if (it == pages.end()) {
            f.diag.warn(WarningCode::Truncated, "缺少数据页");
            continue;
        }
        const std::uint64_t at = it->second.address;
        try {
            requireRange(at, 32, size, "data page");
            std::uint8_t hdr[32];
            std::memcpy(hdr, data + at, 32);
            // Each of the eight header words is XORed with a mask that mixes a constant with the
            // page's file address, so the same bytes decode differently at another address.
            const std::uint32_t mask = 0x4164536bu ^ static_cast<std::uint32_t>(at);
            for (int k = 0; k < 8; ++k) {
                const std::uint32_t v = le32(hdr + 4 * k) ^ mask;
                hdr[4 * k] = static_cast<std::uint8_t>(v);
                hdr[4 * k + 1] = static_cast<std::uint8_t>(v >> 8);
                hdr[4 * k + 2] = static_cast<std::uint8_t>(v >> 16);
                hdr[4 * k + 3] = static_cast<std::uint8_t>(v >> 24);
            }
            // After unmasking, the first word must equal the data page type, or the page counts as
            // bad.
            if (le32(hdr) != 0x4163043bu) throw DwgError("data page type");
            // The third and fourth unmasked words are the compressed size and the page size.
            const std::uint32_t csize = le32(hdr + 8);
            const std::uint32_t psize = le32(hdr + 12);
            const std::uint64_t start = p.startOffset;
            requireRange(at + 32, csize, size, "data page");
            // The data checksum of these pages is not the documented sum of
            // the compressed bytes in the files met so far, so it is not
            // checked; the objects carry their own CRC.
            if (start >= out.size()) throw DwgError("data page outside its section");
            // Pages decompress to their full page size; the tail of the last
            // page lies beyond the section and is dropped.
            const std::size_t pageCap =
                std::min<std::size_t>(std::max<std::size_t>({s.maxPageSize, psize, 0x7400}), 1u << 20);
            // scratch is reused across pages and only grows.
            if (scratch.size() < pageCap) scratch.resize(pageCap);
            std::size_t got;
            if (s.compressed == 2) {
                Decompressor d(data + at + 32, csize, scratch.data(), pageCap);
                got = d.run();
            } else {
                got = std::min<std::size_t>(csize, pageCap);
                std::memcpy(scratch.data(), data + at + 32, got);
            }
            // Clipped at the section end, so a page starting near the end writes only what fits.
            std::memcpy(out.data() + start, scratch.data(), std::min<std::uint64_t>(got, out.size() - start));
        } catch (const DwgError&) {
            // A bad page leaves zeros; the objects on it fail their own checks.
            f.diag.warn(WarningCode::DamagedObject, "损坏的数据页");
        }
    }
    return out;
}

}  // namespace

// Header and class sections: sentinel, size, [2010+ maint > 3: high size], body.
std::vector<std::uint8_t> sectionBody(const std::vector<std::uint8_t>& s, const DwgFile& f) {
    std::size_t at = 20;
    if (s.size() < at) throw DwgError("section too short");
    const std::uint32_t bodySize = le32(s.data() + 16);
    // 2018+, and 2010+ with maintenance above 3, add a 4-byte high size after the size, so the
    // body starts at 24.
    if (f.ver >= Ver::R2018 || (f.ver >= Ver::R2010 && f.maintenance > 3)) at += 4;
    // min(at, s.size()) keeps the subtraction from wrapping when s is shorter than 24 bytes.
    if (bodySize > s.size() - std::min(at, s.size())) throw DwgError("section size");
    return std::vector<std::uint8_t>(s.begin() + static_cast<std::ptrdiff_t>(at),
                                     s.begin() + static_cast<std::ptrdiff_t>(at + bodySize));
}

void readR2004Structure(const std::uint8_t* data, std::size_t size, DwgFile& f) {
    // 0x100 covers the masked block read from 0x80 to 0xEC.
    if (size < 0x100) throw DwgError("file header truncated");
    f.maintenance = data[0x0B];
    f.codePage = data[0x13] | (data[0x14] << 8);
    std::uint8_t fh[0x6c];
    std::uint32_t seed = 1;
    // The 0x6c bytes at 0x80 are unmasked by XOR with bits 16-23 of a linear congruential sequence
    // that starts at 1 and advances before each byte.
    for (std::size_t i = 0; i < sizeof fh; ++i) {
        seed = seed * 0x343fd + 0x269ec3;
        fh[i] = data[0x80 + i] ^ static_cast<std::uint8_t>(seed >> 16);
    }
    // A wrong prefix means the block did not unmask, so nothing after it can be trusted.
    if (std::memcmp(fh, "AcFssFcAJMB", 11) != 0) throw DwgError("file header data");
    const std::uint32_t pageMapId = le32(fh + 0x50);
    // The page map address is stored relative to 0x100.
    const std::uint64_t pageMapAddr = checkedAdd(le64(fh + 0x54), 0x100);
    const std::uint32_t sectionMapId = le32(fh + 0x5C);
    (void)pageMapId;

    // Section page map: page number -> file address.
    const auto pm = readSystemPage(data, size, pageMapAddr, 0x41630e3bu, f);
    std::map<std::uint32_t, PageLoc> pages;
    // Pages lie back to back from 0x100, and every entry, gaps included, advances addr by its
    // size: entries (1, 0x7400), (2, 0x400) put page 1 at 0x100 and page 2 at 0x7500.
    std::uint64_t addr = 0x100;
    for (std::size_t i = 0; i + 8 <= pm.size();) {
        const auto num = static_cast<std::int32_t>(le32(pm.data() + i));
        const std::uint32_t psize = le32(pm.data() + i + 4);
        i += 8;
        // A negative number marks a gap entry with 16 more bytes.
        if (num >= 0)
            pages[static_cast<std::uint32_t>(num)] = PageLoc{addr, psize};
        else
            i += 16;  // gap: parent, left, right, 0
        addr = checkedAdd(addr, psize);
        if (pages.size() > limits::kMaxPages) throw DwgError("too many pages");
    }
    // The section map is itself one of the pages, found by its id from the file header.
    const auto smIt = pages.find(sectionMapId);
    if (smIt == pages.end()) throw DwgError("section map page missing");
    const auto sm = readSystemPage(data, size, smIt->second.address, 0x4163003bu, f);
    if (sm.size() < 20) throw DwgError("section map too short");
    // The description count is at offset 0; descriptions start at byte 20.
    const std::uint32_t numDesc = le32(sm.data());
    if (numDesc > limits::kMaxSections) throw DwgError("section count");
    std::vector<SectionInfo> sections;
    std::size_t p = 20;
    for (std::uint32_t d = 0; d < numDesc; ++d) {
        // Each 0x60-byte description holds a 64-bit size, page count, maximum page size,
        // compressed flag at 20, encrypted flag at 28 and a name of up to 64 bytes at 32.
        requireRange(p, 0x60, sm.size(), "section description");
        SectionInfo s;
        s.size = le64(sm.data() + p);
        const std::uint32_t pageCount = le32(sm.data() + p + 8);
        s.maxPageSize = le32(sm.data() + p + 12);
        s.compressed = le32(sm.data() + p + 20);
        s.encrypted = le32(sm.data() + p + 28);
        const char* name = reinterpret_cast<const char*>(sm.data() + p + 32);
        s.name.assign(name, strnlen(name, 64));
        p += 0x60;
        // Each description is followed by pageCount entries of 16 bytes: page number, data size
        // and 64-bit start offset.
        requireRange(p, checkedMul(pageCount, 16), sm.size(), "section pages");
        for (std::uint32_t k = 0; k < pageCount; ++k) {
            SectionPage pg;
            pg.number = le32(sm.data() + p);
            pg.dataSize = le32(sm.data() + p + 4);
            pg.startOffset = le64(sm.data() + p + 8);
            s.pages.push_back(pg);
            p += 16;
        }
        sections.push_back(std::move(s));
    }
    // Returns the first section with that name, or nullptr.
    auto find = [&](const char* n) -> const SectionInfo* {
        for (const auto& s : sections)
            if (s.name == n) return &s;
        return nullptr;
    };
    const SectionInfo* objs = find("AcDb:AcDbObjects");
    const SectionInfo* handles = find("AcDb:Handles");
    if (!objs || !handles) throw DwgError("object sections missing");
    // An encrypted flag of 1 on either section stops the load.
    if (objs->encrypted == 1 || handles->encrypted == 1) throw DwgError("encrypted drawing");
    // Header and classes are optional: when absent they are skipped silently, and when unreadable
    // they only warn.
    if (const SectionInfo* h = find("AcDb:Header")) {
        try {
            f.headerData = sectionBody(readDataSection(data, size, *h, pages, f), f);
        } catch (const DwgError&) {
            f.diag.warn(WarningCode::DamagedObject, "无法读取图形变量，使用默认值");
        }
    }
    if (const SectionInfo* c = find("AcDb:Classes")) {
        try {
            f.classData = sectionBody(readDataSection(data, size, *c, pages, f), f);
        } catch (const DwgError&) {
            f.diag.warn(WarningCode::DamagedObject, "无法读取类定义，自定义对象未读取");
        }
    }
    // objects points into objectsStore's buffer, so map offsets here are section offsets, and
    // replacing or growing objectsStore would leave objects dangling.
    f.objectsStore = readDataSection(data, size, *objs, pages, f);
    f.objects = f.objectsStore.data();
    f.objectsSize = f.objectsStore.size();
    // Unlike the header and classes, a DwgError from reading the objects or handles is not caught
    // here.
    const auto map = readDataSection(data, size, *handles, pages, f);
    parseObjectMap(map.data(), map.size(), f);
}

}  // namespace cad::dwg
