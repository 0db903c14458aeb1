// libFuzzer entry: W2D bytes (after a header the fuzzer need not find) through
// the reader, the sheet builder and the model's consumers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cad/dwf/DwfReader.h"
#include "cad/io/DrawingLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Alternate old and current revisions: they read colours and text apart.
    std::vector<std::uint8_t> stream(size + 12);
    std::memcpy(stream.data(), size % 2 ? "(DWF V00.30)" : "(W2D V06.00)", 12);
    if (size) std::memcpy(stream.data() + 12, data, size);
    cad::LoadResult r = cad::dwf::readDwf(stream);
    if (r.drawing) {
        (void)r.drawing->computeExtents();
        (void)cad::drawingStatsJson("fuzz", r);
    }
    return 0;
}
