/*
 * Loads drawings from memory or from a file and reports on the result. loadDrawingBytes picks a
 * reader from the bytes, finishes the layouts and may fall back to the file's own picture.
 * loadDrawingFile reads a regular file into memory with cancellation and progress, then calls
 * loadDrawingBytes with a context whose progress is rescaled, and then attaches external
 * references. drawingStatsJson writes a LoadResult as one JSON object built by appending text,
 * with jsonString and jsonNumber formatting each value.
 */
#include "cad/io/DrawingLoader.h"
#include "cad/io/Xrefs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cad/Limits.h"
#include "cad/io/Readers.h"

namespace cad {

LoadResult loadDrawingBytes(const std::uint8_t* data, std::size_t size, const ReadContext& context) {
    auto t0 = std::chrono::steady_clock::now();
    // A null pointer is read as no bytes, whatever size says.
    const std::span<const std::uint8_t> bytes(data, data ? size : 0);
    LoadResult r;
    if (const DrawingReader* reader = readerFor(bytes)) {
        r = reader->read(bytes, context);
        r.format = reader->format;
        // Every drawing has its tabs, whichever reader made it.
        if (r.drawing) r.drawing->finishLayouts();
        // A drawing the reader cannot draw may still show the file's own picture.
        if (!r.drawing && reader->picture &&
            (r.status == LoadStatus::UnsupportedVersion || r.status == LoadStatus::Damaged))
            r.picture = reader->picture(bytes);
    } else {
        // With no matching reader, an empty input counts as damaged and gets its own message; any
        // other bytes count as not a drawing.
        r = failedLoad(size == 0 ? LoadStatus::Damaged : LoadStatus::NotADrawing);
        if (size == 0) r.message = "文件为空，无法打开。";
    }
    r.loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

LoadResult loadDrawingFile(const std::string& path, const ReadContext& outer) {
    auto t0 = std::chrono::steady_clock::now();
    // Non-blocking, so that a FIFO or a device named like a drawing cannot
    // hold the open; anything but a regular file is refused right after.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failedLoad(LoadStatus::FileUnreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return failedLoad(LoadStatus::FileUnreadable);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        LoadResult r = failedLoad(LoadStatus::FileUnreadable);
        r.message = kMsgNotARegularFile;
        return r;
    }
    // A size above kMaxFileBytes is refused before any buffer is allocated.
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limits::kMaxFileBytes) {
        ::close(fd);
        LoadResult r = failedLoad(LoadStatus::FileUnreadable);
        r.message = kMsgFileTooLarge;
        return r;
    }
    // Reading the bytes is the first share of the work, parsing the rest.
    constexpr double kReadShare = 0.15;
    // Not zero-filled: every byte used is read from the file below.
    std::size_t size = static_cast<std::size_t>(st.st_size);
    // A zero-byte file still gets a one-byte buffer, so a valid pointer reaches the reader with
    // got = 0. A failed allocation skips the read loop and is reported as unreadable once the file
    // is closed.
    std::unique_ptr<std::uint8_t[]> buf(new (std::nothrow) std::uint8_t[size ? size : 1]);
    std::size_t got = 0;
    while (buf && got < size) {
        if (outer.cancelled()) {
            ::close(fd);
            return failedLoad(LoadStatus::Cancelled);
        }
        // At most 8 MiB are read at a time, so cancellation is checked and progress reported
        // between chunks.
        const std::size_t chunk = std::min<std::size_t>(size - got, 8u << 20);
        ssize_t n = ::read(fd, buf.get() + got, chunk);
        // A read interrupted by a signal is retried; any other error ends the loop the same way
        // end of file does.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank meanwhile: use what is there
        got += static_cast<std::size_t>(n);
        outer.report(kReadShare * double(got) / double(size));
    }
    ::close(fd);
    if (!buf) return failedLoad(LoadStatus::FileUnreadable);
    ReadContext context;
    context.path = path;
    context.cancel = outer.cancel;
    // Parser progress fills the rest of the bar: a share of 0.5 reports 0.15 + 0.85 * 0.5 = 0.575.
    // outer is captured by reference, as context lives only within this call.
    if (outer.progress)
        context.progress = [&outer](double share) { outer.report(kReadShare + (1 - kReadShare) * share); };
    LoadResult r = loadDrawingBytes(buf.get(), got, context);
    // A failure after cancellation is reported as cancelled and keeps the format found; a load
    // that finished Ok is kept.
    if (outer.cancelled() && r.status != LoadStatus::Ok) r = failedLoad(LoadStatus::Cancelled, r.format);
    // Text styles look for their fonts beside the drawing too.
    if (r.drawing) r.drawing->sourcePath = path;
    if (r.drawing) attachXrefs(*r.drawing, r.diagnostics, outer);
    r.loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

namespace {

void jsonString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", c);
                    out += b;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void jsonNumber(std::string& out, double v) {
    // JSON has no NaN or infinity, so those become null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char b[32];
    // Ten significant digits, so 1234.56789012 prints as 1234.56789.
    std::snprintf(b, sizeof b, "%.10g", v);
    out += b;
}

}  // namespace

std::string drawingStatsJson(const std::string& path, const LoadResult& r) {
    std::string o = "{\"file\":";
    jsonString(o, path);
    o += ",\"format\":";
    jsonString(o, formatName(r.format));
    const Drawing* d = r.drawing.get();
    o += ",\"version\":";
    jsonString(o, d ? d->header.version : std::string());
    o += ",\"codepage\":";
    jsonString(o, d ? d->header.codepage : std::string());
    o += ",\"entities\":{";
    // The sum of the counts written under entities; it stays 0 when there is no drawing.
    int total = 0;
    if (d) {
        bool first = true;
        // DWF: primitives by opcode family, every sheet together.
        for (const auto& [type, n] : d->sourceCounts.empty() ? d->entityCounts() : d->sourceCounts) {
            if (!first) o.push_back(',');
            first = false;
            jsonString(o, type);
            o += ":" + std::to_string(n);
            total += n;
        }
    }
    o += "},\"total\":" + std::to_string(total);
    // The active layout's entities, counted the same way.
    o += ",\"paper_entities\":{";
    if (d) {
        bool first = true;
        for (const auto& [type, n] : d->paperEntityCounts()) {
            if (!first) o.push_back(',');
            first = false;
            jsonString(o, type);
            o += ":" + std::to_string(n);
        }
    }
    o += "}";
    o += ",\"layers\":[";
    if (d) {
        for (std::size_t i = 0; i < d->layers.size(); ++i) {
            if (i) o.push_back(',');
            jsonString(o, d->layers[i].name);
        }
    }
    o += "]";
    // Layer states, so that a change in how a reader reads them shows.
    auto layerList = [&](const char* key, bool (*pick)(const Layer&)) {
        o += ",\"";
        o += key;
        o += "\":[";
        bool first = true;
        for (std::size_t i = 0; d && i < d->layers.size(); ++i) {
            if (!pick(d->layers[i])) continue;
            if (!first) o.push_back(',');
            first = false;
            jsonString(o, d->layers[i].name);
        }
        o += "]";
    };
    layerList("layers_off", [](const Layer& l) { return !l.on; });
    layerList("layers_frozen", [](const Layer& l) { return l.frozen; });
    o += ",\"extents\":";
    // Written as [min x, min y, max x, max y]; an invalid box, or no drawing at all, gives null.
    Box3 ext = d ? d->computeExtents() : Box3{};
    if (ext.valid()) {
        o += "[";
        jsonNumber(o, ext.min.x);
        o += ",";
        jsonNumber(o, ext.min.y);
        o += ",";
        jsonNumber(o, ext.max.x);
        o += ",";
        jsonNumber(o, ext.max.y);
        o += "]";
    } else {
        o += "null";
    }
    o += ",\"warnings\":[";
    for (std::size_t i = 0; i < r.diagnostics.warnings().size(); ++i) {
        const Warning& w = r.diagnostics.warnings()[i];
        // The first element needs no leading comma, so i decides which prefix is appended.
        o += i ? ",{\"code\":" : "{\"code\":";
        jsonString(o, warningCodeName(w.code));
        o += ",\"message\":";
        jsonString(o, w.message);
        o += ",\"count\":" + std::to_string(w.count) + "}";
    }
    o += "],\"not_drawn\":{";
    bool firstType = true;
    for (const auto& [type, n] : r.diagnostics.notDrawnCounts()) {
        if (!firstType) o.push_back(',');
        firstType = false;
        jsonString(o, type);
        o += ":" + std::to_string(n);
    }
    o += "}";
    // Tabs in order, each with the number of entities it holds (inserts not
    // expanded), and the paper-space entities of all sheets by type.
    o += ",\"layouts\":[";
    std::map<std::string, int> paperCounts;
    if (d) {
        for (std::size_t i = 0; i < d->layouts.size(); ++i) {
            const Layout& l = d->layouts[i];
            const EntityList& list = d->entitiesOf(l);
            o += i ? ",{\"name\":" : "{\"name\":";
            jsonString(o, l.name);
            o += ",\"entities\":" + std::to_string(list.size());
            // currentLayout() is compared as an index into layouts, so the tab at that position is
            // marked current.
            if (i == std::size_t(d->currentLayout())) o += ",\"current\":true";
            o += "}";
            // Only paper layouts add to paperCounts, keyed by type name; std::map keeps the keys
            // sorted for the output.
            if (!l.model)
                for (const auto& e : list) ++paperCounts[std::string(e->typeName())];
        }
    }
    o += "],\"paper_entities\":{";
    for (auto it = paperCounts.begin(); it != paperCounts.end(); ++it) {
        if (it != paperCounts.begin()) o.push_back(',');
        jsonString(o, it->first);
        o += ":" + std::to_string(it->second);
    }
    o += "},\"fonts\":[";
    for (std::size_t i = 0; i < r.diagnostics.fonts().size(); ++i) {
        const FontUse& f = r.diagnostics.fonts()[i];
        o += i ? ",{\"style\":" : "{\"style\":";
        jsonString(o, f.style);
        o += ",\"wanted\":";
        jsonString(o, f.wanted);
        o += ",\"used\":";
        jsonString(o, f.used);
        o += "}";
    }
    o += "]";
    o += ",\"load_ms\":";
    jsonNumber(o, r.loadMs);
    o += ",\"error\":";
    jsonString(o, r.message);
    o += "}";
    return o;
}

}  // namespace cad
