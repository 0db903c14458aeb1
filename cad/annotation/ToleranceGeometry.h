// TOLERANCE (feature control frames): rows of boxes split by %%v, rows by
// ^J; GD&T symbols ({\Fgdt;x}) drawn as their shapes, the rest as text.
#pragma once

#include <string>
#include <vector>

#include "cad/annotation/Parts.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

// One piece of a frame box: a GD&T symbol (its letter in the GDT font) or
// text.
struct FramePiece {
    char symbol = 0;
    std::string text;
};
// Rows of boxes of pieces, as the tolerance text codes them.
std::vector<std::vector<std::vector<FramePiece>>> parseToleranceText(const std::string& text);

// Draws GD&T symbol `letter` in a square of side `size` whose left middle
// is `at`; false for a letter that is not a symbol.
bool addGdtSymbol(Parts& parts, char letter, P2 at, double size, const Look& look);

EntityList buildTolerance(const Tolerance& tol, const DimStyle& style);

}  // namespace cad::annotation
