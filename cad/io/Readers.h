// The drawing readers, one row per file format: how to recognise its bytes,
// how to read them, and which picture stands in when it cannot be drawn.
// Adding a format is adding a row here (see docs/ARCHITECTURE.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cad/io/LoadResult.h"
#include "cad/io/ReadContext.h"

namespace cad {

struct DrawingReader {
    const char* name;  // for messages and tests
    DrawingFormat format;
    // True when the first bytes (and, for packages, the last ones) are this format's.
    bool (*sniff)(std::span<const std::uint8_t> bytes);
    LoadResult (*read)(std::span<const std::uint8_t> bytes, const ReadContext& context);
    // The file's own picture of the drawing, for when reading fails; may be null.
    std::vector<std::uint8_t> (*picture)(std::span<const std::uint8_t> bytes);
};

// Every reader, in the order their sniffers are tried.
const std::vector<DrawingReader>& drawingReaders();

// The reader whose sniffer takes these bytes, or null.
const DrawingReader* readerFor(std::span<const std::uint8_t> bytes);

}  // namespace cad
