/*
 * Loads a pre-R13 DWG into a Drawing in a fixed order: resolve the release, read the header,
 * choose the text code page, read the tables, then the entities, and finally build the index. The
 * tables must be read before the entities, because readPreR13Entities is passed them. A DwgError
 * or bad_alloc anywhere in that chain becomes a Damaged result that keeps the warnings gathered so
 * far. A cancellation found afterwards returns Cancelled. A drawing left empty while truncation or
 * damage warnings were raised also counts as Damaged.
 */
#include "cad/dwg/r12/PreR13Reader.h"

#include <memory>
#include <new>

#include "cad/dwg/DwgText.h"
#include "cad/dwg/r12/PreR13Entities.h"
#include "cad/dwg/r12/PreR13Header.h"
#include "cad/dwg/r12/PreR13Tables.h"
#include "cad/dxf/TextDecoder.h"

namespace cad::dwg::r12 {

namespace {

// A failed load keeps what the reading met on its way.
LoadResult damaged(const char* message, Diagnostics diag = {}) {
    LoadResult r;
    r.status = LoadStatus::Damaged;
    r.format = DrawingFormat::Dwg;
    r.message = message;
    r.diagnostics = std::move(diag);
    return r;
}

void fillHeader(const PreR13Header& h, const PreR13Tables& t, const std::string& code,
                const std::string& codePage, Header& out) {
    out.version = code;
    out.codepage = codePage;
    out.ltScale = h.ltScale;
    out.psLtScale = h.psLtScale;
    out.extMin = h.extMin;
    out.extMax = h.extMax;
    // Extents are reported only when min does not exceed max on both x and y; otherwise hasExtents
    // is false.
    out.hasExtents = h.extMin.x <= h.extMax.x && h.extMin.y <= h.extMax.y;
    out.limMin = h.limMin;
    out.limMax = h.limMax;
    out.pdMode = h.pdMode;
    out.pdSize = h.pdSize;
    out.textSize = h.textSize;
    out.fillMode = h.fillMode;
    // The header stores the style as a table index; an index outside the style list leaves
    // out.textStyle unchanged.
    if (h.textStyle >= 0 && static_cast<std::size_t>(h.textStyle) < t.styles.size())
        out.textStyle = t.styles[static_cast<std::size_t>(h.textStyle)].name;
}

}  // namespace

bool isPreR13Code(const std::string& code) {
    Release r;
    return releaseFromCode(code, r);
}

LoadResult readPreR13Dwg(const std::uint8_t* data, std::size_t size, const std::string& code,
                         const ReadContext& context) {
    Release release;
    // An unknown code returns here, before any byte of the file is read.
    if (!releaseFromCode(code, release)) return damaged("未知的 DWG 版本。");
    LoadResult r;
    r.format = DrawingFormat::Dwg;
    auto drawing = std::make_shared<Drawing>();
    try {
        const PreR13Header h = readPreR13Header(data, size, release, r.diagnostics);
        // Text is in the drawing's code page from R10 on; older files are
        // taken as Western, as the DXF reader does without $DWGCODEPAGE.
        const std::string codePage = codePageName(h.codePage);
        cad::dxf::TextDecoder text;
        text.setCodepage(codePage.empty() ? "ANSI_1252" : codePage);
        PreR13Tables t = readPreR13Tables(data, size, h, text, r.diagnostics);
        fillHeader(h, t, code, codePage, drawing->header);
        drawing->layers = t.layers;
        drawing->linetypes = t.linetypes;
        drawing->textStyles = t.styles;
        // The context is passed on so the entity walk can stop early and report how far it got.
        readPreR13Entities(data, h, t, text, *drawing, r.diagnostics, &context);
        drawing->buildIndex();
    } catch (const DwgError&) {
        return damaged("图形文件已损坏：无法读取文件结构。", std::move(r.diagnostics));
    } catch (const std::bad_alloc&) {
        return damaged("图形文件已损坏：无法读取文件结构。", std::move(r.diagnostics));
    }
    // Checked after loading, so a cancelled load returns Cancelled with no drawing and without the
    // collected diagnostics.
    if (context.cancelled()) {
        LoadResult c = failedLoad(LoadStatus::Cancelled, DrawingFormat::Dwg);
        c.message = kMsgCancelled;
        return c;
    }
    // Nothing read and something lost: a damaged file, not an empty drawing.
    const bool nothing =
        drawing->entities.empty() && drawing->paperSpaceEntities.empty() && drawing->blocks.empty();
    // For example, a file with nothing read and one Truncated warning is Damaged, while one with
    // nothing read and no warnings loads as an empty drawing.
    if (nothing && (r.diagnostics.count(WarningCode::Truncated) > 0 ||
                    r.diagnostics.count(WarningCode::DamagedObject) > 0))
        return damaged("图形文件已损坏：没有可读取的对象。", std::move(r.diagnostics));
    r.drawing = std::move(drawing);
    return r;
}

}  // namespace cad::dwg::r12
