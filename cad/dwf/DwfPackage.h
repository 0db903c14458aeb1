// DWF 6 and DWFx files are zip packages (DWF 6 behind a "(DWF V06.00)" prefix),
// read with libzip straight from the bytes in memory. Each sheet carries a small
// PNG or JPEG thumbnail, the picture shown for a package whose sheets cannot be
// drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad/Limits.h"

namespace cad::dwf {

// An open package. Keeps a pointer to the bytes it was opened on: they must
// outlive it. Every member read is checked against the package limits
// (declared size, compression ratio, total unpacked), so a zip bomb is
// refused with a message instead of filling memory.
class ZipPackage {
public:
    // Null when the bytes are no readable zip; `error` then says why.
    static std::unique_ptr<ZipPackage> open(std::span<const std::uint8_t> bytes,
                                            std::string* error = nullptr);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Member names in directory order, as stored ("a\b.w2d" in DWF 6).
    const std::vector<std::string>& names() const { return names_; }

    // Index of a member, or -1. Package names are matched the way both
    // package kinds refer to them: without a leading '/', '\' and '/' alike,
    // letters in any case, %XX escapes decoded.
    std::int64_t find(std::string_view name) const;

    // The uncompressed bytes of one member; nothing when it is missing,
    // damaged, encrypted, over `maxSize`, or looks like a zip bomb. `error`
    // gets a short Chinese reason.
    std::optional<std::vector<std::uint8_t>> read(std::string_view name, std::string* error = nullptr,
                                                  std::int64_t maxSize = limits::kMaxPackageMemberBytes);
    std::optional<std::vector<std::uint8_t>> readIndex(std::int64_t index, std::string* error = nullptr,
                                                       std::int64_t maxSize = limits::kMaxPackageMemberBytes);

private:
    struct Impl;
    explicit ZipPackage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;  // normalised names, same order
    std::int64_t unpacked_ = 0;
};

// The normalised form `ZipPackage::find` compares.
std::string packageKey(std::string_view name);

// Names of the package's members in directory order; empty when the bytes are
// no zip package.
std::vector<std::string> packageMembers(const std::uint8_t* data, std::size_t size);

// The uncompressed bytes of one member; nothing when it is missing, damaged,
// larger than `maxSize` or refused as a zip bomb.
std::optional<std::vector<std::uint8_t>> packageMember(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name,
                                                       std::int64_t maxSize = limits::kMaxPackageMemberBytes);

// The bytes of the first PNG or JPEG member (a sheet thumbnail), or empty.
std::vector<std::uint8_t> packageThumbnail(const std::uint8_t* data, std::size_t size);

}  // namespace cad::dwf
