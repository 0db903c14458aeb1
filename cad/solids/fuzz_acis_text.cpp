// libFuzzer entry: bytes as a solid's stored modeller text, enciphered or
// not, then its edges through extents and resolve.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cad/render/Resolve.h"
#include "cad/solids/AcisText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    cad::solids::AcisProblems problems;
    auto solid = std::make_unique<cad::ProxyEntity>();
    solid->className = "3DSOLID";
    // The first byte picks whether the rest is read as stored or as plain text.
    if (size > 0 && (data[0] & 1))
        solid->graphics = cad::solids::acisEdges(cad::solids::decipherAcis(text.substr(1)), problems);
    else
        solid->graphics = cad::solids::acisEdges(text, problems);
    cad::Diagnostics diag;
    cad::solids::reportAcisProblems("3DSOLID", problems, diag);
    cad::Drawing d;
    d.entities.push_back(std::move(solid));
    (void)d.computeExtents();
    (void)cad::render::resolveDrawing(d);
    return 0;
}
