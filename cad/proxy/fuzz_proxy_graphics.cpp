// libFuzzer entry: bytes as one custom object's stored graphics, then the
// entities they make through extents and resolve.
#include <cstddef>
#include <cstdint>

#include "cad/proxy/ProxyGraphics.h"
#include "cad/render/Resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cad::proxy::GraphicsTables tables;
    tables.layers = {"0", "A-WALL"};
    tables.linetypes = {"CONTINUOUS"};
    tables.codepage = "ANSI_936";
    tables.r2010OrLater = size > 0 && (data[0] & 1);
    cad::proxy::GraphicsProblems problems;
    auto proxy = std::make_unique<cad::ProxyEntity>();
    proxy->className = "FUZZ";
    proxy->graphics = cad::proxy::readProxyGraphics(data, size, tables, problems);
    cad::Drawing d;
    d.entities.push_back(std::move(proxy));
    (void)d.computeExtents();
    (void)cad::render::resolveDrawing(d);
    return 0;
}
