#include "cad/text/TextFonts.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

#include "cad/Limits.h"

namespace cad::text {

namespace {

// Failed loads are cached too, with a null font and the error text, so a broken file is not parsed
// again until its size or time changes.
struct Loaded {
    std::int64_t size = -1, mtime = 0;
    std::shared_ptr<const ShapeFont> font;
    std::string error;
};

std::mutex& libraryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, Loaded>& shapeLibrary() {
    static std::map<std::string, Loaded> fonts;
    return fonts;
}

std::map<std::string, std::shared_ptr<const HersheyFont>>& standInLibrary() {
    static std::map<std::string, std::shared_ptr<const HersheyFont>> fonts;
    return fonts;
}

// The size is found by seeking to the end, and a file larger than `max` is refused before any
// memory is allocated. A short read returns false.
bool readFile(const std::string& path, std::size_t max, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > max) return false;
    in.seekg(0);
    out.resize(std::size_t(size));
    in.read(out.data(), size);
    return bool(in);
}

bool endsWith(const std::string& s, const char* suffix) {
    return s.ends_with(suffix);
}

// "txt" -> "txt.shx": what the style asks for, as the user knows it.
std::string wantedName(std::string_view styleFontName) {
    std::string n = fontFileName(styleFontName);
    // A name that already has a dot keeps it unchanged; an empty name stays empty.
    if (!n.empty() && n.find('.') == std::string::npos) n += ".shx";
    return n;
}

}  // namespace

bool isTrueTypeFile(std::string_view fontFile) {
    // The comparison ignores case because the name is lowered first.
    const std::string l = lowerAscii(fontFile);
    return endsWith(l, ".ttf") || endsWith(l, ".ttc") || endsWith(l, ".otf");
}

std::string trueTypeFamily(std::string_view fontFile) {
    const std::string file = fontFileName(fontFile);
    const std::string lower = lowerAscii(file);
    struct Known {
        const char* file;
        const char* family;
    };
    static const Known known[] = {
        {"simsun", "宋体"},   {"simhei", "黑体"},           {"simkai", "楷体"},
        {"simfang", "仿宋"},  {"fangsong", "仿宋"},         {"msyh", "Microsoft YaHei"},
        {"arial", "Arial"},   {"times", "Times New Roman"}, {"cour", "Courier New"},
        {"isocp", "ISOCP"},   {"consola", "Consolas"},      {"calibri", "Calibri"},
        {"tahoma", "Tahoma"}, {"verdana", "Verdana"},       {"frank", "FrankRuehl"},
    };
    // This is a prefix match on the lowered file name, so variant files whose names extend a
    // listed stem get the same family. The first entry in table order wins.
    for (const Known& k : known)
        if (lower.starts_with(k.file)) return k.family;
    // Otherwise this gives the name without its last extension; a name with no dot comes back
    // whole.
    return file.substr(0, file.rfind('.'));
}

std::shared_ptr<const ShapeFont> loadShapeFont(const std::string& path, std::string* error) {
    struct stat st {};
    // stat runs outside the lock. A missing path or a non-regular file is reported as "missing"
    // and is not cached.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "missing";
        return nullptr;
    }
    std::lock_guard lock(libraryMutex());
    auto& lib = shapeLibrary();
    const auto it = lib.find(path);
    // A cache hit needs the same size and modification time. It hands back the stored error
    // together with the font, which may be null.
    if (it != lib.end() && it->second.size == st.st_size && it->second.mtime == st.st_mtime) {
        if (error) *error = it->second.error;
        return it->second.font;
    }
    Loaded l;
    l.size = st.st_size;
    l.mtime = st.st_mtime;
    std::string bytes;
    // Reading and parsing happen while the lock is held, so two callers never parse the same file
    // at once.
    if (!readFile(path, limits::kMaxShapeFileBytes, bytes)) {
        l.error = "unreadable or too large";
    } else {
        const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
        l.font = ShapeFont::parse(b, fontFileName(path), &l.error);
    }
    // Fonts in use stay alive through their holders; the table only saves
    // parsing them again.
    if (lib.size() >= limits::kMaxLoadedFonts) lib.clear();
    if (error) *error = l.error;
    // The font is copied out before `l` is moved into the table.
    auto font = l.font;
    lib[path] = std::move(l);
    return font;
}

std::shared_ptr<const HersheyFont> loadStandIn(std::string_view shxName, const std::string& folder) {
    const HersheyChoice choice = hersheyStandIn(shxName);
    const std::string path = folder + "/" + choice.stem + ".jhf";
    std::lock_guard lock(libraryMutex());
    auto& lib = standInLibrary();
    if (const auto it = lib.find(path); it != lib.end()) return it->second;
    std::string text;
    std::shared_ptr<const HersheyFont> font;
    // The limit here is 1 << 20 = 1,048,576 bytes. A null result is cached as well, and this table
    // is not checked against the file's time, so a face that is missing stays missing for the rest
    // of the process.
    if (readFile(path, 1u << 20, text)) font = HersheyFont::parse(text, choice.displayName);
    lib[path] = font;
    return font;
}

TextFonts::TextFonts(FontFinder finder, std::string bigFontCodepage, std::string standInFolder)
    : finder_(std::move(finder)),
      encoder_(std::move(bigFontCodepage)),
      standInFolder_(std::move(standInFolder)) {}

