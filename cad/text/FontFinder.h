// Finds the font files a drawing's text styles name. Styles give a bare name
// ("txt"), a file name ("GBCBIG.SHX") or a Windows path from the author's
// machine; only the last part counts, compared without regard to case, since
// drawings come from a file system where case does not matter.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cad::text {

class FontFinder {
public:
    FontFinder() = default;
    explicit FontFinder(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // The folders searched, in this order: the viewer's font folder and its
    // Fonts subfolder, the drawing's own folder, $XDG_DATA_HOME/plendor/fonts
    // (~/.local/share/plendor/fonts). Empty arguments are left out.
    static std::vector<std::string> standardFolders(const std::string& fontPath,
                                                    const std::string& drawingPath);

    // Full path of the file, or "" when no folder has it. A name without an
    // extension is looked for with ".shx".
    std::string find(std::string_view styleFontName) const;

    const std::vector<std::string>& folders() const { return folders_; }

private:
    const std::map<std::string, std::string>& listing(const std::string& folder) const;

    std::vector<std::string> folders_;
    // Folder -> lower-case file name -> real file name; read once per finder.
    mutable std::map<std::string, std::map<std::string, std::string>> listings_;
};

// "C:\ACAD\FONTS\TXT.SHX" -> "TXT.SHX".
std::string fontFileName(std::string_view styleFontName);

// Lower-case ASCII copy.
std::string lowerAscii(std::string_view s);

}  // namespace cad::text
