/*
 * Locates font files by name across an ordered folder list, matching names without regard to case.
 * Each folder is read once into a map from lower-case name to real name, and find consults these
 * maps in folder order. The first folder holding the name therefore wins, and a finder does not
 * see files added to a folder after it has read it.
 */
#include "cad/text/FontFinder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cad::text {

namespace fs = std::filesystem;

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

std::string fontFileName(std::string_view name) {
    // A drive colon also counts as a separator, so "C:TXT.SHX" gives "TXT.SHX"; spaces around the
    // rest are trimmed.
    const auto cut = name.find_last_of("/\\:");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return std::string(name);
}

std::vector<std::string> FontFinder::standardFolders(const std::string& fontPath,
                                                     const std::string& drawingPath) {
    std::vector<std::string> out;
    if (!fontPath.empty()) {
        out.push_back(fontPath);
        out.push_back((fs::path(fontPath) / "Fonts").string());
    }
    if (!drawingPath.empty()) {
        const fs::path parent = fs::path(drawingPath).parent_path();
        // A drawing path with no folder part, such as "a.dwg", gives the current folder.
        out.push_back(parent.empty() ? std::string(".") : parent.string());
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset; with neither variable set, no user folder is added.
    if (xdg && *xdg)
        out.push_back((fs::path(xdg) / "plendor" / "fonts").string());
    else if (home && *home)
        out.push_back((fs::path(home) / ".local" / "share" / "plendor" / "fonts").string());
    return out;
}

const std::map<std::string, std::string>& FontFinder::listing(const std::string& folder) const {
    auto it = listings_.find(folder);
    if (it != listings_.end()) return it->second;
    std::map<std::string, std::string> names;
    std::error_code ec;
    // A folder of drawings can be large; only font files are kept.
    for (fs::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec)) {
        const std::string name = d->path().filename().string();
        const std::string lower = lowerAscii(name);
        if (!lower.ends_with(".shx") && !lower.ends_with(".ttf") && !lower.ends_with(".ttc") &&
            !lower.ends_with(".otf"))
            continue;
        std::error_code fe;
        if (!d->is_regular_file(fe)) continue;
        names.emplace(lower, name);  // the first spelling wins on a clash
    }
    return listings_.emplace(folder, std::move(names)).first->second;
}

std::string FontFinder::find(std::string_view styleFontName) const {
    std::string key = lowerAscii(fontFileName(styleFontName));
    if (key.empty()) return {};
    // The dot test runs on the stripped name, so "txt" becomes "txt.shx" but "my.font" is looked
    // for as given.
    if (key.find('.') == std::string::npos) key += ".shx";
    for (const std::string& folder : folders_) {
        const auto& names = listing(folder);
        const auto it = names.find(key);
        if (it != names.end()) return (fs::path(folder) / it->second).string();
    }
    return {};
}

}  // namespace cad::text
