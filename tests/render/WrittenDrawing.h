// A DXF written by a test into a folder of its own (so pictures and
// underlays beside it are found), loaded and resolved.
#pragma once

#include <QDir>
#include <QString>
#include <fstream>
#include <memory>
#include <string>

#include "cad/io/DrawingLoader.h"
#include "cad/render/Resolve.h"

namespace cadtest {

struct Loaded {
    cad::LoadResult load;
    std::shared_ptr<cad::render::ResolvedDrawing> resolved;
};

inline Loaded loadWritten(const QString& folder, const std::string& dxf) {
    const std::string path = QDir(folder).filePath("plan.dxf").toStdString();
    std::ofstream(path, std::ios::binary) << dxf;
    Loaded r;
    r.load = cad::loadDrawingFile(path);
    if (r.load.drawing) r.resolved = cad::render::resolveDrawing(*r.load.drawing);
    return r;
}

}  // namespace cadtest
