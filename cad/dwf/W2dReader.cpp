/*
 * Parses a W2D/DWF graphics stream into calls on a SheetBuilder. run checks the 12-byte header,
 * takes the format revision from it and hands the rest to an opcode loop. That loop dispatches
 * single-byte opcodes, parenthesised extended ASCII opcodes and brace-delimited extended binary
 * opcodes. Attribute opcodes only change parser state (colour, fill, visibility, weight, pattern,
 * layer, font, the relative-coordinate origin and the preview flag), and each drawing opcode reads
 * that state through style() when it emits a primitive. All input goes through the bounded Cursor,
 * so a short read yields zeros plus a flag that the loop reports as truncation. Compressed blocks
 * are unpacked and fed back through the same loop and the same state, up to a nesting limit.
 */
#include "cad/dwf/W2dReader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "cad/Limits.h"
#include "cad/dwf/RasterFile.h"
#include "cad/dwf/W2dTables.h"
#include "cad/dxf/TextDecoder.h"

namespace cad::dwf {

namespace {

constexpr double kPi = std::numbers::pi;
// Angles in the format are 65536ths of a full turn.
constexpr double kAngleUnit = 2 * kPi / 65536.0;

// --- Input ---------------------------------------------------------------------

// A bounded cursor. Reading past the end yields zeros and marks the cursor
// short; the opcode loop stops there.
class Cursor {
public:
    Cursor(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool end() const { return i_ >= n_; }
    bool isShort() const { return short_; }
    std::size_t pos() const { return i_; }
    std::size_t left() const { return i_ < n_ ? n_ - i_ : 0; }
    // Clamped with min so the pointer stays within the buffer even after skip has moved the index
    // to the end.
    const std::uint8_t* here() const { return d_ + std::min(i_, n_); }
    // Returns -1 at the end without marking the cursor short, so callers can test for a byte
    // without it counting as a truncated read.
    int peek() const { return i_ < n_ ? d_[i_] : -1; }
    // Together with skip and markShort, the only way the short flag gets set; the opcode loop
    // checks that flag after every opcode.
    int get() {
        if (i_ >= n_) {
            short_ = true;
            return -1;
        }
        return d_[i_++];
    }
    // Unreads the byte just taken by get, for the ASCII parsers that look at a byte and then hand
    // it back to skipToClose; does nothing at the start.
    void back() {
        if (i_ > 0) --i_;
    }
    // An over-long skip still moves to the end and marks the cursor short, so callers that ignore
    // the result are still caught by the loop's short check.
    bool skip(std::uint64_t k) {
        if (k > left()) {
            i_ = n_;
            short_ = true;
            return false;
        }
        i_ += std::size_t(k);
        return true;
    }
    // Past the end get returns -1, which max turns into 0; this is how short reads become zeros.
    std::uint8_t u8() { return std::uint8_t(std::max(get(), 0)); }
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    std::uint16_t u16() {
        const std::uint16_t a = u8();
        return std::uint16_t(a | u8() << 8);
    }
    std::int16_t i16() { return std::int16_t(u16()); }
    // Low 16 bits first, so the four bytes are little-endian as a whole.
    std::uint32_t u32() {
        const std::uint32_t a = u16();
        return a | std::uint32_t(u16()) << 16;
    }
    std::int32_t i32() { return std::int32_t(u32()); }
    void markShort() { short_ = true; }

    // --- ASCII operands
    void skipSpace() {
        while (i_ < n_ && (d_[i_] == ' ' || d_[i_] == '\t' || d_[i_] == '\r' || d_[i_] == '\n')) ++i_;
    }
    // An integer; nothing (and the cursor where it was) when there is none.
    std::optional<std::int64_t> integer() {
        // Leading white space is consumed even when no number follows; the sign and digits are
        // only committed through i_ once at least one digit is found.
        skipSpace();
        std::size_t k = i_;
        bool neg = false;
        if (k < n_ && (d_[k] == '-' || d_[k] == '+')) neg = d_[k++] == '-';
        const std::size_t digits = k;
        std::int64_t v = 0;
        while (k < n_ && d_[k] >= '0' && d_[k] <= '9') {
            // Digits past 2^53 are still consumed but no longer accumulated, so a long digit run
            // cannot overflow the signed value.
            if (v < (std::int64_t(1) << 53)) v = v * 10 + (d_[k] - '0');
            ++k;
        }
        // A lone '+' or '-' with no digits also lands here, leaving the sign unread.
        if (k == digits) return std::nullopt;
        i_ = k;
        return neg ? -v : v;
    }
    // Copies up to 63 characters that can belong to a number and lets strtod decide how many form
    // one; only that many are consumed. For "12.5e)" strtod stops after "12.5", so the cursor
    // advances 4 and leaves the 'e'.
    std::optional<double> real() {
        skipSpace();
        char buf[64];
        std::size_t k = 0;
        while (i_ + k < n_ && k < sizeof buf - 1) {
            const char c = char(d_[i_ + k]);
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
            buf[k++] = c;
        }
        buf[k] = 0;
        if (!k) return std::nullopt;
        char* endp = nullptr;
        const double v = std::strtod(buf, &endp);
        if (endp == buf) return std::nullopt;
        i_ += std::size_t(endp - buf);
        return v;
    }
    // Consumes the character only when it matches, so optional separators can be tried without
    // losing input.
    bool expect(char c) {
        skipSpace();
        if (peek() != std::uint8_t(c)) return false;
        ++i_;
        return true;
    }
    // A bare token: up to white space or a parenthesis.
    std::string token(std::size_t maxLen = 64) {
        skipSpace();
        std::string s;
        while (i_ < n_ && s.size() < maxLen) {
            const char c = char(d_[i_]);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ')') break;
            s.push_back(c);
            ++i_;
        }
        return s;
    }

private:
    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t i_ = 0;
    bool short_ = false;
};

// 64-bit so running sums of 32-bit deltas stay exact over many relative points.
struct LPoint {
    std::int64_t x = 0, y = 0;
};

// --- Decompression -------------------------------------------------------------

// The format's own LZ77 blocks. Writers since revision 0.23 start the history
// with a fixed preset text that is not part of the public description; a
// back-reference into it cannot be resolved and ends the block.
struct Unpacked {
    // Output so far; it is kept even when ok is false, so the caller can still parse a truncated
    // block.
    std::vector<std::uint8_t> bytes;
    std::size_t consumed = 0;  // compressed bytes used, terminator included
    bool ok = false;
    // Warning text for the failure; null on success.
    const char* why = nullptr;
};

// Each control byte holds a literal count in its low nibble and a match length in its high nibble,
// and a zero byte ends the block. Literals are copied from the input, then a match copies earlier
// output. maxOut caps the total before any bytes are appended.
Unpacked unpackLz(const std::uint8_t* d, std::size_t n, std::size_t maxOut) {
    Unpacked u;
    std::size_t i = 0;
    auto fail = [&](const char* why) {
        u.why = why;
        return u;
    };
    for (;;) {
        if (i >= n) return fail("压缩数据不完整");
        const std::uint8_t code = d[i++];
        if (code == 0) break;
        // For example code 0x25 gives 5 literal bytes, then a match of 2 + 3 = 5 bytes.
        std::size_t literal = code & 0x0F, run = code >> 4;
        // Nibble 15 takes one more byte as extra count: 15 followed by 10 means 25 literals.
        if (literal == 15) {
            if (i >= n) return fail("压缩数据不完整");
            literal = 15 + d[i++];
        }
        if (run == 15) {
            if (i >= n) return fail("压缩数据不完整");
            // An extended match length starts at 18, just past the 4 to 17 that nibbles 1 to 14
            // give once 3 is added below.
            run = 18 + d[i++];
        } else if (run) {
            run += 3;
        }
        // Written as n - i so the comparison cannot wrap; i never exceeds n here.
        if (literal > n - i) return fail("压缩数据不完整");
        if (u.bytes.size() + literal + run > maxOut) return fail("压缩数据解开后过大");
        u.bytes.insert(u.bytes.end(), d + i, d + i + literal);
        i += literal;
        if (run) {
            if (n - i < 2) return fail("压缩数据不完整");
            // Little-endian distance back from the last byte written: 0 names the last byte, 1 the
            // one before it.
            const std::size_t offset = std::size_t(d[i] | d[i + 1] << 8);
            i += 2;
            // A distance reaching before the first output byte would need the preset history, so
            // the block ends here with the bytes decoded so far.
            if (offset >= u.bytes.size()) return fail("压缩数据引用了预置字典，无法解开");
            std::size_t from = u.bytes.size() - 1 - offset;
            // Copied one byte at a time, so a match may overlap what it produces: distance 0 with
            // length 5 repeats the last byte five times.
            for (std::size_t k = 0; k < run; ++k) u.bytes.push_back(u.bytes[from + k]);
        }
    }
    // i is already past the zero control byte, so the terminator is included in the count.
    u.consumed = i;
    u.ok = true;
    return u;
}

// Inflates into a 32 KiB chunk at a time, appending each chunk after checking the output cap. The
// loop ends on stream end, on any error, or on a buffer error once the input is used up.
Unpacked unpackZlib(const std::uint8_t* d, std::size_t n, std::size_t maxOut) {
    Unpacked u;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        u.why = "压缩数据无法解开";
        return u;
    }
    zs.next_in = const_cast<Bytef*>(d);
    // avail_in is a zlib uInt, so the length is clamped to fit it.
    zs.avail_in = uInt(std::min<std::size_t>(n, 0x7FFFFFFF));
    std::uint8_t chunk[1 << 15];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - zs.avail_out;
        // The cap is checked before appending, so the output never grows past maxOut; the bytes
        // already gathered are kept.
        if (u.bytes.size() + got > maxOut) {
            rc = Z_MEM_ERROR;
            u.why = "压缩数据解开后过大";
            break;
        }
        u.bytes.insert(u.bytes.end(), chunk, chunk + got);
        // No progress with all input used means the stream was cut short; it is left without
        // Z_STREAM_END, so it is reported as damaged while the bytes inflated so far are kept.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    if (rc == Z_STREAM_END) {
        u.ok = true;
        // Only the input zlib actually used is counted, leaving any bytes after the stream for the
        // caller.
        u.consumed = n - zs.avail_in;
    } else if (!u.why) {
        // Z_NEED_DICT means the stream asks for a preset dictionary, which is not supplied here.
        u.why = rc == Z_NEED_DICT ? "压缩数据引用了预置字典，无法解开" : "压缩数据已损坏";
    }
    inflateEnd(&zs);
    return u;
}

