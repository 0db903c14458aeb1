// Reader of W2D ("WHIP!") streams: the 2D graphics of a DWF sheet, and the
// whole content of a DWF file before version 6. ASCII and binary opcodes,
// compressed blocks; the drawing primitives go to a SheetBuilder.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "cad/dwf/SheetBuilder.h"
#include "cad/model/Diagnostics.h"

namespace cad::dwf {

struct W2dOutcome {
    bool recognised = false;  // the stream began with a W2D or DWF header
    int revision = 0;         // 600 for "V06.00", 55 for "V00.55"
    bool complete = false;    // read to its end (or to its end opcode)
    // From (PlotInfo), which streams outside a package carry: paper in mm.
    bool hasPaper = false;
    double paperWidthMm = 0, paperHeightMm = 0;
    std::int32_t background = -1;  // (Background), 0xRRGGBB; -1 none
};

// Reads `bytes` (a W2D stream, header included). Logical coordinates are
// placed by the builder's placement; with `placementFromStream`, a
// (PlotInfo) met in the stream sets that placement first. Primitives are
// counted in `counts` by opcode family ("polyline", "text", ...).
W2dOutcome readW2d(std::span<const std::uint8_t> bytes, SheetBuilder& builder, bool placementFromStream,
                   std::map<std::string, int>& counts, Diagnostics& diagnostics,
                   const std::atomic<bool>* cancel = nullptr);

}  // namespace cad::dwf
