// The picture of a drawing that its file carries: a DWG's preview (image area
// at the address stored at offset 13), as the bytes of an image file that any
// image reader decodes (BMP or PNG). Shown when the drawing itself cannot be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cad {

// The last complete bitmap entry as a BMP file, else the last complete PNG
// entry; empty when the file has neither. Bitmaps of 8 bits or fewer get
// palette entry 0 black and 225 white, as the thumbnails show them.
std::vector<std::uint8_t> dwgPreviewPicture(const std::uint8_t* data, std::size_t size);

// The same read straight from a file, touching only the few parts it needs;
// empty for anything but a regular DWG file.
std::vector<std::uint8_t> dwgPreviewPictureOfFile(const std::string& path);

}  // namespace cad
