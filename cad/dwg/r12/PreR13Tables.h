#pragma once
// The tables of a pre-R13 DWG file: fixed-size records, referred to by their
// index. Kept in file order so that the indices of the entities resolve.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cad/dwg/r12/PreR13Header.h"
#include "cad/dxf/TextDecoder.h"
#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::dwg::r12 {

struct BlockEntry {
    std::string name;
    int flags = 0;             // 1 anonymous, 2 has attributes, 4 external reference
    std::uint32_t offset = 0;  // of its BLOCK record, from the start of the block section
};

struct PreR13Tables {
    std::vector<Layer> layers;
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> styles;
    std::vector<std::string> dimStyles;
    std::vector<BlockEntry> blocks;
    // Records of the tables the model does not keep, counted for the stats.
    int views = 0, ucss = 0, vports = 0, appIds = 0;
};

PreR13Tables readPreR13Tables(const std::uint8_t* data, std::size_t size, const PreR13Header& h,
                              cad::dxf::TextDecoder& text, Diagnostics& diag);

}  // namespace cad::dwg::r12
