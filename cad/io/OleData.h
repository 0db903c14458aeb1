// What an OLE2FRAME's data block holds that a viewer can show: a picture
// (from the object's presentation stream, its native data, or a picture file
// stored inside it) and the name of the object's kind. The data is an OLE2
// compound file behind a small header of the frame's own; every size and
// chain in it comes from the file and is bounded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cad {

struct OlePicture {
    // The bytes of a picture file Qt's readers decode (BMP, PNG, JPEG); a
    // device-independent bitmap found bare comes back with a BMP file header.
    std::vector<std::uint8_t> file;
    std::string userType;  // e.g. "PBrush"; printable ASCII only, else empty
};

// The best picture in `data` (presentation streams first, as the program
// that made the object drew it); `file` empty when there is none.
OlePicture findOlePicture(std::span<const std::uint8_t> data);

}  // namespace cad
