// LEADER and MULTILEADER drawn as the CAD program draws them: the leader
// lines (straight or spline), their arrowheads, the landing and dogleg, and
// for a multileader its content (MTEXT, with a frame when asked, or a block
// with its attribute values).
#pragma once

#include "cad/annotation/Parts.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

// `style` is the leader's dimension style with its overrides applied.
EntityList buildLeader(const Leader& leader, const DimStyle& style);

// `drawing` supplies the style and the content block's attribute
// definitions; without it the entity's own values are used.
EntityList buildMultiLeader(const MultiLeader& leader, const Drawing* drawing);

}  // namespace cad::annotation