// --- The reader ------------------------------------------------------------------

struct Font {
    std::string name;
    double height = 0;  // logical units
    // Radians, converted from 65536ths of a turn.
    double rotation = 0;
    // Factors where 1 is normal, taken from 1024ths (1024 gives 1.0).
    double widthScale = 1, spacing = 1;
    // Slant angle in radians.
    double oblique = 0;
    // Bits read by emitText: 0x2 mirrors in X, 0x4 mirrors in Y, 0x8 underlines and 0x10
    // overlines.
    std::uint32_t flags = 0;
    bool bold = false, italic = false;
};

struct Block {
    bool preview = false;  // inside a thumbnail or preview block of a 0.55 file
};

// Holds all rendition state between opcodes and writes primitives to the builder. run must be
// called once per stream; nested decompressed streams reuse the same object, so attributes and the
// relative origin carry across block boundaries.
class W2dParser {
public:
    // Starts from the default colour map and the 1252 code page until the stream says otherwise.
    W2dParser(SheetBuilder& b, bool placementFromStream, std::map<std::string, int>& counts,
              Diagnostics& diag, const std::atomic<bool>* cancel)
        : b_(b), fromStream_(placementFromStream), counts_(counts), diag_(diag), cancel_(cancel) {
        const auto& map = defaultColorMap();
        colorMap_.assign(map.begin(), map.end());
        decoder_.setCodepage("ANSI_1252");
    }

    // Resets the outcome, checks the header, reads the revision and runs the opcode loop over the
    // bytes after the 12-byte header.
    W2dOutcome run(std::span<const std::uint8_t> bytes) {
        out_ = {};
        // A header such as "(W2D V06.00)" is exactly 12 bytes; anything shorter or with another
        // prefix is left unrecognised and unread.
        if (bytes.size() < 12 ||
            (std::memcmp(bytes.data(), "(W2D V", 6) != 0 && std::memcmp(bytes.data(), "(DWF V", 6) != 0))
            return out_;
        out_.recognised = true;
        auto digit = [&](int i) {
            return bytes[std::size_t(i)] >= '0' && bytes[std::size_t(i)] <= '9' ? bytes[std::size_t(i)] - '0'
                                                                                : 0;
        };
        // Digits at offsets 6, 7, 9 and 10 form the revision: "06.00" gives (0*10+6)*100+0 = 600
        // and "00.55" gives 55. A non-digit counts as 0.
        out_.revision = (digit(6) * 10 + digit(7)) * 100 + digit(9) * 10 + digit(10);
        revision_ = out_.revision;
        Cursor in(bytes.data() + 12, bytes.size() - 12);
        // loop returns true only when the input runs out with no stop, truncation or failure.
        out_.complete = loop(in, 0);
        return out_;
    }

private:
    SheetBuilder& b_;
    bool fromStream_;
    std::map<std::string, int>& counts_;
    Diagnostics& diag_;
    const std::atomic<bool>* cancel_;
    dxf::TextDecoder decoder_;
    W2dOutcome out_;
    // Overwritten by run before any opcode is read; revision checks such as the colour byte order
    // and the text layout read it.
    int revision_ = 600;
    // Shared by the top-level loop and every nested loop, so once it is set, each enclosing loop
    // ends as well.
    bool stopped_ = false;

    // Rendition.
    LPoint current_;  // origin of relative coordinates
    // Indexed colours, images of format 0x0004 and Color by index all read this map; ColorMap
    // opcodes replace it only when every entry parsed.
    std::vector<W2dColor> colorMap_;
    // ARGB; an alpha of zero makes style() mark primitives invisible.
    W2dColor color_ = 0xFF000000;
    bool fill_ = false;
    bool visible_ = true;
    double weight_ = 0;  // logical units
    // 1 draws solid; only values above 1 with a known dash list get a linetype.
    int pattern_ = 1;
    std::string layer_ = "0";
    // Layer names by number, so a later opcode that gives only the number still gets the name.
    std::map<std::int64_t, std::string> layerNames_;
    // Kept current by the N, n, 0x0E and Node opcodes.
    std::int64_t objectNode_ = 0;
    Font font_;
    Block block_;
    std::vector<Vec2> pts_;  // scratch

    // A null pointer means the read cannot be cancelled.
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    // Tallies primitives by family name into the caller's map.
    void count(const char* family) { ++counts_[family]; }

    // --- points
    Vec2 rel16(Cursor& in) {
        // Both deltas are added to the running origin: from (100, 100), deltas (-5, 20) give (95,
        // 120), which becomes the origin for the next relative point.
        const std::int16_t dx = in.i16(), dy = in.i16();
        current_.x += dx;
        current_.y += dy;
        return {double(current_.x), double(current_.y)};
    }
    Vec2 rel32(Cursor& in) {
        const std::int32_t dx = in.i32(), dy = in.i32();
        current_.x += dx;
        current_.y += dy;
        return {double(current_.x), double(current_.y)};
    }
    // Absolute "x,y" as used by the ASCII opcodes; it leaves the relative origin untouched.
    static std::optional<Vec2> asciiPoint(Cursor& in) {
        const auto x = in.integer();
        if (!x || !in.expect(',')) return std::nullopt;
        const auto y = in.integer();
        if (!y) return std::nullopt;
        return Vec2{double(*x), double(*y)};
    }
    // Count of a binary operand: one byte, 0 meaning 256 plus a 16-bit extension.
    static std::int64_t binaryCount(Cursor& in) {
        const std::uint8_t c = in.u8();
        // A single byte 5 means 5; bytes 0x00 0x10 0x00 mean 256 + 16 = 272.
        return c ? c : 256 + std::int64_t(in.u16());
    }
    // Checks a point count before any point is read, so a huge count cannot drive a long loop.
    // Over the limit it warns and stops the sheet; too few bytes marks the cursor short, which the
    // loop reports as truncation. For example, 1000 points at 8 bytes each need 8000 bytes left.
    bool pointsFit(std::int64_t count, Cursor& in, std::size_t bytesPerPoint) {
        if (count < 0 || count > limits::kMaxW2dPoints) {
            diag_.warn(WarningCode::LimitHit, "W2D 图元的点数超出上限，图纸其余部分未读取");
            return false;
        }
        if (std::uint64_t(count) * bytesPerPoint > in.left()) {
            in.markShort();
            return false;
        }
        return true;
    }

