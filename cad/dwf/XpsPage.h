// Reader of one XPS FixedPage, the form a DWFx sheet takes: canvases with
// their transforms, paths (stroked and filled, image brushes), glyph runs.
#pragma once

#include <map>
#include <string>

#include "cad/dwf/DwfPackage.h"
#include "cad/dwf/SheetBuilder.h"
#include "cad/model/Diagnostics.h"

namespace cad::dwf {

struct XpsPageOutcome {
    bool ok = false;  // the part was found and parsed
    double widthMm = 0, heightMm = 0;
};

// Reads the FixedPage part `partName` of `package`; with `canvasName`, only
// the canvas of that name (the part of the page the sheet's graphics fill).
// The builder's placement is set here: page units (1/96 inch, y down) to
// millimetres on the paper, y up.
XpsPageOutcome readFixedPage(ZipPackage& package, const std::string& partName, const std::string& canvasName,
                             SheetBuilder& builder, std::map<std::string, int>& counts,
                             Diagnostics& diagnostics);

}  // namespace cad::dwf
