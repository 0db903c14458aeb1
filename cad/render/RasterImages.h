#pragma once
// The pictures IMAGE entities show, read from the files their definitions
// name. Decoded on the resolving thread (never the GUI's), scaled down when
// very large, and kept in a cache shared by every drawing of the process so
// that a picture used by many drawings or many entities is decoded once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/model/Drawing.h"

class QImage;

namespace cad::render {

// Where the picture of `storedPath` may lie: the path as stored, relative to
// the drawing's folder, and its bare name in the drawing's folder.
std::vector<std::string> imageFileCandidates(const std::string& storedPath, const std::string& drawingPath);

struct ImageLoad {
    std::shared_ptr<const QImage> image;  // null when none could be read
    std::string found;                    // the file read
    std::string problem;                  // why not, for a warning (Chinese)
};

// The first candidate that decodes; bounded in file size and pixels.
ImageLoad loadRasterImage(const std::vector<std::string>& candidates);

// A picture the drawing carries itself (the bytes of a PNG, JPEG or BMP
// file); null when they do not decode. Scaled down like a picture file.
std::shared_ptr<const QImage> decodeEmbeddedPicture(const std::vector<std::uint8_t>& bytes);

// How an IMAGE asks its picture to be shown: 281 brightness, 282 contrast,
// 283 fade (0..100; 50, 50, 0 leave it as it is) and whether its transparent
// pixels stay transparent (display flag 8).
struct PictureAdjustment {
    int brightness = 50, contrast = 50, fade = 0;
    bool transparent = true;
    bool neutral() const { return brightness == 50 && contrast == 50 && fade == 0 && transparent; }
    auto operator<=>(const PictureAdjustment&) const = default;
};

// The picture adjusted; made once per picture and adjustment and shared.
std::shared_ptr<const QImage> adjustPicture(const std::shared_ptr<const QImage>& image,
                                            const PictureAdjustment& how);

// The picture with the pixels outside `boundary` (inside, when `inverted`)
// made transparent. The boundary is in the entity's pixel coordinates (y up,
// pixel centres on whole numbers, `width` x `height` pixels); two points
// are the corners of a rectangle.
std::shared_ptr<const QImage> clipToBoundary(const std::shared_ptr<const QImage>& image,
                                             const std::vector<cad::Vec2>& boundary, double width,
                                             double height, bool inverted);

}  // namespace cad::render
