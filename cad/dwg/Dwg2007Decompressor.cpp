#include "cad/dwg/Dwg2007Decompressor.h"

#include <cstring>

#include "cad/dwg/DwgLimits.h"

namespace cad::dwg {

namespace {

// Literal runs are stored back to front in pieces: the last byte first, but
// pieces of four and eight bytes keep their own order. Runs of 32 are four
// pieces of eight; a shorter tail is split as below (sizes in output order),
// so the bytes s0..s6 of a run of 7 come out as s6 s5 s1 s2 s3 s4 s0.
constexpr const char* kTailPieces[32] = {
    "",      "1",      "11",  "111",  "4",     "14",     "141",  "1141",  "8",      "18",      "181",
    "1181",  "48",     "148", "1481", "11481", "88",     "818",  "1881",  "11188",  "488",     "1488",
    "11488", "111488", "888", "8188", "18188", "118188", "4888", "14888", "114888", "1488811",
};

// Source index of each output byte of a tail run, built from the pieces.
struct TailOrder {
    std::uint8_t from[32][32] = {};
    constexpr TailOrder() {
        for (std::size_t n = 0; n < 32; ++n) {
            std::size_t out = 0, end = n;
            for (const char* p = kTailPieces[n]; *p; ++p) {
                const std::size_t piece = static_cast<std::size_t>(*p - '0');
                for (std::size_t k = 0; k < piece; ++k)
                    from[n][out++] = static_cast<std::uint8_t>(end - piece + k);
                end -= piece;
            }
        }
    }
};
constexpr TailOrder kTailOrder;

class Expander {
public:
    Expander(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap)
        : src_(src), n_(n), dst_(dst), cap_(cap) {}

    std::size_t run() {
        unsigned op = next();
        std::size_t literal = 0;
        if ((op & 0xF0) == 0x20) {
            // A stream may open with a short literal run: two bytes, then its length.
            next();
            next();
            literal = next() & 7;
            if (literal == 0) throw DwgError("compressed data starts with an empty run");
        }
        while (i_ < n_) {
            if (literal == 0) literal = literalLength(op);
            copyLiteral(literal);
            literal = 0;
            if (i_ >= n_) break;
            op = next();
            std::size_t offset = 0, length = 0;
            instruction(op, offset, length);
            for (;;) {
                copyMatch(offset, length);
                literal = op & 7;
                if (literal != 0 || i_ >= n_) break;
                op = next();
                if ((op >> 4) == 0) break;  // a literal length follows
                if ((op >> 4) == 0x0F) op &= 0x0F;
                instruction(op, offset, length);
            }
        }
        return o_;
    }

private:
    unsigned next() {
        if (i_ >= n_) throw DwgError("compressed data ends early");
        return src_[i_++];
    }

    std::size_t literalLength(unsigned op) {
        std::size_t length = op + 8;
        if (length != 0x17) return length;
        unsigned n = next();
        length += n;
        if (n != 0xFF) return length;
        do {
            n = next();
            n |= next() << 8;
            length += n;
        } while (n == 0xFFFF);
        return length;
    }

    // Decodes one copy instruction; `op` becomes the byte whose low bits
    // give the literal run after the copy.
    void instruction(unsigned& op, std::size_t& offset, std::size_t& length) {
        switch (op >> 4) {
            case 0: {
                length = (op & 0x0F) + 0x13;
                offset = next();
                op = next();
                length += (op >> 3) & 0x10;
                offset += ((op & 0x78u) << 5) + 1;
                break;
            }
            case 1: {
                length = (op & 0x0F) + 3;
                offset = next();
                op = next();
                offset += ((op & 0xF8u) << 5) + 1;
                break;
            }
            case 2: {
                offset = next();
                offset |= static_cast<std::size_t>(next()) << 8;
                length = op & 7;
                if ((op & 8) == 0) {
                    op = next();
                    length += op & 0xF8;
                } else {
                    ++offset;
                    length += static_cast<std::size_t>(next()) << 3;
                    op = next();
                    length += (static_cast<std::size_t>(op & 0xF8) << 8) + 0x100;
                }
                break;
            }
            default: {
                length = op >> 4;
                offset = op & 0x0F;
                op = next();
                offset += ((op & 0xF8u) << 1) + 1;
                break;
            }
        }
    }

    void copyLiteral(std::size_t n) {
        if (n > n_ - i_) throw DwgError("literal run past the end of the input");
        if (n > cap_ - o_) throw DwgError("literal run past the end of the output");
        const std::uint8_t* s = src_ + i_;
        std::uint8_t* d = dst_ + o_;
        std::size_t left = n;
        while (left >= 32) {
            for (int piece = 3; piece >= 0; --piece) {
                std::memcpy(d, s + piece * 8, 8);
                d += 8;
            }
            s += 32;
            left -= 32;
        }
        const std::uint8_t* from = kTailOrder.from[left];
        for (std::size_t k = 0; k < left; ++k) d[k] = s[from[k]];
        i_ += n;
        o_ += n;
    }

    void copyMatch(std::size_t offset, std::size_t n) {
        if (n == 0) return;
        if (offset == 0 || offset > o_) throw DwgError("back reference outside the data");
        if (n > cap_ - o_) throw DwgError("copy past the end of the output");
        if (offset >= n) {
            std::memcpy(dst_ + o_, dst_ + o_ - offset, n);
            o_ += n;
            return;
        }
        // Overlapping copies repeat the last bytes, so go byte by byte.
        for (std::size_t k = 0; k < n; ++k, ++o_) dst_[o_] = dst_[o_ - offset];
    }

    const std::uint8_t* src_;
    std::size_t n_;
    std::size_t i_ = 0;
    std::uint8_t* dst_;
    std::size_t cap_;
    std::size_t o_ = 0;
};

}  // namespace

std::size_t decompress2007(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap) {
    if (n == 0) return 0;
    return Expander(src, n, dst, cap).run();
}

}  // namespace cad::dwg
