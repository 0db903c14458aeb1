// ACAD_TABLE drawn from its cells, for tables whose file lacks the block
// the CAD program drew: row heights and column widths, cell borders, merged
// cells, cell text with its style, height, alignment and colour, background
// fills and block cells.
#pragma once

#include "cad/annotation/Parts.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

EntityList buildTable(const Table& table);

}  // namespace cad::annotation