    // --- style of the next primitive
    DrawStyle style() {
        DrawStyle s;
        // Only the low 24 bits go out as RGB; alpha decides visibility on the next line.
        s.rgb = std::int32_t(color_ & 0xFFFFFF);
        s.visible = visible_ && (color_ >> 24) != 0;
        s.layer = layer_;
        // Weight is in logical units, so the placement scale turns it into millimetres.
        s.weightMm = weight_ * b_.placement().scale();
        // The linetype is defined on the builder each time a patterned primitive is styled;
        // patterns without a dash list stay solid.
        if (pattern_ > 1 && !linePatternMm(pattern_).empty()) {
            s.linetype = std::string(linePatternName(pattern_));
            b_.defineLinetype(s.linetype, linePatternMm(pattern_));
        }
        return s;
    }
    // False inside a thumbnail or preview block; all emit functions check it so preview copies of
    // the drawing are not drawn twice.
    bool drawing() const { return !block_.preview; }

    // --- primitives
    void emitPolyline(bool fillable) {
        if (!drawing()) return;
        // Filling needs fill mode, a fillable opcode and at least three points; otherwise an
        // outline is drawn and two points count as a line.
        if (fill_ && fillable && pts_.size() >= 3) {
            count("polygon");
            b_.fill({pts_}, style());
        } else {
            count(pts_.size() == 2 ? "line" : "polyline");
            b_.polyline(pts_, false, style());
        }
    }
    // A full circle ignores start and end and sweeps 0 to 2π.
    void emitCircle(Vec2 c, double r, double start, double end, bool full) {
        if (!drawing()) return;
        count("circle");
        b_.ellipse(c, {r, 0}, {0, r}, full ? 0 : start, full ? 2 * kPi : end, fill_, style());
    }
    void emitEllipse(Vec2 c, double rh, double rv, double start, double end, double tilt) {
        if (!drawing()) return;
        count("ellipse");
        // Equal start and end mean a full ellipse, as with the 0, 0 that the ASCII 'E' opcode
        // passes.
        const bool full = start == end;
        // Axis vectors rotated by the tilt: a tilt of 16384 units (π/2) gives u = (0, rh) and v =
        // (-rv, 0).
        const Vec2 u{rh * std::cos(tilt), rh * std::sin(tilt)}, v{-rv * std::sin(tilt), rv * std::cos(tilt)};
        b_.ellipse(c, u, v, full ? 0 : start, full ? 2 * kPi : end, fill_, style());
    }
    void emitText(Vec2 pos, const std::string& text, bool underline, bool overline) {
        if (!drawing() || text.empty()) return;
        count("text");
        const double rot = font_.rotation;
        const double h = font_.height != 0 ? std::fabs(font_.height) : 1;  // some writers give it negative
        const Vec2 adv{std::cos(rot), std::sin(rot)};
        // The up vector carries the text height: with rotation 0 and height 250, up is (0, 250)
        // and the advance direction is (1, 0).
        Vec2 up{-std::sin(rot) * h, std::cos(rot) * h};
        if (font_.flags & 0x4) up = {-up.x, -up.y};  // mirrored in Y
        TextLook look;
        look.font = font_.name;
        look.widthFactor = font_.widthScale;
        look.spacing = font_.spacing;
        look.oblique = font_.oblique;
        look.bold = font_.bold;
        look.italic = font_.italic;
        // Font flags add scoring even when the opcode itself asked for none.
        look.underline = underline || (font_.flags & 0x8);
        look.overline = overline || (font_.flags & 0x10);
        Vec2 advance = adv;
        if (font_.flags & 0x2) advance = {-adv.x, -adv.y};  // mirrored in X
        b_.text(pos, advance, up, text, look, style());
    }

