// Opens a drawing file of any supported kind, chosen by its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cad/io/LoadResult.h"
#include "cad/io/Readers.h"

namespace cad {

enum class FileKind { Unknown, DxfAscii, DxfBinary, Dwg, Dwf, Dwfx };

// Looks at the first bytes only.
FileKind sniffDrawing(const std::uint8_t* data, std::size_t size);

// Reads and parses the file with the reader its bytes ask for; never throws.
// Only regular files are opened (a FIFO or device named x.dwg fails at once).
// The context's progress and cancel are honoured; its path is ignored.
LoadResult loadDrawingFile(const std::string& path, const ReadContext& context = {});

// Same on bytes already in memory (tests, fuzzing).
LoadResult loadDrawingBytes(const std::uint8_t* data, std::size_t size, const ReadContext& context = {});

// One line of JSON: {"file","format","version","codepage","entities":{TYPE:n}
// (for DWF: {opcode family:n} over all sheets),
// "total","layers":[...],"layers_off":[...],"layers_frozen":[...],
// "extents":[xmin,ymin,xmax,ymax],"warnings":[{"code","message","count"}],
// "not_drawn":{TYPE:n},"layouts":[{"name","entities","current"}],
// "paper_entities":{TYPE:n},"fonts":[{"style","wanted","used"}],"load_ms",
// "error"}. "not_drawn" and "fonts" hold what the result's diagnostics say:
// merge the resolver's into them first. "layouts" lists the tabs in order,
// "paper_entities" counts the sheets' entities.
std::string drawingStatsJson(const std::string& path, const LoadResult& result);

}  // namespace cad
