#pragma once
// The start of a pre-R13 DWG file: where the entity sections and the tables
// are, and the header variables the drawing needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cad/dwg/r12/PreR13Format.h"
#include "cad/model/Diagnostics.h"

namespace cad::dwg::r12 {

enum class Table : int { Block, Layer, Style, Linetype, View, Ucs, Vport, AppId, DimStyle, Vx, Count_ };

// Where one table's records lie: `count` records of `recordSize` bytes.
struct TableLoc {
    std::uint32_t recordSize = 0;
    std::uint32_t count = 0;
    std::uint32_t address = 0;
    bool present = false;
};

// One entity section: [start, start + size) of the file.
struct SectionLoc {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

struct PreR13Header {
    Release release = Release::R11;
    int headerVars = 0;  // how many variables this release stores
    SectionLoc entities, blocks, extras;
    std::array<TableLoc, static_cast<std::size_t>(Table::Count_)> tables{};
    std::size_t varsEnd = 0;  // first byte after the variables

    // Releases before 2.0 count their entities instead of giving an end.
    std::uint32_t entityCount = 0;
    std::vector<int> layerColors;  // 1.x: the colour of each numbered layer

    Vec3 insBase, extMin, extMax;
    Vec2 limMin, limMax;
    double ltScale = 1, textSize = 0.2;
    bool fillMode = true, psLtScale = true;
    int textStyle = 0;  // index into the style table
    int pdMode = 0;
    double pdSize = 0;
    int codePage = 0;  // R10 on; same numbering as later releases
};

// Reads the file's header; throws DwgError when the section pointers are
// unusable. Variables past a damaged spot keep their defaults, with a warning.
PreR13Header readPreR13Header(const std::uint8_t* data, std::size_t size, Release release, Diagnostics& diag);

}  // namespace cad::dwg::r12
