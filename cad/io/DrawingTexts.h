// Every text string a drawing holds, so that an archive of drawings can be
// searched for a drawing number or a note.
#pragma once

#include <string>
#include <vector>

#include "cad/model/Drawing.h"

namespace cad {

// TEXT, MTEXT (formatting codes resolved, paragraphs on lines of their own),
// ATTDEF and the attribute values of inserts, in file order: model space,
// paper space, then every block definition (dimension texts live there).
// %%-codes are resolved; empty strings are left out.
std::vector<std::string> drawingTexts(const Drawing& drawing);

}  // namespace cad
