// DXF reader: ASCII and binary DXF, R12 to 2018, into the drawing model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cad/io/LoadResult.h"
#include "cad/io/ReadContext.h"

namespace cad::dxf {

// Never throws. A file that ends early keeps what was read when that is a
// drawing, and says so with a truncation warning.
LoadResult readDxf(const std::uint8_t* data, std::size_t size, const ReadContext& context = {});

}  // namespace cad::dxf