void TextFonts::use(const std::string& style, const std::string& wanted, const std::string& used) {
    // The first record for a style and wanted font is kept, and later substitutions for the same
    // pair are ignored. Records beyond the cap are dropped silently.
    for (const cad::FontUse& u : uses_)
        if (u.style == style && u.wanted == wanted) return;
    if (uses_.size() < limits::kMaxWarningLines) uses_.push_back({style, wanted, used});
}

void TextFonts::problem(const std::string& message) {
    if (std::find(problems_.begin(), problems_.end(), message) == problems_.end() &&
        problems_.size() < limits::kMaxWarningLines)
        problems_.push_back(message);
}

void TextFonts::noteDamagedGlyph(const StrokeFont& font) {
    problem("字体文件中有损坏的字形：" + font.displayName());
}

std::shared_ptr<const ShapeFont> TextFonts::findShapeFont(std::string_view name, bool bigFont) {
    const std::string path = finder_.find(name);
    if (path.empty()) return nullptr;
    std::string error;
    auto font = loadShapeFont(path, &error);
    if (!font) {
        problem("字体文件无法读取：" + fontFileName(path));
        return nullptr;
    }
    const bool isBig = font->kind() == ShapeFileKind::BigFont;
    // The kind must match the request: a big font where a big font is asked for, otherwise a text
    // shape font. `!(above() > 0)` also rejects a NaN height.
    if (isBig != bigFont || (!isBig && !font->isTextFont()) || !(font->above() > 0)) {
        problem("字体文件不是所需的文字字体：" + fontFileName(path));
        return nullptr;
    }
    return font;
}

const FontChoice& TextFonts::forStyle(const cad::TextStyle* style, std::string_view runFont,
                                      bool runFontIsShape, bool bold, bool italic) {
    // The key joins the upper-cased style name, a 0x1F separator, the run font and one letter per
    // flag. Style "Standard" with no run font and no flags gives "STANDARD\x1fsbi". A null style
    // gives a key that starts with the separator.
    std::string key = style ? cad::upperAscii(style->name) : std::string();
    key += '\x1f';
    key += runFont;
    key += runFontIsShape ? 'S' : 's';
    key += bold ? 'B' : 'b';
    key += italic ? 'I' : 'i';
    if (const auto it = choices_.find(key); it != choices_.end()) return it->second;

    FontChoice c;
    c.family = kSongFamily;
    c.bold = bold;
    c.italic = italic;
    const std::string styleName = style ? style->name : std::string("STANDARD");
    std::string mainName, bigName = style ? style->bigFontFile : std::string();
    std::string family;  // set for TrueType
    // A run font overrides the style. For a shape run, the part before a comma is the main font
    // and the part after it the big font; with no comma, the style's big font is kept.
    if (!runFont.empty()) {
        const std::string lower = lowerAscii(runFont);
        if (runFontIsShape) {
            // \Fmain,big: a shape font and, after the comma, its big font.
            const auto comma = runFont.find(',');
            mainName = std::string(runFont.substr(0, comma));
            if (comma != std::string_view::npos) bigName = std::string(runFont.substr(comma + 1));
        } else if (isTrueTypeFile(runFont)) {
            family = trueTypeFamily(runFont);
        } else if (lower.ends_with(".shx")) {
            mainName = std::string(runFont);
        } else {
            family = std::string(runFont);
        }
    } else if (style && !style->fontFamily.empty()) {
        family = style->fontFamily;
        c.bold = c.bold || style->bold;
        c.italic = c.italic || style->italic;
    } else if (style && isTrueTypeFile(style->fontFile)) {
        family = trueTypeFamily(style->fontFile);
        c.bold = c.bold || style->bold;
        c.italic = c.italic || style->italic;
    } else {
        // The style's font file is used when it names a file; otherwise the style falls back to
        // "txt".
        mainName = style && !fontFileName(style->fontFile).empty() ? style->fontFile : std::string("txt");
    }

    if (!family.empty()) {
        // TrueType: the system draws it (the viewer registers the fonts of
        // its font folder); big fonts only go with shape fonts.
        c.family = family;
        use(styleName, family, family);
    } else {
        const std::string wanted = wantedName(mainName);
        if (auto f = findShapeFont(mainName, false)) {
            c.main = f;
            use(styleName, wanted, wanted);
        } else if (auto s = loadStandIn(mainName, standInFolder_)) {
            c.main = s;
            use(styleName, wanted, s->displayName());
        } else {
            use(styleName, wanted, kSongFamily);
        }
        // The big font is resolved only on the shape-font path. When it is not found, the record
        // shows the Song family standing in for it.
        if (!fontFileName(bigName).empty()) {
            const std::string wantedBig = wantedName(bigName);
            if (auto b = findShapeFont(bigName, true)) {
                c.big = b;
                use(styleName, wantedBig, wantedBig);
            } else {
                use(styleName, wantedBig, kSongFamily);
            }
        }
    }
    // std::map keeps references valid across later inserts, so callers may hold this choice while
    // other styles are resolved.
    return choices_.emplace(std::move(key), std::move(c)).first->second;
}

}  // namespace cad::text
