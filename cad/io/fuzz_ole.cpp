// libFuzzer entry: bytes as an OLE2FRAME's data block.
#include <cstddef>
#include <cstdint>

#include "cad/io/OleData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)cad::findOlePicture({data, size});
    return 0;
}
