/*
 * Entry point for DWG files. readDwg checks the version code and the size limit, sends pre-R13
 * codes to their own reader and known versions to readSupported, turns any std::exception thrown
 * from readSupported into a Damaged result, and times every path. readSupported runs a fixed
 * order: container structure by version, header variables, classes, every object, then drawing
 * assembly, proxy graphics expansion and annotation scales. Each failure becomes a LoadResult
 * built by fail, carrying the diagnostics gathered up to that point.
 */
#include "cad/dwg/DwgReader.h"

#include <chrono>
#include <new>

#include "cad/dwg/Dwg2007Container.h"
#include "cad/dwg/DwgFile.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgObjects.h"
#include "cad/dwg/DwgText.h"
#include "cad/dwg/r12/PreR13Reader.h"
#include "cad/proxy/ProxyGraphics.h"

namespace cad::dwg {

// Needs at least six bytes starting with "AC", and only digits or dots after them. Example:
// "AC1015" is returned as is, while "AC1.2" followed by a zero byte loses the zero and gives
// "AC1.2".
std::string dwgVersionCode(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 6 || data[0] != 'A' || data[1] != 'C') return {};
    std::string code(reinterpret_cast<const char*>(data), 6);
    // The first releases wrote five characters ("AC1.2") and a zero.
    if (code[5] == '\0') code.pop_back();
    for (char c : code.substr(2))
        if (!(c >= '0' && c <= '9') && c != '.') return {};
    return code;
}

namespace {

// Builds a result with no drawing, tagged as DWG.
LoadResult fail(LoadStatus s, std::string message, const Diagnostics* metOnTheWay = nullptr) {
    LoadResult r;
    r.status = s;
    r.format = DrawingFormat::Dwg;
    r.message = std::move(message);
    // What the reading met before it gave up goes with the preview fallback.
    if (metOnTheWay) r.diagnostics.merge(*metOnTheWay);
    return r;
}

LoadResult readSupported(const std::uint8_t* data, std::size_t size, Ver ver, const std::string& code,
                         const ReadContext& context) {
    DwgFile f;
    f.ver = ver;
    f.versionCode = code;
    try {
        // R2000 and earlier use the R13 layout and R2007 has its own; every other version goes
        // through the R2004 reader.
        if (ver <= Ver::R2000)
            readR13Structure(data, size, f);
        else if (ver == Ver::R2007)
            readR2007Structure(data, size, f);
        else
            readR2004Structure(data, size, f);
    } catch (const DwgError&) {
        return fail(LoadStatus::Damaged, "图形文件已损坏：无法读取文件结构（对象表）。", &f.diag);
    } catch (const std::bad_alloc&) {
        return fail(LoadStatus::Damaged, "图形文件已损坏：无法读取文件结构（对象表）。", &f.diag);
    }
    // With no object locations there is nothing to decode, even if the structure itself was read.
    if (f.objectMap.empty()) return fail(LoadStatus::Damaged, "图形文件已损坏：对象表为空。", &f.diag);

    LoadResult r;
    r.format = DrawingFormat::Dwg;
    auto drawing = std::make_shared<Drawing>();
    CodePage cp(f.codePage);
    drawing->header.version = code;
    drawing->header.codepage = cp.name();

    HeaderVars hv;
    // Without header data, hv keeps the defaults from its member initializers.
    if (!f.headerData.empty()) {
        BitReader hr(f.headerData.data(), f.headerData.size(), ver);
        hr.setCodePage(&cp);
        BitReader str, handles;
        try {
            if (ver >= Ver::R2007) {
                // Data, then strings, then from the size in bits on the handles.
                const std::uint64_t endBit = hr.RL();
                // handles starts as a copy of hr, so it reads the same buffer; only its position
                // moves to the handle stream.
                handles = hr;
                handles.seekBit(endBit);
                attachStringStream(hr, str, endBit);
                readHeaderVars(hr, handles, hv);
            } else {
                // Before R2007 there is no separate handle stream, so one reader serves for both
                // data and handles.
                readHeaderVars(hr, hr, hv);
            }
        } catch (const DwgError&) {
            // Fields read before the error are discarded too, so the drawing uses only defaults.
            hv = HeaderVars{};
            r.diagnostics.warn(WarningCode::DamagedObject, "无法读取图形变量，使用默认值");
        }
    }
    try {
        // Must run before decodeAll, because looking up an object's type goes through f.classes.
        // If it fails, only a warning is added.
        parseClasses(f, &cp);
    } catch (const DwgError&) {
        r.diagnostics.warn(WarningCode::DamagedObject, "无法读取类定义，自定义对象未读取");
    }
    r.diagnostics.merge(f.diag);

    ObjectDecoder dec(f, cp);
    dec.watch(&context);
    dec.decodeAll(r.diagnostics);
    // decodeAll simply returns when cancelled, so the cancel is detected here, and no partial
    // drawing is kept.
    if (context.cancelled()) return fail(LoadStatus::Cancelled, kMsgCancelled);
    // Builds the handle-to-name map of blocks from the decoded block headers before assembly and
    // scaling run.
    for (const RawBlockHeader& b : dec.tables().blockHeaders)
        dec.tables().annotation.blockNames[b.handle] = b.name;
    assembleDrawing(hv, dec.entities(), dec.tables(), *drawing, r.diagnostics);
    proxy::expandProxyGraphics(*drawing, r.diagnostics);
    annotation::applyAnnotationScale(*drawing, dec.tables().annotation, r.diagnostics);

    // Example: with 100 objects in the map, 60 damaged-object warnings and 40 past the end, a
    // drawing with no layers and no entities is refused. Header and class warnings count here too.
    const std::size_t unread =
        static_cast<std::size_t>(r.diagnostics.count(WarningCode::DamagedObject)) + dec.objectsPastEnd();
    if (drawing->layers.empty() && drawing->entities.empty() && unread >= f.objectMap.size())
        return fail(LoadStatus::Damaged, "图形文件已损坏：没有可读取的对象。", &r.diagnostics);
    r.drawing = std::move(drawing);
    return r;
}

}  // namespace

LoadResult readDwg(const std::uint8_t* data, std::size_t size, const ReadContext& context) {
    const auto t0 = std::chrono::steady_clock::now();
    LoadResult r;
    const std::string v = dwgVersionCode(data, size);
    if (v.empty()) {
        r = fail(LoadStatus::NotADrawing, "文件不是有效的 DWG 图纸。");
    } else if (size > limits::kMaxFileBytes) {
        r = fail(LoadStatus::Damaged, "图形文件过大，无法读取。");
    } else {
        Ver ver;
        if (!versionFromCode(v, ver)) {
            if (r12::isPreR13Code(v))
                r = r12::readPreR13Dwg(data, size, v, context);
            else
                r = fail(LoadStatus::UnsupportedVersion, "未知的 DWG 版本（" + v + "）。");
        } else {
            try {
                r = readSupported(data, size, ver, v, context);
            } catch (const std::exception&) {
                r = fail(LoadStatus::Damaged, "图形文件已损坏，无法读取。");
            }
        }
    }
    r.loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

}  // namespace cad::dwg
