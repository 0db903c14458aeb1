#pragma once
// External references: blocks whose definition is another drawing file. The
// loading thread reads each referenced drawing (bounded like any file, nested
// ones too, cycles cut) and puts its model space into the block, with its
// layers, linetypes, styles and blocks named "xref|name" so that they stay
// apart from the host's.

#include <string>
#include <vector>

#include "cad/io/ReadContext.h"
#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad {

// Where a file a drawing refers to may lie: the path as stored, relative to
// the drawing's folder, and its bare name in the drawing's folder.
std::vector<std::string> referencedFileCandidates(const std::string& storedPath,
                                                  const std::string& drawingPath);

// Fills the external-reference blocks of `d` (read from `d.sourcePath`).
void attachXrefs(Drawing& d, Diagnostics& diag, const ReadContext& context);

}  // namespace cad
