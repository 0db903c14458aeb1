#pragma once
// The LZ77 variant of 2007 DWG files (file header, system and data pages).

#include <cstddef>
#include <cstdint>

namespace cad::dwg {

// Expands `n` compressed bytes into at most `cap` bytes at `dst` and returns
// how many were written. Throws DwgError on a malformed stream; never reads
// past the input nor writes past `cap`.
std::size_t decompress2007(const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap);

}  // namespace cad::dwg
