#pragma once
// The entity sections of a pre-R13 DWG file: the model's entities (which may
// jump into the extra section and back), and the block section. Records are
// decoded straight into model entities; polylines collect their vertices and
// inserts their attributes up to the SEQEND record.

#include <cstddef>
#include <cstdint>

#include "cad/dwg/r12/PreR13Header.h"
#include "cad/dwg/r12/PreR13Tables.h"
#include "cad/dxf/TextDecoder.h"
#include "cad/io/ReadContext.h"
#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::dwg::r12 {

// The header's section ranges lie inside the file (readPreR13Header checks).
// `context` may stop the walk and hears how far it got.
void readPreR13Entities(const std::uint8_t* data, const PreR13Header& h, const PreR13Tables& t,
                        cad::dxf::TextDecoder& text, Drawing& d, Diagnostics& diag,
                        const ReadContext* context = nullptr);

}  // namespace cad::dwg::r12
