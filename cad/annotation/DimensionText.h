// Measured values written as a dimension style says: linear units and
// precision (DIMLUNIT, DIMDEC, DIMRND, DIMZIN, DIMDSEP, DIMFRAC), angular
// units (DIMAUNIT, DIMADEC, DIMAZIN), prefix and suffix (DIMPOST), and the
// user's text with "<>" standing for the value. Output is MTEXT: stacked
// fractions use \S, the degree sign %%d.
#pragma once

#include <string>

#include "cad/model/AnnotationStyles.h"

namespace cad::annotation {

// A length already multiplied by DIMLFAC.
std::string formatLength(double value, const DimStyle& style);
// An angle in radians.
std::string formatAngle(double radians, const DimStyle& style);
// DIMPOST: "<>" in it marks where the value goes; otherwise it is a suffix.
std::string withPost(const std::string& value, const std::string& post);
// The text a dimension shows: its own text with "<>" replaced by the value,
// the value when it has none, nothing for a single space.
std::string dimensionText(const std::string& userText, const std::string& value);

}  // namespace cad::annotation
