// Shapes drawn here for shape files a drawing needs but the user lacks. The
// standard linetype shape file (ltypeshp.shx) holds five simple shapes that
// complex linetypes and SHAPE entities use; they are written here from their
// description, under their usual numbers and names, as a compiled shape file
// that the ordinary shape reader runs.
#pragma once

#include <memory>
#include <string_view>

#include "cad/text/ShapeFont.h"

namespace cad::text {

// The stand-in for a shape file name ("ltypeshp", "LTYPESHP.SHX", a path);
// null when there is none for that file.
std::shared_ptr<const ShapeFont> standInShapeFont(std::string_view shapeFileName);

}  // namespace cad::text
