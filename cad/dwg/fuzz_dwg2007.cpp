// libFuzzer entry point for the parts of the 2007 container (built with
// -DPLENDOR_FUZZ=ON). The first byte picks the part: Reed-Solomon correction,
// the decompressor, the system pages, or the whole container behind an
// AC1021 signature.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cad/dwg/Dwg2007Container.h"
#include "cad/dwg/Dwg2007Decompressor.h"
#include "cad/dwg/ReedSolomon.h"

using namespace cad::dwg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned part = data[0] % 4;
    data += 1;
    size -= 1;
    switch (part) {
        case 0: {
            std::uint8_t word[ReedSolomon::kWord] = {};
            std::memcpy(word, data, size < sizeof word ? size : sizeof word);
            const ReedSolomon& rs = (size & 1) ? rsSystemCode() : rsDataCode();
            std::uint8_t before[ReedSolomon::kWord];
            std::memcpy(before, word, sizeof word);
            const int fixed = rs.correct(word);
            // A refusal leaves the word alone; a repair never exceeds the parity.
            if (fixed < 0 && std::memcmp(before, word, sizeof word) != 0) __builtin_trap();
            if (fixed > static_cast<int>(rs.paritySymbols() / 2)) __builtin_trap();
            break;
        }
        case 1: {
            // The output buffer is exactly the room given, so ASan sees any overrun.
            const std::size_t cap = data[0] * 64u;
            std::vector<std::uint8_t> out(cap);
            try {
                if (decompress2007(data + 1, size - 1, out.data(), cap) > cap) __builtin_trap();
            } catch (const DwgError&) {}
            break;
        }
        case 2: {
            cad::Diagnostics diag;
            try {
                (void)readR2007FileHeader(data, size, diag);
                (void)readR2007SystemPage(data, size, 0x480, data[0] + 1u, data[1] * 256u + data[2],
                                          data[3] % 9, diag);
            } catch (const DwgError&) {}
            break;
        }
        default: {
            std::vector<std::uint8_t> file(data, data + size);
            if (file.size() >= 6) std::memcpy(file.data(), "AC1021", 6);
            DwgFile f;
            f.ver = Ver::R2007;
            try {
                readR2007Structure(file.data(), file.size(), f);
            } catch (const DwgError&) {}
            break;
        }
    }
    return 0;
}
