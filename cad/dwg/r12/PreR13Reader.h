#pragma once
// Reader of DWG files before R13 (R1.x, R2.x, R9, R10, R11/R12): header,
// tables and entity sections straight into the drawing model.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cad/io/LoadResult.h"
#include "cad/io/ReadContext.h"

namespace cad::dwg::r12 {

// True for the version codes this reader takes ("AC1009", "AC2.10", ...).
bool isPreR13Code(const std::string& code);

// Never throws; a file it cannot read gives Damaged and a short message.
LoadResult readPreR13Dwg(const std::uint8_t* data, std::size_t size, const std::string& code,
                         const ReadContext& context = {});

}  // namespace cad::dwg::r12
