/*
 * Rebuilds the sections of a 2007 DWG file from its paged layout and fills a DwgFile with them.
 * readR2007Structure drives the work: it decodes the Reed-Solomon coded file header, reads the
 * page map system page to learn where each page id sits in the file, then reads the section map
 * page found through that map. After that it rebuilds the header, classes, objects and handles
 * sections page by page. System pages hold several copies of their data, and the first undamaged
 * copy is used. Data pages are decoded, expanded and copied to their offsets in a zero-filled
 * section buffer, and one set of used page ids is shared across all section reads.
 */
#include "cad/dwg/Dwg2007Container.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "cad/dwg/Dwg2007Decompressor.h"
#include "cad/dwg/ReedSolomon.h"

namespace cad::dwg {

namespace {

// Page addresses count from here: 0x80 + the 0x400 bytes of the file header.
constexpr std::uint64_t kPagesStart = 0x480;
// The RS coded part of the file header: three interleaved (255,239) words.
constexpr std::size_t kHeaderWords = 3;
// Size of the expanded header field block, read as 8-byte fields; the highest field taken is index
// 27, which ends at byte 0xE0.
constexpr std::size_t kHeaderFieldsSize = 0x110;

// Little-endian: the loop starts at the last byte, so p[0] ends up in the lowest bits.
std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Assembled unsigned and then reinterpreted, so a set top bit gives a negative value;
// readR2007FileHeader treats any length at or below zero as stored uncompressed.
std::int32_t le32s(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// Emits at most one warning per outcome, with unrepairable words taking precedence over repaired
// ones; an outcome with neither emits nothing.
void noteRs(const RsOutcome& r, Diagnostics& diag) {
    if (r.uncorrectable > 0)
        diag.warn(WarningCode::Checksum, "数据校验失败，部分内容可能有误", r.uncorrectable);
    else if (r.corrected > 0)
        diag.warn(WarningCode::Checksum, "已修复文件中的损坏字节", r.corrected);
}

// Expands or copies `sizeComp` bytes of `pre` into exactly `sizeUncomp` bytes.
std::vector<std::uint8_t> expand(const std::vector<std::uint8_t>& pre, std::uint64_t sizeComp,
                                 std::uint64_t sizeUncomp) {
    // Starts zeroed, and the decompressor's return value is not used, so output bytes it does not
    // reach stay zero.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(sizeUncomp), 0);
    // Only a strictly smaller compressed size means compressed data: comp 100 with uncomp 300 is
    // expanded, while comp 300 with uncomp 300 is copied. The copy takes only sizeUncomp bytes,
    // even when pre is longer from code word padding.
    if (sizeComp < sizeUncomp) {
        if (sizeComp > pre.size()) throw DwgError("compressed page longer than its data");
        decompress2007(pre.data(), static_cast<std::size_t>(sizeComp), out.data(), out.size());
    } else {
        if (sizeUncomp > pre.size()) throw DwgError("page longer than its data");
        std::memcpy(out.data(), pre.data(), out.size());
    }
    return out;
}

// Where a page id lies in the file, as derived from the page map.
struct PageLoc {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
};

// One page of a section as listed in the section map; `id` is looked up in the page map.
struct SectionPage {
    std::uint64_t offset = 0;  // in the section
    std::uint64_t id = 0;
    std::uint64_t sizeUncomp = 0;
    std::uint64_t sizeComp = 0;
};

struct Section {
    std::string name;
    std::uint64_t dataSize = 0;
    std::uint64_t encrypted = 0;
    std::uint64_t encoding = 0;  // 4: Reed-Solomon interleaved; 1: stored as is
    std::vector<SectionPage> pages;
};

// Entries are 16 bytes each, a size then a signed id, and pages lie back to back from 0x480.
// Entries (0x100, 1), (0x80, -2), (0x200, 3) put page 1 at 0x480 and page 3 at 0x600, with free
// space in between. A trailing piece under 16 bytes is ignored, and a repeated id keeps its last
// entry.
std::map<std::uint64_t, PageLoc> parsePageMap(const std::vector<std::uint8_t>& pm, std::size_t fileSize) {
    std::map<std::uint64_t, PageLoc> pages;
    std::uint64_t address = kPagesStart;
    for (std::size_t i = 0; i + 16 <= pm.size(); i += 16) {
        const std::uint64_t size = le64(pm.data() + i);
        const auto id = static_cast<std::int64_t>(le64(pm.data() + i + 8));
        // Each entry is bounded by the file size, and checkedAdd guards the running address
        // against overflow.
        if (size > fileSize) throw DwgError("page larger than the file");
        // Negative ids mark free space; it still takes its room in the file.
        if (id > 0) pages[static_cast<std::uint64_t>(id)] = PageLoc{address, size};
        address = checkedAdd(address, size);
        if (pages.size() > limits::kMaxPages) throw DwgError("too many pages");
    }
    return pages;
}

// Each section is a 64-byte record (data size at 0, encrypted at 16, name byte count at 32,
// encoding at 48, page count at 56), then its name, then 56-byte page entries. Parsing stops when
// fewer than 64 bytes remain.
std::vector<Section> parseSectionMap(const std::vector<std::uint8_t>& sm) {
    std::vector<Section> sections;
    std::size_t p = 0;
    while (p + 64 <= sm.size()) {
        Section s;
        s.dataSize = le64(sm.data() + p);
        s.encrypted = le64(sm.data() + p + 16);
        const std::uint64_t nameBytes = le64(sm.data() + p + 32);
        s.encoding = le64(sm.data() + p + 48);
        const std::uint64_t pageCount = le64(sm.data() + p + 56);
        p += 64;
        requireRange(p, nameBytes, sm.size(), "section name");
        // The name is UTF-16 with a terminating zero; only ASCII names are known.
        for (std::size_t k = 0; k + 1 < nameBytes; k += 2) {
            // Non-ASCII units become '?', so only ASCII names can match the lookups in
            // readR2007Structure.
            const unsigned c = sm[p + k] | (sm[p + k + 1] << 8);
            if (c == 0) break;
            s.name += c < 0x80 ? static_cast<char>(c) : '?';
        }
        p += static_cast<std::size_t>(nameBytes);
        requireRange(p, checkedMul(pageCount, 56), sm.size(), "section pages");
        // Reserving after the range check keeps pageCount bounded by the map size divided by 56.
        s.pages.reserve(static_cast<std::size_t>(pageCount));
        for (std::uint64_t k = 0; k < pageCount; ++k, p += 56) {
            SectionPage pg;
            pg.offset = le64(sm.data() + p);
            pg.id = le64(sm.data() + p + 16);
            pg.sizeUncomp = le64(sm.data() + p + 24);
            pg.sizeComp = le64(sm.data() + p + 32);
            s.pages.push_back(pg);
        }
        sections.push_back(std::move(s));
        if (sections.size() > limits::kMaxSections) throw DwgError("too many sections");
    }
    return sections;
}

// One data page: Reed-Solomon (255,251) words interleaved, then compressed.
// At most `room` bytes of it are kept: what lies beyond its section is dropped.
std::vector<std::uint8_t> readDataPage(const std::uint8_t* data, std::size_t size, const PageLoc& loc,
                                       const SectionPage& pg, std::uint64_t encoding, std::uint64_t room,
                                       Diagnostics& diag) {
    if (pg.sizeUncomp > limits::kMaxR2007PageBytes || pg.sizeComp > loc.size)
        throw DwgError("data page size");
    // `room` is the space from the page's offset to the end of its section; any overhang is warned
    // about and then cut by the min below.
    if (pg.sizeUncomp > room) diag.warn(WarningCode::ValueClamped, "数据页超出所在段，多余部分未读取");
    std::vector<std::uint8_t> pre;
    if (encoding == 4) {
        // The compressed size is rounded up to a multiple of 8 (13 becomes 16) and split into code
        // words. With 251 data symbols per word, 1000 bytes need 4 words.
        const std::uint64_t padded = (pg.sizeComp + 7) & ~std::uint64_t(7);
        const std::uint64_t k = rsDataCode().dataSymbols();
        const std::uint64_t words = (padded + k - 1) / k;
        const std::uint64_t coded = checkedMul(words, ReedSolomon::kWord);
        // The coded words must fit inside the page's own extent as well as inside the file.
        if (coded > loc.size) throw DwgError("data page shorter than its code words");
        requireRange(loc.address, coded, size, "data page");
        noteRs(decodeInterleaved(rsDataCode(), data + loc.address, static_cast<std::size_t>(words), pre),
               diag);
    } else {
        // Any encoding other than 4 is taken as raw bytes.
        requireRange(loc.address, pg.sizeComp, size, "data page");
        pre.assign(data + loc.address, data + loc.address + pg.sizeComp);
    }
    return expand(pre, pg.sizeComp, std::min(pg.sizeUncomp, room));
}

// Each page is read once: sections never share a page in real files, and a
// forged map that names one page many times must not multiply the work.
std::vector<std::uint8_t> readSection(const std::uint8_t* data, std::size_t size, const Section& s,
                                      const std::map<std::uint64_t, PageLoc>& pages,
                                      std::set<std::uint64_t>& pagesUsed, Diagnostics& diag) {
    // Bounds the section both absolutely and relative to the file size (expansion factor plus 1
    // MiB) before the buffer is allocated.
    if (s.dataSize > limits::kMaxSectionBytes ||
        s.dataSize > checkedMul(size, limits::kMaxExpansion) + (1u << 20))
        throw DwgError("section too large");
    // Zero-filled, so missing, repeated or damaged pages leave zeros at their offsets.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.dataSize), 0);
    for (const SectionPage& pg : s.pages) {
        const auto it = pages.find(pg.id);
        if (it == pages.end()) {
            diag.warn(WarningCode::Truncated, "缺少数据页");
            continue;
        }
        // pagesUsed is shared by every section read, so a page already taken by an earlier section
        // also stays zero in a later one.
        if (!pagesUsed.insert(pg.id).second) {
            diag.warn(WarningCode::DamagedObject, "数据页被重复引用");
            continue;
        }
        try {
            // Thrown inside the try, so a page with an impossible offset loses only that page.
            if (pg.offset >= out.size()) throw DwgError("data page outside its section");
            const auto page =
                readDataPage(data, size, it->second, pg, s.encoding, out.size() - pg.offset, diag);
            // Cannot overrun the buffer: the page was expanded to at most out.size() - pg.offset
            // bytes.
            std::memcpy(out.data() + pg.offset, page.data(), page.size());
        } catch (const DwgError&) {
            // A bad page leaves zeros; the objects on it fail their own checks.
            diag.warn(WarningCode::DamagedObject, "损坏的数据页");
        }
    }
    return out;
}

}  // namespace

// Three interleaved words at 0x80 are decoded with the system code. The first 32 decoded bytes are
// a prefix holding the length, and the header fields follow.
R2007FileHeader readR2007FileHeader(const std::uint8_t* data, std::size_t size, Diagnostics& diag) {
    requireRange(0x80, kHeaderWords * ReedSolomon::kWord, size, "file header");
    std::vector<std::uint8_t> pre;
    noteRs(decodeInterleaved(rsSystemCode(), data + 0x80, kHeaderWords, pre), diag);
    // CRC, key and data CRC (8 bytes each), then the compressed length.
    const std::int32_t compLen = le32s(pre.data() + 24);
    std::uint8_t fields[kHeaderFieldsSize] = {};
    if (compLen > 0) {
        // The compressed length must fit in the decoded bytes after the 32-byte prefix.
        if (static_cast<std::size_t>(compLen) > pre.size() - 32) throw DwgError("file header length");
        decompress2007(pre.data() + 32, static_cast<std::size_t>(compLen), fields, sizeof fields);
    } else {
        // A length at or below zero means the 0x110 field bytes follow the prefix as they are.
        std::memcpy(fields, pre.data() + 32, sizeof fields);
    }
    R2007FileHeader h;
    // at(i) reads the i-th 8-byte field of the expanded block.
    auto at = [&](std::size_t i) { return le64(fields + 8 * i); };
    h.pageMapCorrection = at(3);
    h.pageMapOffset = at(7);
    h.pageMapSizeComp = at(10);
    h.pageMapSizeUncomp = at(11);
    h.sectionMapSizeComp = at(22);
    h.sectionMapId = at(24);
    h.sectionMapSizeUncomp = at(25);
    h.sectionMapCorrection = at(27);
    return h;
}

std::vector<std::uint8_t> readR2007SystemPage(const std::uint8_t* data, std::size_t size, std::uint64_t at,
                                              std::uint64_t sizeComp, std::uint64_t sizeUncomp,
                                              std::uint64_t correction, Diagnostics& diag) {
    // A copy count of zero or above the limit is rejected, as is compressed data larger than the
    // file.
    if (sizeComp == 0 || sizeComp > size || correction == 0 || correction > limits::kMaxR2007PageCopies)
        throw DwgError("system page size");
    // The uncompressed size may not exceed the compressed size times the expansion limit plus 64
    // KiB.
    if (sizeUncomp > limits::kMaxSectionBytes ||
        sizeUncomp > checkedMul(sizeComp, limits::kMaxExpansion) + 0x10000)
        throw DwgError("system page size");
    // All copies are coded together: sizeComp 0x1A with correction 3 gives copies of 0x20 and 0x60
    // coded bytes.
    const std::uint64_t padded = checkedMul((sizeComp + 7) & ~std::uint64_t(7), correction);
    const std::uint64_t k = rsSystemCode().dataSymbols();
    const std::uint64_t words = (padded + k - 1) / k;
    requireRange(at, checkedMul(words, ReedSolomon::kWord), size, "system page");
    std::vector<std::uint8_t> pre;
    const RsOutcome rs = decodeInterleaved(rsSystemCode(), data + at, static_cast<std::size_t>(words), pre);
    // The page holds `correction` copies of the data; take the first one that
    // no unrepairable code word touches.
    const std::uint64_t copy = (sizeComp + 7) & ~std::uint64_t(7);
    // Copy c spans [c*copy, c*copy+sizeComp) and bad word w spans [w*k, (w+1)*k). With 239 data
    // symbols per word, all three 0x20-byte copies above lie in word 0, so one bad word spoils
    // every copy and the fallback below runs.
    for (std::uint64_t c = 0; c < correction; ++c) {
        const std::uint64_t from = c * copy, to = from + sizeComp;
        const bool clean = std::none_of(rs.badWords.begin(), rs.badWords.end(),
                                        [&](std::size_t w) { return w * k < to && (w + 1) * k > from; });
        if (!clean) continue;
        if (c > 0)
            diag.warn(WarningCode::Checksum, "系统页的第一份数据已损坏，使用了备份");
        else
            noteRs(rs, diag);
        // Expansion starts at the chosen copy; the bytes after it are passed along, but only
        // sizeComp of them are read.
        return expand(std::vector<std::uint8_t>(pre.begin() + static_cast<std::ptrdiff_t>(from), pre.end()),
                      sizeComp, sizeUncomp);
    }
    // With no clean copy, the first copy is expanded despite its damage.
    noteRs(rs, diag);
    return expand(pre, sizeComp, sizeUncomp);
}

void readR2007Structure(const std::uint8_t* data, std::size_t size, DwgFile& f) {
    if (size < kPagesStart) throw DwgError("file header truncated");
    // Maintenance version byte at 0x0B and a little-endian 16-bit code page at 0x13.
    f.maintenance = data[0x0B];
    f.codePage = data[0x13] | (data[0x14] << 8);
    const R2007FileHeader h = readR2007FileHeader(data, size, f.diag);

    // The header gives the page map offset relative to 0x480.
    const auto pm = readR2007SystemPage(data, size, checkedAdd(kPagesStart, h.pageMapOffset),
                                        h.pageMapSizeComp, h.pageMapSizeUncomp, h.pageMapCorrection, f.diag);
    const auto pages = parsePageMap(pm, size);
    // The section map is located by page id, which is why the page map must be parsed first.
    const auto smIt = pages.find(h.sectionMapId);
    if (smIt == pages.end()) throw DwgError("section map page missing");
    const auto sm = readR2007SystemPage(data, size, smIt->second.address, h.sectionMapSizeComp,
                                        h.sectionMapSizeUncomp, h.sectionMapCorrection, f.diag);
    const auto sections = parseSectionMap(sm);

    std::set<std::uint64_t> pagesUsed;
    // Returns the first section of that name; later duplicates are never used.
    auto find = [&](const char* n) -> const Section* {
        for (const auto& s : sections)
            if (s.name == n) return &s;
        return nullptr;
    };
    const Section* objs = find("AcDb:AcDbObjects");
    const Section* handles = find("AcDb:Handles");
    if (!objs || !handles) throw DwgError("object sections missing");
    // Only the value 1 is refused; any other value is read as plain data.
    if (objs->encrypted == 1 || handles->encrypted == 1) throw DwgError("encrypted drawing");
    // The header and classes are optional and recover from failure with defaults, while errors in
    // the objects and handles sections propagate to the caller.
    if (const Section* s = find("AcDb:Header")) {
        try {
            f.headerData = sectionBody(readSection(data, size, *s, pages, pagesUsed, f.diag), f);
        } catch (const DwgError&) {
            f.diag.warn(WarningCode::DamagedObject, "无法读取图形变量，使用默认值");
        }
    }
    if (const Section* s = find("AcDb:Classes")) {
        try {
            f.classData = sectionBody(readSection(data, size, *s, pages, pagesUsed, f.diag), f);
        } catch (const DwgError&) {
            f.diag.warn(WarningCode::DamagedObject, "无法读取类定义，自定义对象未读取");
        }
    }
    // The read order matters for shared pages: a page already claimed by the header or classes
    // section stays zero here.
    f.objectsStore = readSection(data, size, *objs, pages, pagesUsed, f.diag);
    // f.objects points into objectsStore, so objectsStore must not be resized or replaced
    // afterwards.
    f.objects = f.objectsStore.data();
    f.objectsSize = f.objectsStore.size();
    const auto map = readSection(data, size, *handles, pages, pagesUsed, f.diag);
    // The handles section is read last and handed to parseObjectMap with the objects buffer
    // already in place.
    parseObjectMap(map.data(), map.size(), f);
}

}  // namespace cad::dwg
