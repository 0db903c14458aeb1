// What the Properties dialog tells about a drawing file: its format, format
// version, code page, number of entities, and the picture it carries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/model/Drawing.h"

namespace cad {

struct DrawingFacts {
    std::string format;                      // "DWG", "DXF", "DWF"; "" when not a drawing
    std::string version;                     // "AC1015"; "" when unknown
    std::string codepage;                    // "ANSI_936"; "" when unknown
    long long entities = -1;                 // model-space entities, -1 when the drawing could not be read
    std::vector<std::uint8_t> picture;       // the file's own picture (BMP or PNG bytes), may be empty
    std::shared_ptr<const Drawing> drawing;  // the model, for a picture drawn from it
    std::string message;                     // why the drawing could not be read; "" when it was
};

// Reads the file (bounded and cancellable like any load). The version of a
// DWG is known from its first bytes even when the rest cannot be read.
DrawingFacts readDrawingFacts(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// "2000 版格式" for "AC1015"; "" for an unknown code.
std::string formatReleaseName(const std::string& version);
// "简体中文 GBK" for "ANSI_936"; "" for one without a common name.
std::string codepageDescription(const std::string& codepage);

}  // namespace cad
