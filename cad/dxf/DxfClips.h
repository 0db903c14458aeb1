// Insert clips (XCLIP) of a DXF file: an INSERT's extension dictionary holds
// ACAD_FILTER, a dictionary whose SPATIAL entry is the SPATIAL_FILTER with
// the boundary. The objects come after the entities, so the links are kept
// until the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/dxf/DxfTokenizer.h"
#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::dxf {

class InsertClips {
public:
    // A DICTIONARY object: only the entries that lead to a clip are kept.
    void dictionary(const std::vector<Tag>& tags);
    // A SPATIAL_FILTER object: its boundary, brought into block coordinates.
    // A boundary past the point limit is left out with a warning.
    void spatialFilter(const std::vector<Tag>& tags, Diagnostics& diag);
    // Gives each insert whose extension dictionary leads to a filter its clip.
    void apply(const std::vector<std::pair<Insert*, std::uint64_t>>& inserts) const;

private:
    std::unordered_map<std::uint64_t, std::uint64_t> filterDictionaries_;  // ext. dictionary -> ACAD_FILTER
    std::unordered_map<std::uint64_t, std::uint64_t> spatialEntries_;      // ACAD_FILTER -> SPATIAL
    std::unordered_map<std::uint64_t, std::shared_ptr<const InsertClip>> filters_;
};

}  // namespace cad::dxf
