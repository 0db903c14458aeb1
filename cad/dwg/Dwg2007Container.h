#pragma once
// The container of 2007 DWG files (AC1021): a Reed-Solomon coded, compressed
// file header at 0x80, system pages (page map, section map) and data pages,
// reassembled into the same buffers the 2004+ container fills.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cad/dwg/DwgFile.h"

namespace cad::dwg {

// The decoded file header: where the page map and the section map are.
struct R2007FileHeader {
    std::uint64_t pageMapOffset = 0;  // from the start of the pages (0x480)
    std::uint64_t pageMapSizeComp = 0, pageMapSizeUncomp = 0, pageMapCorrection = 0;
    std::uint64_t sectionMapId = 0;
    std::uint64_t sectionMapSizeComp = 0, sectionMapSizeUncomp = 0, sectionMapCorrection = 0;
};

// Reads the file header; throws DwgError when it cannot be decoded.
R2007FileHeader readR2007FileHeader(const std::uint8_t* data, std::size_t size, Diagnostics& diag);

// A system page at `at`: `correction` copies of the compressed data, Reed-
// Solomon coded; returns the expanded data. Throws DwgError.
std::vector<std::uint8_t> readR2007SystemPage(const std::uint8_t* data, std::size_t size, std::uint64_t at,
                                              std::uint64_t sizeComp, std::uint64_t sizeUncomp,
                                              std::uint64_t correction, Diagnostics& diag);

// Fills `f` from the file bytes, throwing DwgError when the structure is unusable.
void readR2007Structure(const std::uint8_t* data, std::size_t size, DwgFile& f);

}  // namespace cad::dwg
