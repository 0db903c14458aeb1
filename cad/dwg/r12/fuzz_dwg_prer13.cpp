// libFuzzer entry point for the reader of DWG files before R13 (built with
// -DPLENDOR_FUZZ=ON). The first byte picks the release, so every layout is
// reached; the rest is the file after its version code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cad/dwg/r12/PreR13Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kCodes[] = {"AC1.2",  "AC1.40", "AC1.50", "AC2.10", "AC2.22", "AC1001", "AC1002",
                                         "AC1003", "AC1004", "AC1005", "AC1006", "AC1008", "AC1009"};
    constexpr std::size_t kCount = sizeof kCodes / sizeof kCodes[0];
    if (size < 1) return 0;
    const char* code = kCodes[data[0] % kCount];
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (file.size() < 6) file.resize(6, 0);
    std::memcpy(file.data(), code, std::strlen(code));
    const cad::LoadResult r = cad::dwg::r12::readPreR13Dwg(file.data(), file.size(), code);
    // A failure must always explain itself; a success must carry a drawing.
    if ((r.status == cad::LoadStatus::Ok) != (r.drawing != nullptr)) __builtin_trap();
    if (r.status != cad::LoadStatus::Ok && r.message.empty()) __builtin_trap();
    return 0;
}
