// The modeller data of REGION, 3DSOLID, BODY and SURFACE entities: ACIS
// text ("SAT"), as DXF codes 1/3 and R13-R2004 DWG objects carry it,
// enciphered. The records are read far enough to draw the body's edges in
// plan: lines and elliptic arcs; edges on other curves are counted. The
// text is hostile: record and token counts are bounded and every pointer is
// checked.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::solids {

// Undoes the character cipher of stored ACIS text: each character c above
// the space becomes 159 - c.
std::string decipherAcis(std::string_view stored);

struct AcisProblems {
    std::map<std::string, int> undrawnEdges;  // by curve type ("intcurve-curve")
    bool binary = false;                      // SAB data: not read
    bool damaged = false;                     // records or pointers that made no sense
    bool cut = false;                         // a limit stopped the reading
};

// Edges of the bodies in deciphered ACIS text, in world coordinates, as
// LINE and ELLIPSE entities that start as BYBLOCK on layer "0".
EntityList acisEdges(std::string_view sat, AcisProblems& problems);

// What stayed undrawn of an entity of `type` ("3DSOLID"), into the load's
// diagnostics.
void reportAcisProblems(std::string_view type, const AcisProblems& problems, Diagnostics& diag);

}  // namespace cad::solids
