// DWF files of every kind: DWF 6 packages (manifest, section descriptors, a
// W2D stream per 2D sheet), DWF before 6 (one W2D stream) and DWFx (an XPS
// package whose sheets are FixedPages). Each 2D sheet becomes a Sheet of the
// drawing; the first is shown in model space.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "cad/io/LoadResult.h"

namespace cad::dwf {

// The note shown with the thumbnail of a package that holds 3D models only.
inline constexpr const char* kMsgOnly3d = "仅包含三维模型，暂不支持显示";

LoadResult readDwf(std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel = nullptr);

}  // namespace cad::dwf
