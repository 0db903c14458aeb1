/*
 * Maps version codes to releases and holds the out-of-line reads of ByteCursor. Every read first
 * calls need, which throws DwgError when the bytes are missing; only after that check does the
 * position move, so a failed read leaves the cursor where it was.
 */
#include "cad/dwg/r12/PreR13Format.h"

#include <cstring>
#include <utility>

namespace cad::dwg::r12 {

bool releaseFromCode(const std::string& code, Release& out) {
    static const std::pair<const char*, Release> kCodes[] = {
        {"AC1.2", Release::R1_2},   {"AC1.3", Release::R1_3},   {"AC1.40", Release::R1_4},
        {"AC1.50", Release::R2_0},  {"AC2.10", Release::R2_10}, {"AC2.21", Release::R2_21},
        {"AC2.22", Release::R2_22}, {"AC1001", Release::R2_4},  {"AC1002", Release::R2_5},
        {"AC1003", Release::R2_6},  {"AC1004", Release::R9},    {"AC1005", Release::R9c1},
        {"AC1006", Release::R10},   {"AC1007", Release::R11b},  {"AC1008", Release::R11b},
        {"AC1009", Release::R11},
    };
    // The oldest codes are five characters followed by a zero.
    std::string c = code;
    while (!c.empty() && c.back() == '\0') c.pop_back();
    for (const auto& [name, r] : kCodes)
        if (c == name) {
            // On a match `out` is set; on false it is left untouched.
            out = r;
            return true;
        }
    return false;
}

double ByteCursor::f64() {
    need(8);
    double d;
    std::memcpy(&d, data_ + pos_, 8);
    pos_ += 8;
    return d;
}

std::string ByteCursor::text() {
    const std::size_t n = u16();
    need(n);
    // The position advances by the full stored length n, even when the string is cut shorter at an
    // embedded zero below.
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    const auto zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

std::string ByteCursor::fixedText(std::size_t n) {
    need(n);
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    pos_ += n;
    // strnlen stops at n, so a field filled to its end with no zero still gives n characters.
    return std::string(p, strnlen(p, n));
}

}  // namespace cad::dwg::r12
