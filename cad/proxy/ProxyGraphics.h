// Proxy graphics: the little metafile a CAD program stores with an entity so
// that a reader without the entity's application can still draw it. Each
// command (circle, polyline, text, a colour or layer change, a transform) is
// turned into ordinary model entities, which the resolver draws like the
// contents of a block. The data is hostile: every count is checked against
// the bytes left, nesting is bounded, and a broken command ends the reading
// with what was read so far kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::proxy {

// What the commands refer to by number.
struct GraphicsTables {
    std::vector<std::string> layers;     // layer table, in stored order
    std::vector<std::string> linetypes;  // linetype table without BYLAYER and BYBLOCK
    const Drawing* drawing = nullptr;    // text styles by font file; may be null
    std::string codepage;                // $DWGCODEPAGE of 8-bit strings
    bool r2010OrLater = false;           // the bit coding of embedded LWPOLYLINE data
};

// What went wrong in one entity's graphics.
struct GraphicsProblems {
    bool damaged = false;                          // a command ran past its data or made no sense
    std::map<std::uint32_t, int> unknownCommands;  // by number: commands skipped
    bool cut = false;                              // a limit stopped the reading
};

// Decodes one entity's graphics into entities in world coordinates. The
// entities start as BYBLOCK on layer "0", so that they take the proxy's own
// look until a command says otherwise.
EntityList readProxyGraphics(const std::uint8_t* data, std::size_t size, const GraphicsTables& tables,
                             GraphicsProblems& problems);

// Turns the stored graphics of every proxy of the drawing (model space, paper
// space, blocks) into entities; problems become the load's warnings.
void expandProxyGraphics(Drawing& d, Diagnostics& diag);

}  // namespace cad::proxy