    // --- strings
    std::string utf16(const std::vector<std::uint16_t>& units) {
        std::string out;
        for (std::size_t k = 0; k < units.size(); ++k) {
            char32_t cp = units[k];
            if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
                units[k + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
            if (cp == 0) break;
            dxf::appendUtf8(out, cp);
        }
        return out;
    }
    // A <T> string: 'quoted', "hex UTF-16", {count UTF-16} or a bare token.
    std::string string(Cursor& in) {
        in.skipSpace();
        const int c = in.peek();
        if (c == '{') {
            in.get();
            // Little-endian count of UTF-16 units, each read as two bytes.
            const std::int32_t n = in.i32();
            // Needs 2 bytes per unit plus the closing '}' before allocating, so a false count
            // cannot reserve a large vector.
            if (n < 0 || std::uint64_t(n) * 2 + 1 > in.left()) {
                in.markShort();
                return {};
            }
            std::vector<std::uint16_t> units(static_cast<std::size_t>(n));
            for (auto& u : units) u = in.u16();
            // A missing '}' marks the cursor short, so the loop reports the stream as truncated.
            if (in.get() != '}') in.markShort();
            return utf16(units);
        }
        if (c == '"') {
            in.get();
            std::vector<std::uint16_t> units;
            std::uint16_t u = 0;
            int nibbles = 0;
            // Every four hex digits make one unit and other characters are ignored: "00410042"
            // gives "AB". Digits left over when the quote closes are dropped.
            while (!in.end()) {
                const int ch = in.get();
                if (ch == '"') break;
                int v = -1;
                if (ch >= '0' && ch <= '9')
                    v = ch - '0';
                else if (ch >= 'a' && ch <= 'f')
                    v = ch - 'a' + 10;
                else if (ch >= 'A' && ch <= 'F')
                    v = ch - 'A' + 10;
                if (v < 0) continue;
                u = std::uint16_t(u << 4 | v);
                if (++nibbles == 4) {
                    units.push_back(u);
                    u = 0;
                    nibbles = 0;
                }
            }
            return utf16(units);
        }
        std::string raw;
        // Backslash takes the next byte literally; the string is cut just past 1 MiB.
        if (c == '\'') {
            in.get();
            while (!in.end()) {
                int ch = in.get();
                if (ch == '\\') {
                    ch = in.get();
                    if (ch < 0) break;
                } else if (ch == '\'') {
                    break;
                }
                raw.push_back(char(ch));
                if (raw.size() > (1u << 20)) break;
            }
        } else {
            // A bare token may run up to 64 KiB, ending at white space or a parenthesis.
            raw = in.token(1u << 16);
        }
        // Byte strings go through the current code page, which CodePage can change.
        return decoder_.decode(raw);
    }

    // Past the ')' that closes the extended ASCII opcode being read (the
    // opening '(' already taken): quotes, escapes and binary runs inside
    // skipped as such.
    bool skipToClose(Cursor& in, int depth = 1) {
        bool quoted = false;
        while (!in.end()) {
            const int c = in.get();
            // The escaped byte is taken without being looked at, so an escaped quote or paren does
            // not change the state.
            if (c == '\\') {
                in.get();
            } else if (c == '\'') {
                // Parens and braces inside a quoted string are ignored.
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                // Depth is capped so deeply nested input stops with a warning rather than running
                // on.
                if (++depth > limits::kMaxW2dParenDepth) {
                    diag_.warn(WarningCode::Truncated, "W2D 数据嵌套过深，图纸其余部分未读取");
                    return false;
                }
            } else if (!quoted && c == ')') {
                if (--depth <= 0) return true;
            } else if (!quoted && c == '{') {
                const std::uint32_t n = in.u32();
                if (n == 0 || !in.skip(n)) return false;
            }
        }
        // Input ran out before the matching ')', so the cursor is marked short.
        in.markShort();
        return false;
    }

    // --- the opcode loop
    bool loop(Cursor& in, int nesting) {
        while (!stopped_) {
            in.skipSpace();
            // A clean end of input is the only way this loop returns true.
            if (in.end()) return true;
            // Checked before each opcode, so cancellation or a builder that no longer accepts
            // output ends every nested loop through stopped_.
            if (cancelled() || !b_.accepting()) {
                stopped_ = true;
                return false;
            }
            // Remembered to detect an opcode that consumed nothing.
            const std::size_t at = in.pos();
            const int op = in.get();
            bool ok = true;
            switch (op) {
                case '(': ok = extendedAscii(in, nesting); break;
                case '{': ok = extendedBinary(in, nesting); break;
                case ')': break;  // closes a block opcode such as (DrawingInfo
                default: ok = singleByte(in, op); break;
            }
            // Truncation takes precedence over the opcode's own result and is reported once here.
            if (in.isShort()) {
                diag_.truncated("W2D 图形数据");
                return false;
            }
            if (!ok) return false;
            if (in.pos() == at) return false;  // no progress: never spin
        }
        return !stopped_;
    }

    // Used both for unknown opcode bytes and for ASCII opcodes whose operands do not parse;
    // returning false ends the sheet after the warning.
    bool unknownOpcode(int op) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "W2D 数据含有无法识别的指令 0x%02X，图纸其余部分未读取", op & 0xFF);
        diag_.warn(WarningCode::DamagedObject, msg);
        return false;
    }

    // Returns false only to stop reading; attributes change state and drawing opcodes emit through
    // the helpers below.
    bool singleByte(Cursor& in, int op) {
        switch (op) {
            // --- attributes
            case 0x03: {  // Ctrl-C: RGBA (BGRA before 0.33)
                std::uint8_t c[4] = {in.u8(), in.u8(), in.u8(), in.u8()};
                // Before revision 33 the bytes come as B, G, R, A, so swapping the first and third
                // puts them in R, G, B order.
                if (revision_ < 33) std::swap(c[0], c[2]);
                color_ =
                    std::uint32_t(c[3]) << 24 | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
                return true;
            }
            case 'c': setIndexedColor(in.u8()); return true;
            case 'C': {
                const auto i = in.integer();
                if (!i) return unknownOpcode(op);
                setIndexedColor(*i);
                return true;
            }
            case 'F': fill_ = true; return true;
            case 'f': fill_ = false; return true;
            case 'V': visible_ = true; return true;
            case 'v': visible_ = false; return true;
            // Negative weights become 0.
            case 0x17: weight_ = std::max<std::int32_t>(in.i32(), 0); return true;  // Ctrl-W
            case 0xAC: setLayer(binaryCount(in), nullptr); return true;
            // The pattern number is capped so it stays well inside int.
            case 0xCC: pattern_ = int(std::min<std::int64_t>(binaryCount(in), 1 << 20)); return true;
            // Sets the relative origin absolutely, so the next relative point counts from here.
            case 'O': current_ = {in.i32(), in.i32()}; return true;
            case 'N': objectNode_ = in.i32(); return true;
            // 'n' adjusts the node by a 16-bit delta and 0x0E steps it by one.
            case 'n': objectNode_ += in.i16(); return true;
            case 0x0E: ++objectNode_; return true;
            case 0x06: return binaryFont(in);
            case 'G':
            case 'S':  // marker (macro) index and size: markers are drawn as dots
                // The operand is read and discarded.
                in.integer();
                return true;
            // The 32-bit operand is read and discarded.
            case 's': in.i32(); return true;
            // --- drawing
            case 0x0C: {  // Ctrl-L: line, 16-bit relative
                // The second point's delta counts from the first point, since rel16 moves the
                // origin.
                pts_ = {rel16(in)};
                pts_.push_back(rel16(in));
                emitPolyline(false);
                return true;
            }
            case 'l': {
                pts_ = {rel32(in)};
                pts_.push_back(rel32(in));
                emitPolyline(false);
                return true;
            }
            case 'L': {
                // Absolute points; the relative origin is not changed.
                const auto a = asciiPoint(in), b = asciiPoint(in);
                if (!a || !b) return unknownOpcode(op);
                pts_ = {*a, *b};
                emitPolyline(false);
                return true;
            }
            case 0x8C: {  // several 16-bit lines
                // A plain byte count: 0 means no lines here, with no 256 extension.
                const int n = in.u8();
                // Stops early once the cursor runs short, so a false count does not loop over
                // zeros.
                for (int k = 0; k < n && !in.isShort(); ++k) {
                    pts_ = {rel16(in)};
                    pts_.push_back(rel16(in));
                    emitPolyline(false);
                }
                return true;
            }
            case 0x10:
            case 'p':
            case 0x14:
            case 't':
            case 'w':
            case 0x8D:
            case 'm': {
                // Letter opcodes carry 32-bit deltas (8 bytes a point); control-byte opcodes carry
                // 16-bit deltas (4 bytes).
                const bool wide = op == 'p' || op == 't' || op == 'w' || op == 'm';
                const std::int64_t n = binaryCount(in);
                if (!pointsFit(n, in, wide ? 8 : 4)) return false;
                pts_.clear();
                for (std::int64_t k = 0; k < n; ++k) pts_.push_back(wide ? rel32(in) : rel16(in));
                // The opcode decides whether the points become a polyline or polygon, a triangle
                // strip or markers.
                finishPointSet(op);
                return true;
            }
            case 'P':
            case 'T':
            case 'M': {
                const auto n = in.integer();
                // A missing, negative or oversized ASCII count is treated like an unknown opcode.
                if (!n || *n < 0 || *n > limits::kMaxW2dPoints) return unknownOpcode(op);
                pts_.clear();
                for (std::int64_t k = 0; k < *n; ++k) {
                    const auto p = asciiPoint(in);
                    if (!p) return unknownOpcode(op);
                    pts_.push_back(*p);
                }
                finishPointSet(op);
                return true;
            }
            case 0x0B:
            case 'k': return binaryContours(in, op == 'k');
            case 0x07:
            case 'g':
            case 0x11:
            case 'q': {  // Gouraud polytriangle / polyline
                // Each vertex carries 4 colour bytes besides its coordinates, hence 12 or 8 bytes
                // a point.
                const bool wide = op == 'g' || op == 'q';
                const std::int64_t n = binaryCount(in);
                if (!pointsFit(n, in, wide ? 12 : 8)) return false;
                pts_.clear();
                W2dColor first = 0;
                for (std::int64_t k = 0; k < n; ++k) {
                    pts_.push_back(wide ? rel32(in) : rel16(in));
                    // Colour bytes are read for every vertex to stay in step, but only the first
                    // vertex's colour is kept.
                    const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8(), a = in.u8();
                    if (!k)
                        first = std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
                }
                // 0x11 and 'q' are polylines; 0x07 and 'g' are triangle strips.
                gouraud(op == 0x11 || op == 'q', first);
                return true;
            }
            case 0x12: {  // Ctrl-R: circle, 16-bit
                const Vec2 c = rel16(in);
                emitCircle(c, in.u16(), 0, 0, true);
                return true;
            }
            case 'r': {
                const Vec2 c = rel32(in);
                emitCircle(c, in.u32(), 0, 0, true);
                return true;
            }
            case 0x92: {
                const Vec2 c = rel32(in);
                const double r = in.u32();
                const std::uint16_t s = in.u16(), e = in.u16();
                // Angles are in 65536ths of a turn: s = 0 and e = 16384 give a quarter arc from 0
                // to π/2; equal values give a full circle.
                emitCircle(c, r, s * kAngleUnit, e * kAngleUnit, s == e);
                return true;
            }
            case 'R': {
                const auto c = asciiPoint(in);
                const auto r = in.integer();
                if (!c || !r) return unknownOpcode(op);
                emitCircle(*c, double(*r), 0, 0, true);
                return true;
            }
            case 'e': {
                const Vec2 c = rel32(in);
                const double rh = in.u32(), rv = in.u32();
                const std::uint16_t s = in.u16(), e = in.u16(), tilt = in.u16();
                emitEllipse(c, rh, rv, s * kAngleUnit, e * kAngleUnit, tilt * kAngleUnit);
                return true;
            }
            case 'E': {
                const auto c = asciiPoint(in), r = asciiPoint(in);
                if (!c || !r) return unknownOpcode(op);
                // The second point gives the two radii; the ellipse is full and untilted.
                emitEllipse(*c, r->x, r->y, 0, 0, 0);
                return true;
            }
            case 0x02:
            case 'b': {  // Bézier chain, 16- and 32-bit relative
                const bool wide = op == 'b';
                const std::int64_t n = binaryCount(in);
                // n segments take 3n + 1 points, sharing end points: n = 2 needs 7 points.
                if (!pointsFit(n * 3 + 1, in, wide ? 8 : 4)) return false;
                pts_.clear();
                for (std::int64_t k = 0; k < n * 3 + 1; ++k) pts_.push_back(wide ? rel32(in) : rel16(in));
                emitBezier();
                return true;
            }
            case 'x':
            case 0x18: return binaryText(in, op);
            default: return unknownOpcode(op);
        }
    }

    // An index outside the current map warns and falls back to opaque black.
    void setIndexedColor(std::int64_t i) {
        if (i < 0 || i >= std::int64_t(colorMap_.size())) {
            diag_.warn(WarningCode::ValueClamped, "W2D 颜色索引超出颜色表，已按黑色绘制");
            color_ = 0xFF000000;
            return;
        }
        color_ = colorMap_[std::size_t(i)];
    }

    void setLayer(std::int64_t number, const std::string* name) {
        // An empty name does not replace one already known for that number.
        if (name && !name->empty()) layerNames_[number] = *name;
        auto it = layerNames_.find(number);
        // After (Layer 3 'Walls'), a binary layer opcode with 3 selects "Walls"; a number never
        // named, say 7, is used as the name "7".
        layer_ = it != layerNames_.end() ? it->second : std::to_string(number);
    }

    // Maps the point-set opcode to a primitive; 0x8D, 'm' and 'M' fall through to the default as
    // markers.
    void finishPointSet(int op) {
        if (!drawing()) return;
        switch (op) {
            case 0x10:
            case 'p':
            case 'P': emitPolyline(true); break;
            case 0x14:
            case 't':
            case 'T':
            // 'w' points are drawn as a triangle strip.
            case 'w':
                count("polytriangle");
                b_.triangleStrip(pts_, style());
                break;
            default: {  // markers
                count("marker");
                const DrawStyle s = style();
                // Each marker becomes a single point, all sharing one style.
                for (const Vec2& p : pts_) b_.point(p, s);
            }
        }
    }

    // Shading is not reproduced: the current colour is swapped for the first vertex's colour while
    // drawing, and a warning is issued each time.
    void gouraud(bool line, W2dColor first) {
        if (!drawing()) return;
        count("gouraud");
        const W2dColor keep = color_;
        color_ = first;  // shading drawn flat in the first vertex's colour
        if (line)
            b_.polyline(pts_, false, style());
        else
            b_.triangleStrip(pts_, style());
        // Restored so later primitives keep the colour set before the shaded one.
        color_ = keep;
        diag_.warn(WarningCode::Other, "渐变着色的图元以单色显示");
    }

    void emitBezier() {
        if (!drawing()) return;
        count("bezier");
        // The fill flag is passed on, so a closed chain can be filled.
        b_.bezier(pts_, fill_, style());
    }

    // Reads a count of loops, then each loop's point count, then all points; the loops are filled
    // together as one shape.
    bool binaryContours(Cursor& in, bool wide) {
        const std::int64_t sets = binaryCount(in);
        // Each loop count needs at least one byte, so a false loop count is caught before the
        // counts are read.
        if (!pointsFit(sets, in, 1)) return false;
        std::vector<std::int64_t> counts;
        std::int64_t total = 0;
        for (std::int64_t k = 0; k < sets; ++k) {
            counts.push_back(binaryCount(in));
            total += counts.back();
        }
        // The summed point count is checked against the limit and the remaining bytes before any
        // point is read.
        if (!pointsFit(total, in, wide ? 8 : 4)) return false;
        std::vector<std::vector<Vec2>> loops;
        for (std::int64_t c : counts) {
            loops.emplace_back();
            // Points continue one relative chain across loop boundaries.
            for (std::int64_t k = 0; k < c; ++k) loops.back().push_back(wide ? rel32(in) : rel16(in));
        }
        emitContours(loops);
        return true;
    }

    void emitContours(const std::vector<std::vector<Vec2>>& loops) {
        if (!drawing()) return;
        count("contour");
        b_.fill(loops, style());
    }

    // A field mask says which operands follow, in bit order; fields not present keep their
    // previous values.
    bool binaryFont(Cursor& in) {
        const std::uint16_t fields = in.u16();
        if (fields & 0x0001) font_.name = string(in);
        if (fields & 0x0002) in.u8();  // charset
        if (fields & 0x0004) in.u8();  // pitch
        if (fields & 0x0008) in.u8();  // family
        if (fields & 0x0010) {
            const std::uint8_t style = in.u8();
            font_.bold = style & 0x01;
            font_.italic = style & 0x02;
        }
        if (fields & 0x0020) font_.height = in.i32();
        // 65536ths of a turn to radians.
        if (fields & 0x0040) font_.rotation = in.u16() * kAngleUnit;
        // 1024ths: 512 gives 0.5, and 0 is raised to 1, giving 1/1024.
        if (fields & 0x0080) font_.widthScale = std::max<int>(in.u16(), 1) / 1024.0;
        if (fields & 0x0100) font_.spacing = std::max<int>(in.u16(), 1) / 1024.0;
        if (fields & 0x0200) font_.oblique = in.u16() * kAngleUnit;
        if (fields & 0x0400) font_.flags = in.u32();
        return true;
    }

    // Over- and underscore position lists of binary text: a count one above
    // the number of positions, then the positions.
    static bool scoring(Cursor& in) {
        // A count byte of 3 means two positions follow, so it returns true; a count of 1 means
        // none.
        const std::int64_t n = binaryCount(in) - 1;
        for (std::int64_t k = 0; k < n && !in.isShort(); ++k) binaryCount(in);
        return n > 0;
    }

    bool binaryText(Cursor& in, int op) {
        // Before revision 32 the text opcodes use the older layout with inline font settings.
        if (revision_ < 32) return oldBinaryText(in, op);
        const Vec2 pos = rel32(in);
        const std::string text = string(in);
        bool over = false, under = false;
        if (op == 0x18) {
            over = scoring(in);
            under = scoring(in);
            // 32 bytes of bounds are skipped unread.
            in.skip(32);                        // bounds
            // From revision 600 another position list follows and is skipped.
            if (revision_ >= 600) scoring(in);  // reserved
        }
        emitText(pos, text, under, over);
        return true;
    }

    // Text as files before 0.32 wrote it: its font settings inline.
    bool oldBinaryText(Cursor& in, int op) {
        if (op == 'x') {
            // Read as signed and raised to at least 1 before conversion from 1024ths.
            font_.widthScale = std::max<int>(in.i16(), 1) / 1024.0;
            font_.spacing = std::max<int>(in.i16(), 1) / 1024.0;
            font_.flags = in.u32();
            // Cast to 16 bits unsigned so a negative value wraps into the 0 to 65535 angle range.
            font_.oblique = std::uint16_t(in.i16()) * kAngleUnit;
            scoring(in);
            scoring(in);
        }
        // These font settings stay in effect for later text as well.
        font_.rotation = std::uint16_t(in.i16()) * kAngleUnit;
        font_.height = in.i32();
        const Vec2 pos = rel32(in);
        if (op == 'x') in.skip(32);
        const std::int64_t n = binaryCount(in);
        // Each character is one 2-byte UTF-16 unit.
        if (!pointsFit(n, in, 2)) return false;
        std::vector<std::uint16_t> units(static_cast<std::size_t>(n));
        for (auto& u : units) u = in.u16();
        emitText(pos, utf16(units), false, false);
        return true;
    }

    // --- extended ASCII
    bool extendedAscii(Cursor& in, int nesting) {
        // The opcode name follows the '(' directly; names longer than 40 bytes are cut and so
        // match nothing but the default skip.
        const std::string name = in.token(40);
        if (name == "EndOfDWF") {
            // Ends this loop and every enclosing loop through stopped_.
            stopped_ = true;
            return true;
        }
        if (name == "DrawingInfo") return true;  // a block of opcodes; its ')' is met later
        // The operands are parsed, then skipToClose consumes whatever remains up to the matching
        // ')'.
        if (name == "Color") return asciiColor(in, false) && skipToClose(in);
        if (name == "Background") return asciiColor(in, true) && skipToClose(in);
        if (name == "ColorMap") return asciiColorMap(in) && skipToClose(in);
        if (name == "LineWeight") {
            if (const auto w = in.integer()) weight_ = double(std::max<std::int64_t>(*w, 0));
            return skipToClose(in);
        }
        if (name == "LinePattern") {
            const std::string p = in.token();
            // An unknown name gives 0, which is turned into solid with a warning.
            pattern_ = linePatternId(p);
            if (!pattern_ && !p.empty()) {
                diag_.warn(WarningCode::Other, "未知的 W2D 线型以实线显示");
                pattern_ = 1;
            }
            return skipToClose(in);
        }
        if (name == "DashPattern") {
            diag_.warn(WarningCode::Other, "自定义 W2D 虚线样式以实线显示");
            return skipToClose(in);
        }
        if (name == "Layer") {
            // A layer number, then an optional name; without a number nothing changes.
            const auto n = in.integer();
            in.skipSpace();
            std::string layerName;
            if (in.peek() != ')') layerName = string(in);
            if (n) setLayer(*n, &layerName);
            return skipToClose(in);
        }
        if (name == "Font") return asciiFont(in);
        if (name == "Text") return asciiText(in);
        if (name == "Circle") {
            const auto c = asciiPoint(in);
            const auto r = in.integer();
            const auto se = asciiPoint(in);
            if (c && r) {
                // Full when no start and end pair is given or the two are equal.
                const bool full = !se || se->x == se->y;
                emitCircle(*c, double(*r), se ? se->x* kAngleUnit : 0, se ? se->y* kAngleUnit : 0, full);
            }
            return skipToClose(in);
        }
        if (name == "Ellipse") {
            const auto c = asciiPoint(in), r = asciiPoint(in), se = asciiPoint(in);
            const auto tilt = in.integer();
            if (c && r)
                emitEllipse(*c, r->x, r->y, se ? se->x * kAngleUnit : 0, se ? se->y * kAngleUnit : 0,
                            tilt ? double(*tilt) * kAngleUnit : 0);
            return skipToClose(in);
        }
        if (name == "Contour") {
            const auto sets = in.integer();
            // Points are drawn only if every loop count and every point parse and the total stays
            // within the limit; in any case skipToClose consumes the rest.
            if (sets && *sets > 0 && *sets <= limits::kMaxW2dPoints) {
                std::vector<std::int64_t> counts;
                std::int64_t total = 0;
                for (std::int64_t k = 0; k < *sets; ++k) {
                    const auto c = in.integer();
                    if (!c || *c < 0) break;
                    counts.push_back(*c);
                    total += *c;
                }
                if (total <= limits::kMaxW2dPoints && std::int64_t(counts.size()) == *sets) {
                    std::vector<std::vector<Vec2>> loops;
                    bool ok = true;
                    for (std::int64_t c : counts) {
                        loops.emplace_back();
                        for (std::int64_t k = 0; k < c && ok; ++k) {
                            const auto p = asciiPoint(in);
                            ok = p.has_value();
                            if (p) loops.back().push_back(*p);
                        }
                    }
                    if (ok) emitContours(loops);
                }
            }
            return skipToClose(in);
        }
        if (name == "Bezier") {
            const auto n = in.integer();
            // n segments need 3n + 1 points, and only a complete set is drawn.
            if (n && *n > 0 && *n * 3 + 1 <= limits::kMaxW2dPoints) {
                pts_.clear();
                for (std::int64_t k = 0; k < *n * 3 + 1; ++k) {
                    const auto p = asciiPoint(in);
                    if (!p) break;
                    pts_.push_back(*p);
                }
                if (std::int64_t(pts_.size()) == *n * 3 + 1) emitBezier();
            }
            return skipToClose(in);
        }
        if (name == "Gouraud") {
            const auto n = in.integer();
            if (n && *n > 0 && *n <= limits::kMaxW2dPoints) {
                pts_.clear();
                W2dColor first = 0;
                for (std::int64_t k = 0; k < *n; ++k) {
                    const auto p = asciiPoint(in);
                    const auto r = in.integer();
                    // Each vertex is "x,y r,g,b,a"; commas are optional and only the first
                    // vertex's colour is kept.
                    in.expect(',');
                    const auto g = in.integer();
                    in.expect(',');
                    const auto bl = in.integer();
                    in.expect(',');
                    const auto a = in.integer();
                    if (!p || !r || !g || !bl || !a) break;
                    pts_.push_back(*p);
                    if (!k)
                        first = std::uint32_t(*a & 0xFF) << 24 | std::uint32_t(*r & 0xFF) << 16 |
                                std::uint32_t(*g & 0xFF) << 8 | std::uint32_t(*bl & 0xFF);
                }
                if (std::int64_t(pts_.size()) == *n) gouraud(false, first);
            }
            return skipToClose(in);
        }
        // Both forms go to one parser; the flag only changes how an extra map-size operand is
        // read.
        if (name == "Image" || name == "Group4PNGImage") return asciiImage(in, name == "Group4PNGImage");
        if (name == "PlotInfo") return plotInfo(in);
        if (name == "CodePage") {
            // A number such as 1252 selects the "ANSI_1252" code page for later byte strings.
            if (const auto cp = in.integer()) decoder_.setCodepage("ANSI_" + std::to_string(*cp));
            return skipToClose(in);
        }
        if (name == "BlockRef") {
            const std::string kind = string(in);
            // A kind naming a thumbnail or preview suppresses drawing until another BlockRef or a
            // binary block header clears the flag.
            block_.preview =
                kind.find("Thumbnail") != std::string::npos || kind.find("Preview") != std::string::npos;
            return skipToClose(in);
        }
        if (name == "Node") {
            if (const auto n = in.integer()) objectNode_ = *n;
            return skipToClose(in);
        }
        if (name == "Embedded_Font") {
            diag_.warn(WarningCode::FontSubstituted, "图纸内嵌的字体未使用，文字以替代字体显示");
            return skipToClose(in);
        }
        if (name == "UserFillPattern" || name == "UserHatchPattern" || name == "FillPattern") {
            diag_.warn(WarningCode::Other, "W2D 填充图案以实心填充显示");
            return skipToClose(in);
        }
        (void)nesting;
        // Everything else (metadata, views, viewports, units, URLs, line
        // styles, groups, alignment) changes nothing that is drawn here.
        return skipToClose(in);
    }

    // Accepts "r,g,b,a" or a single colour-map index. Missing alpha becomes 255 and missing green
    // or blue 0: (Color 255,0,0,255) gives 0xFFFF0000. An index outside the map is ignored without
    // a warning, and a missing number leaves everything unchanged.
    bool asciiColor(Cursor& in, bool background) {
        const auto first = in.integer();
        if (!first) return true;
        W2dColor c;
        if (in.expect(',')) {
            const auto g = in.integer();
            in.expect(',');
            const auto bl = in.integer();
            in.expect(',');
            const auto a = in.integer();
            c = std::uint32_t(a.value_or(255) & 0xFF) << 24 | std::uint32_t(*first & 0xFF) << 16 |
                std::uint32_t(g.value_or(0) & 0xFF) << 8 | std::uint32_t(bl.value_or(0) & 0xFF);
        } else if (*first >= 0 && *first < std::int64_t(colorMap_.size())) {
            c = colorMap_[std::size_t(*first)];
        } else {
            return true;
        }
        // The background keeps only RGB; it goes to the outcome and does not affect primitive
        // colours.
        if (background)
            out_.background = std::int32_t(c & 0xFFFFFF);
        else
            color_ = c;
        return true;
    }

    bool asciiColorMap(Cursor& in) {
        const auto n = in.integer();
        // A size outside 1 to 256 leaves the current map in place.
        if (!n || *n < 1 || *n > 256) return true;
        std::vector<W2dColor> map;
        for (std::int64_t k = 0; k < *n; ++k) {
            const auto r = in.integer();
            in.expect(',');
            const auto g = in.integer();
            in.expect(',');
            const auto bl = in.integer();
            in.expect(',');
            const auto a = in.integer();
            if (!r || !g || !bl || !a) break;
            map.push_back(std::uint32_t(*a & 0xFF) << 24 | std::uint32_t(*r & 0xFF) << 16 |
                          std::uint32_t(*g & 0xFF) << 8 | std::uint32_t(*bl & 0xFF));
        }
        // The map is replaced only when every entry parsed, so a damaged list keeps the previous
        // colours.
        if (std::int64_t(map.size()) == *n) colorMap_ = std::move(map);
        return true;
    }

    // (Font (Name 'Arial') (Height 100) (Rotation 0) ...)
    bool asciiFont(Cursor& in) {
        for (;;) {
            in.skipSpace();
            const int c = in.get();
            if (c == ')') return true;
            if (c != '(') {
                in.back();
                return skipToClose(in);
            }
            const std::string opt = in.token(40);
            if (opt == "Name")
                font_.name = string(in);
            else if (opt == "Height")
                font_.height = double(in.integer().value_or(std::int64_t(font_.height)));
            else if (opt == "Rotation")
                font_.rotation = double(in.integer().value_or(0)) * kAngleUnit;
            else if (opt == "Widthscale")
                font_.widthScale = std::max<double>(double(in.integer().value_or(1024)), 1) / 1024.0;
            else if (opt == "Spacing")
                font_.spacing = std::max<double>(double(in.integer().value_or(1024)), 1) / 1024.0;
            else if (opt == "Oblique")
                font_.oblique = double(in.integer().value_or(0)) * kAngleUnit;
            else if (opt == "Flags")
                font_.flags = std::uint32_t(in.integer().value_or(0));
            else if (opt == "Style") {
                // Style replaces both flags: only words named in this option turn them on.
                font_.bold = font_.italic = false;
                for (std::string w = in.token(); !w.empty(); w = in.token()) {
                    font_.bold = font_.bold || w == "bold";
                    font_.italic = font_.italic || w == "italic";
                }
            }
            // Closes this sub-option; a failure ends the sheet.
            if (!skipToClose(in)) return false;
        }
    }

    // (Text x,y 'string' (Underscore (n p...)) (Overscore ...) (Bounds ...))
    bool asciiText(Cursor& in) {
        // Position and string are read first, then optional groups until the closing ')'.
        const auto pos = asciiPoint(in);
        const std::string text = string(in);
        bool under = false, over = false;
        for (;;) {
            in.skipSpace();
            const int c = in.get();
            if (c == ')') break;
            if (c != '(') {
                in.back();
                if (!skipToClose(in)) return false;
                break;
            }
            const std::string opt = in.token(40);
            if (opt == "Underscore" || opt == "Overscore") {
                // Its list sits in its own parentheses, so the skip starts at depth 2 to close
                // both the list and the option.
                in.expect('(');
                const bool any = in.integer().value_or(0) > 0;
                (opt == "Underscore" ? under : over) = any;
                if (!skipToClose(in, 2)) return false;
            } else if (!skipToClose(in)) {
                return false;
            }
        }
        // Text is drawn only when its position parsed.
        if (pos) emitText(*pos, text, under, over);
        return true;
    }

    // (PlotInfo show|hide rotation units width height left bottom right top ((m00 m01 m02)(...)(...)))
    bool plotInfo(Cursor& in) {
        in.token();    // show / hide
        in.integer();  // rotation
        const std::string units = in.token();
        // Paper width and height; the four margin values after them are read and dropped.
        const auto w = in.real(), h = in.real();
        in.real();
        in.real();
        in.real();
        in.real();
        // Identity is used wherever a matrix entry is missing or fails to parse.
        double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (in.expect('(')) {
            for (int row = 0; row < 3; ++row) {
                if (!in.expect('(')) break;
                for (int col = 0; col < 3; ++col) m[row * 3 + col] = in.real().value_or(m[row * 3 + col]);
                in.expect(')');
            }
        }
        // Any unit other than "mm" is taken as inches: 11 becomes 279.4 mm.
        const double toMm = units == "mm" ? 1.0 : 25.4;
        if (w && h && *w > 0 && *h > 0) {
            out_.hasPaper = true;
            out_.paperWidthMm = *w * toMm;
            out_.paperHeightMm = *h * toMm;
        }
        // Only a caller that asked for placement from the stream gets this matrix.
        if (fromStream_) {
            // Row vectors: (x, y, 1) times the matrix gives paper units.
            Affine a;
            a.a = m[0] * toMm;
            a.b = m[1] * toMm;
            a.c = m[3] * toMm;
            a.d = m[4] * toMm;
            a.e = m[6] * toMm;
            a.f = m[7] * toMm;
            // A singular or non-finite matrix is ignored, so the earlier placement stays.
            if (std::isfinite(a.det()) && a.det() != 0) b_.setPlacement(a);
        }
        return skipToClose(in);
    }

    // --- images
    std::shared_ptr<const std::vector<std::uint8_t>> pixels(int format, int cols, int rows,
                                                            const std::vector<W2dColor>& localMap,
                                                            const std::uint8_t* data, std::size_t size) {
        using Bytes = std::vector<std::uint8_t>;
        // Returns the bytes the builder takes as an image: JPEG and PNG as they are, raw pixel
        // formats packed by bmpFile, and null for formats not decoded here.
        switch (format) {
            case 0x0008:
            case 0x000C:  // JPEG, PNG: the file itself
                return std::make_shared<const Bytes>(data, data + size);
            case 0x0004:
            case 0x0005:
            case 0x0006:
            case 0x0007: {
                const std::size_t n = std::size_t(cols) * std::size_t(rows);
                // Bytes per pixel: 3 for RGB, 4 for RGBA, 1 for both indexed formats.
                const std::size_t per = format == 0x0006 ? 3 : format == 0x0007 ? 4 : 1;
                // Too few bytes for the stated size gives null, so only the frame is drawn.
                if (size < n * per) return nullptr;
                // Format 0x0005 uses the image's own map; 0x0004 uses the current map.
                const std::vector<W2dColor>& map = format == 0x0005 ? localMap : colorMap_;
                std::vector<std::uint32_t> argb(n);
                for (std::size_t k = 0; k < n; ++k) {
                    const std::uint8_t* p = data + k * per;
                    if (per == 1)
                        argb[k] = p[0] < map.size() ? map[p[0]] : 0xFF000000;
                    else if (per == 3)
                        argb[k] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
                    else
                        argb[k] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 |
                                  std::uint32_t(p[1]) << 8 | p[2];
                }
                // Every pixel is first converted to ARGB, then packed by bmpFile.
                return std::make_shared<const Bytes>(bmpFile(cols, rows, argb));
            }
            default: return nullptr;  // bitonal, Group 3X and Group 4 coding
        }
    }

    void emitImage(int format, int cols, int rows, LPoint lo, LPoint hi,
                   const std::vector<W2dColor>& localMap, const std::uint8_t* data, std::size_t size) {
        if (!drawing()) return;
        count("image");
        // Corners may come in any order: lo (10, 50) and hi (30, 20) give lower left (10, 20), a
        // width of 20 and a height of 30.
        const Vec2 ll{double(std::min(lo.x, hi.x)), double(std::min(lo.y, hi.y))};
        const Vec2 across{double(std::llabs(hi.x - lo.x)), 0}, upward{0, double(std::llabs(hi.y - lo.y))};
        // Empty or oversized pixel grids only get their frame, with at least 1 by 1 cells.
        if (cols <= 0 || rows <= 0 || std::int64_t(cols) * rows > limits::kMaxImagePixels) {
            diag_.warn(WarningCode::LimitHit, "嵌入的图像过大，只显示其边框");
            diag_.notDrawn("IMAGE");
            b_.imageFrame(ll, across, upward, std::max(cols, 1), std::max(rows, 1), style());
            return;
        }
        auto pic = pixels(format, cols, rows, localMap, data, size);
        // Unsupported codings and short data also end up as a frame.
        if (!pic || pic->empty()) {
            diag_.warn(WarningCode::Other, "图纸中的黑白压缩图像（Group 3/4 编码）只显示其边框");
            diag_.notDrawn("IMAGE");
            b_.imageFrame(ll, across, upward, cols, rows, style());
            return;
        }
        b_.image(ll, across, upward, cols, rows, std::move(pic), style());
    }

    bool asciiImage(Cursor& in, bool group4png) {
        const std::string format = string(in);
        in.integer();  // identifier
        // The size gives columns and rows; lo and hi are absolute corners.
        const auto size = asciiPoint(in);
        const auto lo = asciiPoint(in), hi = asciiPoint(in);
        int code = 0;
        std::string f;
        for (char ch : format) f.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
        // Order matters: "rgba" is tested before "rgb", which it contains. A format matching
        // nothing keeps code 0, which pixels rejects, so only the frame is drawn.
        if (f.find("png") != std::string::npos)
            code = 0x000C;
        else if (f.find("jpeg") != std::string::npos || f.find("jpg") != std::string::npos)
            code = 0x0008;
        else if (f.find("rgba") != std::string::npos)
            code = 0x0007;
        else if (f.find("rgb") != std::string::npos)
            code = 0x0006;
        else if (f.find("indexed") != std::string::npos)
            code = 0x0004;
        else if (f.find("mapped") != std::string::npos && f.find("group") == std::string::npos &&
                 f.find("bitonal") == std::string::npos)
            code = 0x0005;
        if (group4png && f.find("group4x") != std::string::npos) in.integer();  // colour map size
        std::vector<W2dColor> local;
        std::vector<std::uint8_t> data;
        // Reads parenthesised groups until the opcode's ')'; bytes between groups are ignored.
        for (;;) {
            in.skipSpace();
            const int c = in.get();
            // End of input also ends the loop; a truncated stream is caught by the cursor's short
            // flag.
            if (c == ')' || c < 0) break;
            if (c != '(') continue;
            in.skipSpace();
            // A word starts a named group such as Colormap; a digit starts the data group.
            if (in.peek() < '0' || in.peek() > '9') {
                const std::string word = in.token(16);
                if (word == "Colormap") {
                    // Entries are "r,g,b,a"; missing parts default as in asciiColor.
                    if (const auto n = in.integer(); n && *n > 0 && *n <= 256) {
                        for (std::int64_t k = 0; k < *n; ++k) {
                            const auto r = in.integer();
                            in.expect(',');
                            const auto g = in.integer();
                            in.expect(',');
                            const auto bl = in.integer();
                            in.expect(',');
                            const auto a = in.integer();
                            local.push_back(std::uint32_t(a.value_or(255) & 0xFF) << 24 |
                                            std::uint32_t(r.value_or(0) & 0xFF) << 16 |
                                            std::uint32_t(g.value_or(0) & 0xFF) << 8 |
                                            std::uint32_t(bl.value_or(0) & 0xFF));
                        }
                    }
                }
                if (!skipToClose(in)) return false;
                continue;
            }
            // (size hexdata)
            const auto n = in.integer();
            // The byte count is bounded before reserving, so a false count cannot reserve a huge
            // buffer.
            if (n && *n > 0 && *n <= limits::kMaxPackageMemberBytes) {
                data.reserve(std::size_t(*n));
                int hi4 = -1;
                while (!in.end() && std::int64_t(data.size()) < *n) {
                    const int ch = in.get();
                    int v = -1;
                    if (ch >= '0' && ch <= '9')
                        v = ch - '0';
                    else if (ch >= 'a' && ch <= 'f')
                        v = ch - 'a' + 10;
                    else if (ch >= 'A' && ch <= 'F')
                        v = ch - 'A' + 10;
                    else if (ch == ')') {
                        // The ')' is handed back so skipToClose closes the data group.
                        in.back();
                        break;
                    }
                    if (v < 0) continue;
                    if (hi4 < 0) {
                        hi4 = v;
                    } else {
                        // Two hex digits make one byte: "4F" gives 0x4F; a lone trailing digit is
                        // dropped.
                        data.push_back(std::uint8_t(hi4 << 4 | v));
                        hi4 = -1;
                    }
                }
            }
            if (!skipToClose(in)) return false;
        }
        // No image is drawn unless size and both corners parsed.
        if (size && lo && hi) {
            const LPoint a{std::int64_t(lo->x), std::int64_t(lo->y)},
                b{std::int64_t(hi->x), std::int64_t(hi->y)};
            // Sizes are clamped before conversion to int; emitImage then applies the pixel limit.
            emitImage(code, int(std::clamp(size->x, 0.0, 1e9)), int(std::clamp(size->y, 0.0, 1e9)), a, b,
                      local, data.data(), data.size());
        }
        return true;
    }

    // --- extended binary: '{', size, opcode, operand, '}'
    bool extendedBinary(Cursor& in, int nesting) {
        const std::uint32_t size = in.u32();
        const std::size_t start = in.pos();
        const std::uint16_t op = in.u16();
        if (in.isShort()) return false;
        // With size 10, end is start + 10, just past the '}'.
        const bool sized = size >= 3 && size - 2 <= in.left();  // the size counts the opcode and the '}'
        const std::size_t end = sized ? start + size : 0;
        auto finish = [&]() {
            if (!sized) return false;
            in.skip(end > in.pos() ? end - in.pos() : 0);
            return true;
        };
        switch (op) {
            case 0x0001: {  // colour map
                // A count byte of 0 means 256 entries.
                std::int64_t n = in.u8();
                if (!n) n = 256;
                std::vector<W2dColor> map;
                for (std::int64_t k = 0; k < n; ++k) {
                    const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8(), a = in.u8();
                    map.push_back(std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
                                  b);
                }
                // A map cut short by the end of input is not used.
                if (!in.isShort()) colorMap_ = std::move(map);
                return finish();
            }
            case 0x0002:
            case 0x0003:
            case 0x0004:
            case 0x0005:
            case 0x0006:
            case 0x0007:
            case 0x0008:
            case 0x0009:
            case 0x000C:
            case 0x000D: {
                const int cols = in.u16(), rows = in.u16();
                // Both corners continue the relative chain and are copied from the 64-bit origin.
                const LPoint lo = [&] {
                    rel32(in);
                    return current_;
                }();
                const LPoint hi = [&] {
                    rel32(in);
                    return current_;
                }();
                in.i32();  // identifier
                std::vector<W2dColor> local;
                // These formats carry their own colour map ahead of the data.
                if (op == 0x0002 || op == 0x0003 || op == 0x0005 || op == 0x000D) {
                    std::int64_t n = in.u8();
                    if (!n) n = 256;
                    for (std::int64_t k = 0; k < n; ++k) {
                        const std::uint8_t r = in.u8(), g = in.u8(), b = in.u8(), a = in.u8();
                        local.push_back(std::uint32_t(a) << 24 | std::uint32_t(r) << 16 |
                                        std::uint32_t(g) << 8 | b);
                    }
                }
                if (op == 0x0009) in.i32();  // colour map size (none)
                const std::uint32_t dataSize = in.u32();
                // Data longer than the remaining input marks the cursor short and ends the sheet.
                if (dataSize > in.left()) {
                    in.markShort();
                    return false;
                }
                // The pixels point into the input buffer and are used only by emitImage, before
                // anything else reads on.
                const std::uint8_t* data = in.here();
                in.skip(dataSize);
                emitImage(op, cols, rows, lo, hi, local, data, dataSize);
                return finish();
            }
            case 0x0010:
            case 0x0011:
            // Compressed blocks are read by compressed with the same size bounds.
            case 0x0123: return compressed(in, op, sized, end, nesting);
            case 0x0015:
            case 0x0016:
            case 0x0017:
            case 0x0018:  // thumbnail and preview block headers
                // Marks the start of a preview block; drawing stays suppressed until a header
                // below clears it.
                block_.preview = true;
                return finish();
            case 0x0012:
            case 0x0013:
            case 0x0014:
            case 0x0019:
            case 0x0020:
            case 0x0021:
            case 0x0022:
            case 0x0023:
            case 0x0024:
            case 0x0025:
            case 0x0026:
            // Any of these headers ends a preview block.
            case 0x0027: block_.preview = false; return finish();
            case 0x013E:
                diag_.warn(WarningCode::FontSubstituted, "图纸内嵌的字体未使用，文字以替代字体显示");
                return finish();
            default:
                // Without a usable size there is no way to find the block's end, so the sheet
                // stops here.
                if (!sized) {
                    diag_.warn(WarningCode::DamagedObject,
                               "W2D 数据含有长度未知的二进制块，图纸其余部分未读取");
                    return false;
                }
                return finish();
        }
    }

    // Unpacks the block and runs the opcode loop over the result with the same parser state, then
    // moves the outer cursor past the block.
    bool compressed(Cursor& in, std::uint16_t op, bool sized, std::size_t end, int nesting) {
        // The nesting cap stops compressed blocks that contain further compressed blocks from
        // expanding level after level.
        if (nesting >= limits::kMaxW2dNesting) {
            diag_.warn(WarningCode::LimitHit, "W2D 压缩数据嵌套过深（疑似压缩炸弹），已拒绝读取");
            return false;
        }
        // A sized block limits decompression to its own bytes; an unsized one may read to the end
        // of input.
        const std::size_t avail = sized ? (end > in.pos() ? end - in.pos() : 0) : in.left();
        const std::size_t maxOut = std::size_t(limits::kMaxSheetStreamBytes);
        // 0x0011 is zlib; 0x0010 and 0x0123 use the format's LZ77 coding.
        Unpacked u = op == 0x0011 ? unpackZlib(in.here(), avail, maxOut) : unpackLz(in.here(), avail, maxOut);
        if (!u.ok && u.bytes.empty()) {
            diag_.warn(WarningCode::DamagedObject,
                       std::string(u.why ? u.why : "压缩数据无法解开") + "，图纸其余部分未读取");
            return false;
        }
        // Partial output is still read, with a warning that only part could be unpacked.
        if (!u.ok)
            diag_.warn(WarningCode::Truncated,
                       std::string(u.why ? u.why : "压缩数据不完整") + "，只读取了能解开的部分");
        Cursor inner(u.bytes.data(), u.bytes.size());
        // The inner loop shares the origin, colours, layer and stopped_ with the outer stream.
        const bool innerOk = loop(inner, nesting + 1);
        if (sized) {
            in.skip(end > in.pos() ? end - in.pos() : 0);
        } else {
            // Without a size, the decompressor's consumed count locates the end, and an optional
            // '}' after it is taken.
            in.skip(u.consumed);
            in.skipSpace();
            if (in.peek() == '}') in.get();
        }
        // A block that unpacked only in part ends the outer loop after its contents are drawn.
        return innerOk && u.ok;
    }
};

}  // namespace

// A fresh parser per call, so no rendition state carries from one stream to the next.
W2dOutcome readW2d(std::span<const std::uint8_t> bytes, SheetBuilder& builder, bool placementFromStream,
                   std::map<std::string, int>& counts, Diagnostics& diagnostics,
                   const std::atomic<bool>* cancel) {
    W2dParser parser(builder, placementFromStream, counts, diagnostics, cancel);
    return parser.run(bytes);
}

}  // namespace cad::dwf
