#pragma once
// The pages PDF underlays show, rendered through Poppler on the resolving
// thread (never the GUI's) and kept in a cache shared by every drawing of
// the process, as raster images are.

#include <memory>
#include <string>
#include <vector>

class QImage;

namespace cad::render {

struct UnderlayPage {
    std::shared_ptr<const QImage> image;  // null when the page could not be drawn
    double width = 0, height = 0;         // the page in the underlay's units (inches)
    std::string found;                    // the file read
    std::string problem;                  // why not, for a warning (Chinese)
};

// Page `pageName` (a page number from 1; anything else is the first page)
// of the first candidate that is a PDF file.
UnderlayPage loadPdfPage(const std::vector<std::string>& candidates, const std::string& pageName);

}  // namespace cad::render
