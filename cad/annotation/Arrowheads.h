// Arrowheads of dimensions and leaders: the stock shapes by their block
// names ("" or "_CLOSEDFILLED", "_DOT", "_ARCHTICK"...), drawn as the CAD
// program draws them for an arrow size, and user blocks inserted in their
// place.
#pragma once

#include <string>
#include <string_view>

#include "cad/annotation/Parts.h"

namespace cad::annotation {

enum class ArrowKind {
    ClosedFilled,
    ClosedBlank,
    Closed,
    Dot,
    ArchTick,
    Oblique,
    Open,
    Origin,
    Origin2,
    Open90,
    Open30,
    DotSmall,
    DotBlank,
    DotSmallBlank,
    BoxBlank,
    BoxFilled,
    DatumBlank,
    DatumFilled,
    Integral,
    None,
    UserBlock,
};

// The stock kind a block name stands for (case and a leading "_" do not
// matter); any other name is a user block.
ArrowKind arrowKindOf(std::string_view blockName);

// Ticks (architectural, oblique, integral) end the dimension line past the
// extension lines (DIMDLE) instead of meeting them.
bool isTick(ArrowKind k);

// Draws an arrowhead whose tip is at `tip`, pointing along `dir` (from the
// arrow's body to its tip), `size` long. Returns how far from the tip the
// line it ends should stop: blank shapes are not crossed by their line.
double addArrowhead(Parts& parts, const std::string& block, P2 tip, P2 dir, double size, const Look& look);

}  // namespace cad::annotation
