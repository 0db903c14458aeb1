// libFuzzer entry: bytes as a picture (BMP, PNG) and as a DWG's image area.
#include <cstddef>
#include <cstdint>

#include "cad/io/EmbeddedPicture.h"
#include "cad/io/PictureContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)cad::pictureContent({data, size});
    (void)cad::dwgPreviewPicture(data, size);
    return 0;
}
