/*
 * Turns the format and status enums into the strings that load results carry.
 */
#include "cad/io/LoadResult.h"

namespace cad {

std::string_view formatName(DrawingFormat format) {
    switch (format) {
        case DrawingFormat::Dxf: return "DXF";
        case DrawingFormat::Dwg: return "DWG";
        case DrawingFormat::Dwf: return "DWF";
        case DrawingFormat::Unknown: break;
    }
    // Reached for Unknown and for any value outside the named ones.
    return "";
}

LoadResult failedLoad(LoadStatus status, DrawingFormat format) {
    LoadResult r;
    r.status = status;
    r.format = format;
    switch (status) {
        // An Ok status leaves the message empty; the drawing is never set here, so every result
        // from failedLoad has no model.
        case LoadStatus::Ok: break;
        case LoadStatus::FileUnreadable: r.message = kMsgFileUnreadable; break;
        case LoadStatus::NotADrawing: r.message = kMsgNotADrawing; break;
        case LoadStatus::UnsupportedVersion: r.message = kMsgUnsupportedVersion; break;
        case LoadStatus::Damaged: r.message = kMsgDamaged; break;
        case LoadStatus::Cancelled: r.message = kMsgCancelled; break;
    }
    return r;
}

}  // namespace cad
