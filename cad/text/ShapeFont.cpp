/*
 * Reads a compiled shape file into an index that maps each shape number to the offset and length
 * of its program inside the font's own copy of the bytes. parse picks a reader by the signature at
 * the start of the file. Each reader walks its header and index with a bounds-checked Cursor and
 * hands every record to addRecord. addRecord splits the name from the program, sends shape 0 to
 * readInfo for the metrics, and fills index_ and numbers_. Glyphs are built only when first asked
 * for: glyph() runs a program once per number and orientation and keeps the result, and glyphFor
 * maps characters onto shape numbers.
 */
#include "cad/text/ShapeFont.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cad/Limits.h"

namespace cad::text {

namespace {

// Little-endian reads that never pass the end: a short read leaves ok false.
class Cursor {
public:
    Cursor(std::span<const std::uint8_t> b, std::size_t at) : b_(b), at_(at) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    std::uint8_t u8() {
        if (at_ + 1 > b_.size()) return fail();
        return b_[at_++];
    }
    std::uint16_t u16() {
        if (at_ + 2 > b_.size()) return fail();
        const std::uint16_t v = std::uint16_t(b_[at_] | (b_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::uint32_t u32() {
        if (at_ + 4 > b_.size()) return fail();
        const std::uint32_t v = std::uint32_t(b_[at_]) | (std::uint32_t(b_[at_ + 1]) << 8) |
                                (std::uint32_t(b_[at_ + 2]) << 16) | (std::uint32_t(b_[at_ + 3]) << 24);
        at_ += 4;
        return v;
    }
    bool skip(std::size_t n) {
        // Written as a subtraction so that a huge n cannot wrap the sum; at_ never passes size, so
        // the difference is never negative.
        if (n > b_.size() - at_) return fail(), false;
        at_ += n;
        return true;
    }

private:
    // Moves the cursor to the end, so every later read also fails and returns 0; callers can read
    // a run of fields and check ok() once.
    std::uint8_t fail() {
        ok_ = false;
        at_ = b_.size();
        return 0;
    }
    std::span<const std::uint8_t> b_;
    std::size_t at_;
    bool ok_ = true;
};

// The signature line, then 0x1A. Files in the wild end the line with CR LF;
// the 0x1A is looked for a few bytes on so that a lone LF also passes.
std::size_t afterSignature(std::span<const std::uint8_t> b, std::string_view sig) {
    // Returns the offset just past 0x1A. Zero means failure, because a real offset is always above
    // sig.size(). For "AutoCAD-86 shapes 1." followed by "0\r\n\x1A", the loop checks offsets
    // 20..23, finds 0x1A at 23 and returns 24.
    if (b.size() < sig.size() || std::memcmp(b.data(), sig.data(), sig.size()) != 0) return 0;
    for (std::size_t i = sig.size(); i < b.size() && i < sig.size() + 4; ++i)
        if (b[i] == 0x1A) return i + 1;
    return 0;
}

// Returns false so that a parser can report and fail in one statement.
bool setError(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

// Upper-cases ASCII letters only; other bytes compare as they are.
std::string upperName(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace

std::shared_ptr<const ShapeFont> ShapeFont::parse(std::span<const std::uint8_t> bytes,
                                                  std::string displayName, std::string* error) {
    // Checked before the bytes are copied.
    if (bytes.size() > limits::kMaxShapeFileBytes) {
        setError(error, "shape file too large");
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<ShapeFont> f(new ShapeFont());
    // Index entries are offsets into this copy, so the caller's span may go away after parse.
    f->bytes_.assign(bytes.begin(), bytes.end());
    f->displayName_ = std::move(displayName);
    bool ok;
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                                std::min<std::size_t>(bytes.size(), 24));
    // The prefix "1." accepts both 1.0 and 1.1.
    if (head.starts_with("AutoCAD-86 shapes 1.")) {
        f->kind_ = ShapeFileKind::Shapes;
        ok = f->parseShapes(error);
    } else if (head.starts_with("AutoCAD-86 unifont 1.0")) {
        f->kind_ = ShapeFileKind::Unifont;
        ok = f->parseUnifont(error);
    } else if (head.starts_with("AutoCAD-86 bigfont 1.0")) {
        f->kind_ = ShapeFileKind::BigFont;
        ok = f->parseBigFont(error);
    } else {
        ok = setError(error, "not a compiled shape file");
    }
    if (!ok) return nullptr;
    // A header-only file is rejected: shape 0 never enters index_.
    if (f->index_.empty()) {
        setError(error, "shape file without shapes");
        return nullptr;
    }
    return f;
}

// The caller has already checked that offset and length lie inside bytes_; memchr looks for the
// name's end only within the record.
void ShapeFont::addRecord(std::uint32_t number, std::size_t offset, std::size_t length) {
    // A record is the shape's name, a zero byte, then its program.
    const std::uint8_t* rec = bytes_.data() + offset;
    const void* nul = std::memchr(rec, 0, length);
    if (!nul) {
        ++skipped_;
        return;
    }
    const std::size_t nameLen = std::size_t(static_cast<const std::uint8_t*>(nul) - rec);
    // Example: a record at offset 100 with length 5 holding "A", 0 and 3 program bytes gives
    // nameLen 1 and an Entry of offset 102, length 3.
    const Entry e{std::uint32_t(offset + nameLen + 1), std::uint32_t(length - nameLen - 1)};
    // Shape 0 is the font header. In a unifont, readInfo has already been fed from the file
    // header.
    if (number == 0) {
        if (kind_ != ShapeFileKind::Unifont) {
            fontName_.assign(reinterpret_cast<const char*>(rec), nameLen);
            readInfo({bytes_.data() + e.offset, e.length}, false);
        }
        return;
    }
    if (index_.size() >= limits::kMaxShapesPerFile) {
        ++skipped_;
        return;
    }
    // When a number repeats, the later record replaces the index entry, but emplace keeps the
    // first name given for that name.
    index_[number] = e;
    if (nameLen > 0) numbers_.emplace(upperName({reinterpret_cast<const char*>(rec), nameLen}), number);
}

// The result 0 cannot be mistaken for a real shape, because records numbered 0 are never put in
// numbers_.
std::uint32_t ShapeFont::numberOf(std::string_view name) const {
    const auto it = numbers_.find(upperName(name));
    return it == numbers_.end() ? 0 : it->second;
}

// With fewer than three bytes, hasInfo_ stays false and the font counts as a plain shape file.
void ShapeFont::readInfo(std::span<const std::uint8_t> info, bool unifont) {
    // Shape 0 of a text font: above, below, modes, 0. An extended big font
    // has five bytes: cell height, 0, modes, cell width, 0. The unifont
    // header adds encoding and embedding before its 0.
    if (info.size() < 3) return;
    hasInfo_ = true;
    // A big font is treated as extended when it has at least five bytes of info; a shorter one is
    // read like a text font.
    if (kind_ == ShapeFileKind::BigFont && info.size() >= 5) {
        extended_ = true;
        above_ = info[0];
        below_ = 0;
        modes_ = info[2];
        cellWidth_ = info[3];
    } else {
        above_ = info[0];
        below_ = info[1];
        modes_ = info[2];
        if (unifont && info.size() >= 4) encoding_ = info[3];
    }
}

// Layout: the signature, three u16 values (first, last, count), count pairs of (number, length),
// then the records back to back in index order.
bool ShapeFont::parseShapes(std::string* error) {
    const std::size_t start = afterSignature(bytes_, "AutoCAD-86 shapes 1.");
    if (!start) return setError(error, "shape file header damaged");
    Cursor c(bytes_, start);
    (void)c.u16();  // first and last shape number: the index says it all
    (void)c.u16();
    const std::size_t count = c.u16();
    if (!c.ok() || count == 0) return setError(error, "shape file header damaged");
    // Checked before the table is allocated. count is at most 65535, so the product cannot
    // overflow; for example, count 3 needs 12 more bytes.
    if (count * 4 > bytes_.size() - c.at()) return setError(error, "shape index runs past the end");
    std::vector<std::pair<std::uint16_t, std::uint16_t>> table(count);
    for (auto& [number, length] : table) {
        number = c.u16();
        length = c.u16();
    }
    std::size_t at = c.at();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto [number, length] = table[i];
        if (length > bytes_.size() - at) {
            // The rest of the file is missing: keep what came before.
            skipped_ += int(table.size() - i);
            break;
        }
        addRecord(number, at, length);
        at += length;
    }
    // A truncated file still counts as a success; parse rejects it only when no shape was kept.
    return true;
}

// Layout: a u32 count, a u16 info length, the info record (name, 0, metrics), then for each shape
// a u16 number, a u16 length and the record inline.
bool ShapeFont::parseUnifont(std::string* error) {
    const std::size_t start = afterSignature(bytes_, "AutoCAD-86 unifont 1.0");
    if (!start) return setError(error, "unifont header damaged");
    Cursor c(bytes_, start);
    const std::uint32_t count = c.u32();
    const std::size_t infoLen = c.u16();
    // Bounds infoLen by the bytes left, so that memchr and readInfo stay inside the buffer.
    if (!c.ok() || infoLen > bytes_.size() - c.at()) return setError(error, "unifont header damaged");
    {
        const std::uint8_t* info = bytes_.data() + c.at();
        const void* nul = std::memchr(info, 0, infoLen);
        if (!nul) return setError(error, "unifont header damaged");
        const std::size_t nameLen = std::size_t(static_cast<const std::uint8_t*>(nul) - info);
        fontName_.assign(reinterpret_cast<const char*>(info), nameLen);
        readInfo({info + nameLen + 1, infoLen - nameLen - 1}, true);
        c.skip(infoLen);
    }
    // The count includes the header record.
    const std::size_t shapes = std::min<std::size_t>(count > 0 ? count - 1 : 0, limits::kMaxShapesPerFile);
    for (std::size_t i = 0; i < shapes; ++i) {
        const std::uint16_t number = c.u16();
        const std::uint16_t length = c.u16();
        // One bad length loses track of every later record, so reading stops there and counts one
        // skip.
        if (!c.ok() || length > bytes_.size() - c.at()) {
            ++skipped_;
            break;
        }
        // Empty records are not indexed, but the cursor still moves past them.
        if (length > 0) addRecord(number, c.at(), length);
        c.skip(length);
    }
    return true;
}

// Layout: a u16 estimate, a u16 count, a u16 range count, ranges of (first, last), then count
// entries of u16 number, u16 length and a u32 offset from the file start.
bool ShapeFont::parseBigFont(std::string* error) {
    const std::size_t start = afterSignature(bytes_, "AutoCAD-86 bigfont 1.0");
    if (!start) return setError(error, "big font header damaged");
    Cursor c(bytes_, start);
    (void)c.u16();  // the compiler's estimate of the number of shapes
    const std::size_t count = c.u16();
    const std::size_t nranges = c.u16();
    if (!c.ok() || count == 0) return setError(error, "big font header damaged");
    // Each range takes 4 bytes and each entry 8; both counts fit in 16 bits, so the sum cannot
    // overflow.
    if (nranges * 4 + count * 8 > bytes_.size() - c.at())
        return setError(error, "big font index runs past the end");
    for (std::size_t i = 0; i < nranges; ++i) {
        const std::uint16_t b = c.u16(), e = c.u16();
        // Lead bytes are single bytes, so ranges that are inverted or go above 0xFF are dropped.
        if (b <= e && e <= 0xFF) ranges_.emplace_back(b, e);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t number = c.u16();
        const std::uint16_t length = c.u16();
        const std::uint32_t offset = c.u32();
        if (number == 0 && length == 0 && offset == 0) continue;  // unused slots occur
        // The offset is tested first so that bytes_.size() - offset cannot wrap.
        if (offset > bytes_.size() || length > bytes_.size() - offset || length == 0) {
            ++skipped_;
            continue;
        }
        addRecord(number, offset, length);
    }
    return true;
}

bool ShapeFont::isLeadByte(std::uint8_t b) const {
    // The bounds are inclusive.
    for (const auto& [lo, hi] : ranges_)
        if (b >= lo && b <= hi) return true;
    return false;
}

// The span points into bytes_ and is valid as long as the font is.
std::span<const std::uint8_t> ShapeFont::program(std::uint32_t shapeNumber) const {
    const auto it = index_.find(shapeNumber);
    if (it == index_.end()) return {};
    return {bytes_.data() + it->second.offset, it->second.length};
}

const Glyph* ShapeFont::glyph(std::uint32_t shapeNumber, bool vertical) const {
    if (!has(shapeNumber)) return nullptr;
    const bool v = vertical && dualOrientation();
    // The shape number sits above the orientation bit: shape 65 is key 130 when horizontal and 131
    // when vertical. A font without two orientations always uses the horizontal key.
    const std::uint64_t key = (std::uint64_t(shapeNumber) << 1) | (v ? 1 : 0);
    // The lock is held while the program runs, so one glyph is never built twice. unique_ptr keeps
    // each Glyph at a fixed address when the map rehashes, and nothing here removes entries.
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(key);
    if (it == cache_.end())
        it = cache_.emplace(key, std::make_unique<Glyph>(runShapeProgram(*this, shapeNumber, v))).first;
    return it->second.get();
}

const Glyph* ShapeFont::glyphFor(char32_t ch, bool vertical) const {
    if (kind_ == ShapeFileKind::BigFont) return nullptr;
    // The three symbols of %%d, %%p and %%c: Unicode fonts keep them at
    // their code points, older fonts at 256..258 or 127..129.
    struct Alias {
        char32_t ch;
        std::uint32_t numbers[4];
    };
    // The first number the font has wins. For example, an old font without 0xB0 but with shape 256
    // draws the degree sign from 256. A 0 marks an unused slot. The diameter sign and Ø fall back
    // on each other.
    static constexpr Alias aliases[] = {
        {0x00B0, {0x00B0, 256, 127, 0}},
        {0x00B1, {0x00B1, 257, 128, 0}},
        {0x2205, {0x2205, 258, 129, 0x00D8}},
        {0x00D8, {0x00D8, 0x2205, 258, 129}},
    };
    for (const Alias& a : aliases) {
        if (a.ch != ch) continue;
        for (std::uint32_t n : a.numbers)
            if (n && has(n)) return glyph(n, vertical);
        return nullptr;
    }
    // A plain shape font answers only for codes up to 0xFF.
    if (kind_ == ShapeFileKind::Shapes && ch > 0xFF) return nullptr;
    return glyph(std::uint32_t(ch), vertical);
}

}  // namespace cad::text
