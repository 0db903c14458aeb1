/*
 * Recolours every dot with the ink, passing dots on in chunks of up to 256 with a matching ink
 * array.
 */
#include "cad/render/InkBackend.h"

#include <algorithm>
#include <array>

namespace cad::render {

void InkBackend::dots(const Vec2* at, const Rgb*, std::size_t n) {
    std::array<Rgb, 256> ink;
    ink.fill(ink_);
    for (std::size_t done = 0; done < n; done += ink.size())
        next_.dots(at + done, ink.data(), std::min(ink.size(), n - done));
}

}  // namespace cad::render
