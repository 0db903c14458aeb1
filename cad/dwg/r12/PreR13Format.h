#pragma once
// Building blocks of DWG files before R13 (AC1.2 to AC1009): the releases in
// order, and a bounded little-endian reader over the file's bytes. These
// files are byte-aligned records: no bit packing, no compression.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cad/dwg/DwgLimits.h"
#include "cad/model/Drawing.h"

namespace cad::dwg::r12 {

// In file order; the names say the release that wrote the code.
enum class Release : int {
    R1_2,   // AC1.2
    R1_3,   // AC1.3
    R1_4,   // AC1.40
    R2_0,   // AC1.50
    R2_10,  // AC2.10
    R2_21,  // AC2.21
    R2_22,  // AC2.22
    R2_4,   // AC1001
    R2_5,   // AC1002
    R2_6,   // AC1003
    R9,     // AC1004
    R9c1,   // AC1005
    R10,    // AC1006
    R11b,   // AC1007, AC1008 (betas of 11)
    R11,    // AC1009 (11 and 12)
};

// The release of a version code ("AC1009"); false for codes of R13 and later
// or anything unknown.
bool releaseFromCode(const std::string& code, Release& out);

// Reads fields at a position inside [begin, end) of the file; every read is
// checked and throws DwgError past the end.
class ByteCursor {
public:
    // A range that starts past its end (a cut file) is empty.
    ByteCursor(const std::uint8_t* data, std::size_t begin, std::size_t end)
        : data_(data), pos_(begin < end ? begin : end), end_(end) {}

    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    std::size_t left() const { return end_ - pos_; }

    void skip(std::size_t n) {
        need(n);
        pos_ += n;
    }
    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    double f64();
    Vec3 point2(double z = 0) {
        const double x = f64();
        return Vec3{x, f64(), z};
    }
    Vec3 point3() {
        const double x = f64();
        const double y = f64();
        return Vec3{x, y, f64()};
    }
    // Text with a 16-bit length, bytes as stored (the code page applies later).
    std::string text();
    // A fixed field of `n` bytes, cut at its first zero.
    std::string fixedText(std::size_t n);

private:
    void need(std::size_t n) const {
        if (n > end_ - pos_) throw DwgError("record runs past its end");
    }

    const std::uint8_t* data_;
    std::size_t pos_;
    std::size_t end_;
};

}  // namespace cad::dwg::r12
