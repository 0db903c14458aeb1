// The picture of a drawing that its file carries: a DWG's preview (image area
// at the address stored at offset 13), as the bytes of an image file that any
// image reader decodes (BMP or PNG). The thumbnail grid, the thumbnailer and
// the viewer's fallback all take it from here, so all three show the same one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <functional>
#include <vector>

namespace cad {

// Reads `n` bytes at `offset` into `out`; false when the source does not hold
// them all.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::uint8_t* out)>;

// The DWG's best preview. The image directory is walked in order; a bitmap
// entry (code 2) needs at least its 40-byte header and 256-entry palette, and
// the first broken entry of a kind ends the search for that kind. Of the
// complete bitmap and PNG (code 6) entries the one with the most content
// (pictureContent) wins; on a tie the later bitmap, then a bitmap over a PNG.
// Some files hold a blank 8-bit preview beside a good 32-bit one, which the
// plain "last bitmap" rule would show.
//
// A bitmap of 8 bits or fewer comes back as a BMP file with a fixed 1078-byte
// pixel offset and palette entries 0 black and 225 white (how these previews
// are meant to be read), unless that patch turns the picture blank: then the
// file's own palette is kept. Deeper bitmaps have no palette and are laid out
// by their own header. Empty when no picture has content: a blank or
// unreadable preview is no preview.
std::vector<std::uint8_t> bestDwgPreview(std::uint64_t fileSize, const ReadAt& readAt);

// The same on a file already in memory.
std::vector<std::uint8_t> dwgPreviewPicture(const std::uint8_t* data, std::size_t size);

// The same read straight from a file, touching only the few parts it needs;
// empty for anything but a regular DWG file.
std::vector<std::uint8_t> dwgPreviewPictureOfFile(const std::string& path);

}  // namespace cad
