// Small helpers to write DWF fixtures inline: W2D opcodes byte by byte and
// zip packages built in memory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace cadtest {

// A W2D stream, opcodes appended in order; numbers little-endian as the
// format stores them.
struct W2d {
    // Everything written so far, starting with the header text; tests read it directly or through
    // bytes().
    std::string b;
    explicit W2d(const char* header = "(W2D V06.00)") : b(header) {}
    W2d& raw(const std::string& s) {
        b += s;
        return *this;
    }
    W2d& u8(int v) {
        b.push_back(char(v & 0xFF));
        return *this;
    }
    // Low byte first: 0x1234 appends 0x34 then 0x12, and only the low 16 bits of v are kept.
    W2d& u16(int v) { return u8(v).u8(v >> 8); }
    // The unsigned cast keeps the right shift from spreading the sign, so -1 becomes FF FF FF FF
    // and 0x01020304 becomes 04 03 02 01.
    W2d& i32(std::int32_t v) { return u16(int(std::uint32_t(v) & 0xFFFF)).u16(int(std::uint32_t(v) >> 16)); }
    W2d& pt32(std::int32_t dx, std::int32_t dy) { return i32(dx).i32(dy); }
    // Each delta is cut to 16 bits, so a negative one wraps: -1 is written as FF FF.
    W2d& pt16(int dx, int dy) { return u16(dx & 0xFFFF).u16(dy & 0xFFFF); }
    // An extended binary block: '{', its size (opcode and '}' counted), opcode, operand, '}'.
    W2d& block(int opcode, const std::string& operand) {
        // The counted size covers the operand, the two opcode bytes and the closing brace, so a
        // 5-byte operand gives 8.
        u8('{').i32(std::int32_t(operand.size() + 3)).u16(opcode);
        b += operand;
        return u8('}');
    }
    // Views b without copying; it dangles once the W2d is destroyed and may move after further
    // appends.
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
    }
};

// A zlib-wrapped stream at level 9; n enters as the buffer's capacity from compressBound and comes
// back as the length written, which the resize keeps.
inline std::string zlibCompressed(const std::string& s) {
    uLongf n = compressBound(uLong(s.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
              uLong(s.size()), 9);
    out.resize(n);
    return out;
}

inline std::string rawDeflated(const std::string& s) {
    z_stream zs{};
    // Window bits of -15 give raw deflate with no zlib header or checksum, the form zip members
    // hold.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Sized by deflateBound, the buffer fits the whole output, so one deflate call with Z_FINISH
    // completes the stream and total_out then trims the slack.
    std::string out(deflateBound(&zs, uLong(s.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    zs.avail_in = uInt(s.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A zip archive in memory. Members are stored, or deflated; a member's
// declared size can be forged to test what a reader trusts.
class Zip {
public:
    // The CRC covers the uncompressed data and the payload is the real one; a nonzero forgedSize
    // replaces only the uncompressed size written in both headers, and 0 keeps the true size.
    Zip& add(const std::string& name, const std::string& data, bool deflated = false,
             std::uint32_t forgedSize = 0) {
        Entry e;
        e.name = name;
        e.method = deflated ? 8 : 0;
        e.payload = deflated ? rawDeflated(data) : data;
        e.size = forgedSize ? forgedSize : std::uint32_t(data.size());
        e.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        entries_.push_back(std::move(e));
        return *this;
    }
    // The prefix goes before the first local header and offsets count from the start of the
    // result, so they include it; for zip-relative offsets a caller prepends its prefix afterwards
    // instead.
    std::string bytes(const std::string& prefix = {}) const {
        std::string out = prefix;
        std::string dir;
        for (const Entry& e : entries_) {
            // Taken before the local header is appended, so the central record points at that
            // header's signature.
            const std::uint32_t offset = std::uint32_t(out.size());
            out += header(0x04034b50, e, false, 0);
            out += e.payload;
            dir += header(0x02014b50, e, true, offset);
        }
        const std::uint32_t dirAt = std::uint32_t(out.size());
        out += dir;
        std::string end;
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, int(entries_.size()));
        put16(end, int(entries_.size()));
        put32(end, std::uint32_t(dir.size()));
        put32(end, dirAt);
        put16(end, 0);
        return out + end;
    }

private:
    struct Entry {
        std::string name, payload;
        int method = 0;
        std::uint32_t size = 0, crc = 0;
    };
    std::vector<Entry> entries_;

    static void put16(std::string& s, int v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, int(v & 0xFFFF));
        put16(s, int(v >> 16));
    }
    // Local and central records share the fields from version needed through the extra length; the
    // central one adds version made by in front and, after them, comment length, disk, attributes
    // and the local header's offset.
    static std::string header(std::uint32_t sig, const Entry& e, bool central, std::uint32_t offset) {
        std::string h;
        put32(h, sig);
        if (central) put16(h, 20);
        put16(h, 20);
        put16(h, 0);
        put16(h, e.method);
        put16(h, 0);
        put16(h, 0x21);
        put32(h, e.crc);
        // The compressed size is always the payload's real length; only the uncompressed size can
        // be forged.
        put32(h, std::uint32_t(e.payload.size()));
        put32(h, e.size);
        put16(h, int(e.name.size()));
        put16(h, 0);
        if (central) {
            put16(h, 0);
            put16(h, 0);
            put16(h, 0);
            put32(h, 0);
            put32(h, offset);
        }
        return h + e.name;
    }
};

// Views the string's bytes, so the string must outlive the span.
inline std::span<const std::uint8_t> span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace cadtest
