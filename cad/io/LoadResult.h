// Outcome of reading one drawing file: a model, or a short message for the
// user, and what the load met on its way (diagnostics).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad {

enum class LoadStatus { Ok, FileUnreadable, NotADrawing, UnsupportedVersion, Damaged, Cancelled };

enum class DrawingFormat : std::uint8_t { Unknown, Dxf, Dwg, Dwf };

// "DXF", "DWG", "DWF", or "" for Unknown.
std::string_view formatName(DrawingFormat format);

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    std::string message;               // short Chinese user message; empty when status == Ok
    std::shared_ptr<Drawing> drawing;  // set when status == Ok
    DrawingFormat format = DrawingFormat::Unknown;
    Diagnostics diagnostics;  // what was skipped, clamped, not drawn...
    // When the drawing cannot be drawn but its file carries a picture of it
    // (a DWG preview, a DWF sheet thumbnail): the bytes of that image file
    // (BMP, PNG or JPEG). The viewer shows it in place of the drawing.
    std::vector<std::uint8_t> picture;
    // What to say over that picture; empty: the viewer's own note.
    std::string pictureNote;
    double loadMs = 0;

    bool pictureOnly() const { return !drawing && !picture.empty(); }
};

// The user messages, one per failing status.
inline constexpr const char* kMsgFileUnreadable = "文件不存在或无法读取。";
inline constexpr const char* kMsgNotADrawing = "不是图形文件。";
inline constexpr const char* kMsgUnsupportedVersion = "不支持此图形文件的版本。";
inline constexpr const char* kMsgDamaged = "图形文件已损坏，无法读取。";
inline constexpr const char* kMsgCancelled = "已取消打开图形文件。";
inline constexpr const char* kMsgNotARegularFile = "这不是普通文件（可能是管道或设备），无法打开。";
inline constexpr const char* kMsgFileTooLarge = "图形文件过大，无法打开。";

// A failed result with the standard message for its status.
LoadResult failedLoad(LoadStatus status, DrawingFormat format = DrawingFormat::Unknown);

}  // namespace cad
