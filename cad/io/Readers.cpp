/*
 * Recognises drawing formats from their bytes and keeps one reader per format. sniffDrawing sorts
 * the bytes by their leading signatures and, failing those, scans for an ASCII DXF section start.
 * Each reader's sniff wraps sniffDrawing, and readerFor returns the first row of the table whose
 * sniff accepts the bytes.
 */
#include "cad/io/Readers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cad/dwf/DwfPackage.h"
#include "cad/dwf/DwfReader.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dxf/DxfReader.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/EmbeddedPicture.h"

namespace cad {

namespace {

bool startsWith(const std::uint8_t* d, std::size_t n, std::string_view s) {
    return n >= s.size() && std::memcmp(d, s.data(), s.size()) == 0;
}

// ASCII DXF: the first tags (after comments 999) are "0" / "SECTION". Some
// writers pad group codes with spaces or put blank lines first.
bool looksLikeAsciiDxf(const std::uint8_t* d, std::size_t n) {
    // Lines end at '\n', or at '\r' when the first 64 KiB hold a '\r' but no '\n'. Each line is
    // trimmed of spaces and tabs at both ends and of a trailing '\r'. Up to 64 code/value pairs
    // are read: blank code lines are skipped, 999 comments are passed over, and the first other
    // pair decides. Example: "  0\r\nSECTION\r\n" trims to "0" and "SECTION" and is accepted.
    std::size_t i = 0;
    if (startsWith(d, n, "\xEF\xBB\xBF")) i = 3;
    std::size_t probe = std::min<std::size_t>(n, 1 << 16);
    const std::uint8_t eol = !std::memchr(d, '\n', probe) && std::memchr(d, '\r', probe) ? '\r' : '\n';
    auto line = [&](std::string_view& out) {
        if (i >= n) return false;
        std::size_t start = i;
        while (i < n && d[i] != eol) ++i;
        std::size_t end = i;
        if (i < n) ++i;
        while (end > start && (d[end - 1] == '\r' || d[end - 1] == ' ' || d[end - 1] == '\t')) --end;
        while (start < end && (d[start] == ' ' || d[start] == '\t')) ++start;
        out = std::string_view(reinterpret_cast<const char*>(d + start), end - start);
        return true;
    };
    std::string_view code, value;
    for (int tags = 0; tags < 64; ++tags) {
        do {
            if (!line(code)) return false;
        } while (code.empty() && i < n);
        if (!line(value)) return false;
        if (code == "999") continue;
        return code == "0" && value == "SECTION";
    }
    return false;
}

}  // namespace

FileKind sniffDrawing(const std::uint8_t* d, std::size_t n) {
    if (!d || n == 0) return FileKind::Unknown;
    // The binary DXF sentinel includes a trailing zero byte, hence the explicit length of 22.
    if (startsWith(d, n, std::string_view("AutoCAD Binary DXF\r\n\x1a\0", 22))) return FileKind::DxfBinary;
    // A DWG is told by its four-byte version string at the start, and at least six bytes are
    // required.
    if (n >= 6 && d[0] == 'A' && d[1] == 'C' &&
        (std::memcmp(d, "AC10", 4) == 0 || std::memcmp(d, "AC1.", 4) == 0 || std::memcmp(d, "AC2.", 4) == 0))
        return FileKind::Dwg;
    if (startsWith(d, n, "(DWF V")) return FileKind::Dwf;
    if (startsWith(d, n, "PK\x03\x04")) {
        // A DWFx package is a zip (XPS) with DWF parts; entry names are stored
        // as plain text in the local headers and in the directory at the end.
        auto has = [&](std::size_t from, std::size_t len, std::string_view what) {
            std::string_view hay(reinterpret_cast<const char*>(d + from), len);
            return hay.find(what) != std::string_view::npos;
        };
        // Only the first and last 256 KiB are searched; a smaller file is searched whole, twice. A
        // zip without any of these names is Unknown and is never tried as DXF.
        const std::size_t window = std::min<std::size_t>(n, 1 << 18);
        for (std::string_view name : {"DWFDocumentSequence", "dwf/documents/", ".dwfseq"})
            if (has(0, window, name) || has(n - window, window, name)) return FileKind::Dwfx;
        return FileKind::Unknown;
    }
    if (looksLikeAsciiDxf(d, n)) return FileKind::DxfAscii;
    return FileKind::Unknown;
}

namespace {

FileKind kindOf(std::span<const std::uint8_t> b) {
    return sniffDrawing(b.data(), b.size());
}

bool isDxf(std::span<const std::uint8_t> b) {
    const FileKind k = kindOf(b);
    return k == FileKind::DxfAscii || k == FileKind::DxfBinary;
}
bool isDwg(std::span<const std::uint8_t> b) {
    return kindOf(b) == FileKind::Dwg;
}
bool isDwf(std::span<const std::uint8_t> b) {
    const FileKind k = kindOf(b);
    return k == FileKind::Dwf || k == FileKind::Dwfx;
}

LoadResult readDxfBytes(std::span<const std::uint8_t> b, const ReadContext& c) {
    return dxf::readDxf(b.data(), b.size(), c);
}
LoadResult readDwgBytes(std::span<const std::uint8_t> b, const ReadContext& c) {
    return dwg::readDwg(b.data(), b.size(), c);
}
// Only the cancel flag reaches the DWF reader; the context's path and progress callback are not
// passed on.
LoadResult readDwfBytes(std::span<const std::uint8_t> b, const ReadContext& context) {
    return dwf::readDwf(b, context.cancel);
}

std::vector<std::uint8_t> dwgPicture(std::span<const std::uint8_t> b) {
    return dwgPreviewPicture(b.data(), b.size());
}
std::vector<std::uint8_t> dwfPicture(std::span<const std::uint8_t> b) {
    return dwf::packageThumbnail(b.data(), b.size());
}

}  // namespace

const std::vector<DrawingReader>& drawingReaders() {
    static const std::vector<DrawingReader> readers{
        {"DWG", DrawingFormat::Dwg, isDwg, readDwgBytes, dwgPicture},
        {"DXF", DrawingFormat::Dxf, isDxf, readDxfBytes, nullptr},
        {"DWF", DrawingFormat::Dwf, isDwf, readDwfBytes, dwfPicture},
    };
    return readers;
}

const DrawingReader* readerFor(std::span<const std::uint8_t> bytes) {
    // Empty input matches no reader.
    if (bytes.empty()) return nullptr;
    for (const DrawingReader& r : drawingReaders())
        if (r.sniff(bytes)) return &r;
    return nullptr;
}

}  // namespace cad
