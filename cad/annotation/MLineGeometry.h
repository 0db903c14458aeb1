// MLINE drawn from its vertices and its style: each element along the
// miters at its own offset, colour and linetype, the breaks an edit left,
// start and end caps (line, outer arc, inner arcs), miter lines and fill.
#pragma once

#include "cad/annotation/Parts.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

// Without a style the multiline is drawn as one line through its vertices.
EntityList buildMLine(const MLine& mline, const MLineStyle* style);

}  // namespace cad::annotation
