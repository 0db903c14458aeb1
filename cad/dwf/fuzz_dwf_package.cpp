// libFuzzer entry: whole DWF files (DWF 6 and DWFx packages, single streams)
// through the package reader: zip directory, manifest and descriptor XML,
// FixedPage markup and path geometry.
#include <cstddef>
#include <cstdint>

#include "cad/dwf/DwfPackage.h"
#include "cad/dwf/DwfReader.h"
#include "cad/dwf/XpsGeometry.h"
#include "cad/io/DrawingLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cad::LoadResult r = cad::dwf::readDwf({data, size});
    if (r.drawing) {
        (void)r.drawing->computeExtents();
        (void)cad::drawingStatsJson("fuzz", r);
    }
    (void)cad::dwf::packageThumbnail(data, size);
    // The geometry mini-language on its own, where short inputs reach it.
    (void)cad::dwf::parsePathData({reinterpret_cast<const char*>(data), size});
    return 0;
}
