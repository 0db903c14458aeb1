/*
 * Resolves external references: each xref block that has no entities yet is matched to a file on
 * disk, read through loadDrawingFile and merged into the host, with its names prefixed by the
 * block's name. A thread-local chain of canonical paths is pushed on entry and popped on exit.
 * Nested reads re-enter attachXrefs, so the chain detects cycles and measures depth, while a
 * thread-local counter caps the files read per outermost call. Each failure becomes a warning and
 * leaves its block empty.
 */
#include "cad/io/Xrefs.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "cad/Limits.h"
#include "cad/io/DrawingLoader.h"

namespace cad {

namespace {

// The drawings being read on this thread, outermost first: a referenced
// drawing is read through loadDrawingFile, which attaches its own references.
thread_local std::vector<std::string> tChain;
// Files read since the outermost attachXrefs call began; only that call resets it.
thread_local int tFilesRead = 0;

std::string forwardSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Falls back to the path as given when realpath fails, as it does for a missing file or an empty
// path.
std::string canonical(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// These names are shared with the host rather than prefixed, and they are compared without regard
// to case.
bool keepsName(const std::string& n) {
    const std::string u = upperAscii(n);
    return n.empty() || u == "0" || u == "BYLAYER" || u == "BYBLOCK" || u == "CONTINUOUS";
}

// Names of the referenced drawing, as the host sees them.
struct Renamer {
    std::string prefix;  // "GRID|"
    // Example: in a block named GRID, layer "WALLS" becomes "GRID|WALLS", while "ByLayer" stays as
    // it is.
    std::string operator()(const std::string& n) const { return keepsName(n) ? n : prefix + n; }

    // Renames every name an entity refers to, recursing into an insert's attributes and a proxy's
    // graphics.
    void entity(Entity& e) const {
        e.layer = (*this)(e.layer);
        e.linetype = (*this)(e.linetype);
        if (auto* t = e.as<Text>()) t->style = (*this)(t->style);
        if (auto* m = e.as<MText>()) m->style = (*this)(m->style);
        if (auto* i = e.as<Insert>()) {
            i->blockName = (*this)(i->blockName);
            for (Attrib& a : i->attributes) entity(a);
        }
        if (auto* dim = e.as<Dimension>()) {
            dim->blockName = (*this)(dim->blockName);
            dim->style = (*this)(dim->style);
        }
        if (auto* p = e.as<ProxyEntity>())
            for (auto& g : p->graphics) entity(*g);
    }
};

// Layers and linetypes with kept names are dropped, so the host's own ones apply; text styles all
// go through the renamer. An entry whose renamed name already exists in the host, ignoring case,
// is left out, and the host's entry wins. The xref's top-level entities become the block's
// content.
void merge(Drawing& host, Block& into, Drawing& xref) {
    const Renamer rename{into.name + "|"};
    auto has = [](const auto& list, const std::string& name) {
        const std::string u = upperAscii(name);
        for (const auto& x : list)
            if (upperAscii(x.name) == u) return true;
        return false;
    };
    for (Layer l : xref.layers) {
        if (keepsName(l.name)) continue;
        l.name = rename(l.name);
        l.linetype = rename(l.linetype);
        if (!has(host.layers, l.name)) host.layers.push_back(std::move(l));
    }
    for (Linetype l : xref.linetypes) {
        if (keepsName(l.name)) continue;
        l.name = rename(l.name);
        if (!has(host.linetypes, l.name)) host.linetypes.push_back(std::move(l));
    }
    for (TextStyle s : xref.textStyles) {
        s.name = rename(s.name);
        if (!has(host.textStyles, s.name)) host.textStyles.push_back(std::move(s));
    }
    for (auto& e : xref.entities) rename.entity(*e);
    into.entities = std::move(xref.entities);
    // Renamed blocks are checked against the host's blocks as they stood before this merge, then
    // appended together afterwards.
    std::vector<Block> blocks;
    for (Block& b : xref.blocks) {
        b.name = rename(b.name);
        for (auto& e : b.entities) rename.entity(*e);
        if (!has(host.blocks, b.name)) blocks.push_back(std::move(b));
    }
    for (Block& b : blocks) host.blocks.push_back(std::move(b));
}

}  // namespace

// Example: stored "..\\parts\\GRID.dwg" with drawing "/work/plan.dwg" gives
// "/work/../parts/GRID.dwg", then "/work/GRID.dwg". An absolute path (a leading '/', or a drive
// letter and colon) is tried as stored, and so is any path when the drawing has no folder. The
// bare-name candidate is added only when it differs from the first one.
std::vector<std::string> referencedFileCandidates(const std::string& storedPath,
                                                  const std::string& drawingPath) {
    std::vector<std::string> out;
    const std::string stored = forwardSlashes(storedPath);
    if (stored.empty()) return out;
    const auto slash = drawingPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : drawingPath.substr(0, slash + 1);
    const bool absolute = stored.front() == '/' || (stored.size() > 2 && stored[1] == ':');
    if (absolute || folder.empty())
        out.push_back(stored);
    else
        out.push_back(folder + (stored.rfind("./", 0) == 0 ? stored.substr(2) : stored));
    const std::string bare = stored.substr(stored.find_last_of('/') + 1);
    if (!bare.empty() && !folder.empty() && folder + bare != out.front()) out.push_back(folder + bare);
    return out;
}

void attachXrefs(Drawing& d, Diagnostics& diag, const ReadContext& context) {
    bool any = false;
    // Returns before touching the chain or the index when no xref block is unresolved.
    for (const Block& b : d.blocks) any = any || (b.isXref() && b.entities.empty());
    if (!any) return;
    const bool outermost = tChain.empty();
    if (outermost) tFilesRead = 0;
    tChain.push_back(canonical(d.sourcePath));
    // Blocks that merge appends come resolved from the nested read and are not visited.
    const std::size_t count = d.blocks.size();  // blocks merged in come after
    for (std::size_t i = 0; i < count && !context.cancelled(); ++i) {
        if (!d.blocks[i].isXref() || !d.blocks[i].entities.empty()) continue;
        // Overlays show only in the drawing that references them directly.
        if ((d.blocks[i].flags & 8) && tChain.size() > 1) continue;
        const std::string stored = d.blocks[i].xrefPath;
        // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole stored
        // path becomes the name.
        const std::string name = stored.substr(forwardSlashes(stored).find_last_of('/') + 1);
        std::string found;
        for (const std::string& c : referencedFileCandidates(stored, d.sourcePath))
            if (isFile(c)) {
                found = c;
                break;
            }
        if (found.empty()) {
            diag.warn(WarningCode::MissingReference,
                      "找不到外部参照：" + (name.empty() ? d.blocks[i].name : name));
            continue;
        }
        // Cycles are found by comparing canonical paths, so two spellings of the same file match.
        const std::string key = canonical(found);
        bool cycle = false;
        for (const std::string& c : tChain) cycle = cycle || c == key;
        if (cycle) {
            diag.warn(WarningCode::LimitHit, "外部参照循环引用，已截断：" + name);
            continue;
        }
        // Depth counts the drawings on the chain, this one included.
        if (int(tChain.size()) > limits::kMaxXrefDepth || tFilesRead >= limits::kMaxXrefFiles) {
            diag.warn(WarningCode::LimitHit, "外部参照嵌套过深或数量过多，其余未读取");
            continue;
        }
        // The file is counted before it is read, so one that fails to load still uses up the
        // budget.
        ++tFilesRead;
        LoadResult r = loadDrawingFile(found, context);
        if (!r.drawing) {
            diag.warn(WarningCode::MissingReference, "无法读取外部参照：" + name);
            continue;
        }
        diag.merge(r.diagnostics);
        // d.blocks[i] is passed by reference; merge appends to d.blocks only after it has finished
        // with that block.
        merge(d, d.blocks[i], *r.drawing);
    }
    tChain.pop_back();
    // The index is rebuilt once, after all merges, so it covers the entities and blocks just
    // added.
    d.buildIndex();
}

}  // namespace cad
