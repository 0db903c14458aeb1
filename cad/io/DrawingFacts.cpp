/*
 * Gathers the Properties-dialog facts for one file. readFile loads its bytes within the size
 * limit, loadDrawingBytes parses them, and readDrawingFacts copies the version, code page, entity
 * count, picture and model from the result. For a DWG, fields that parsing left empty are then
 * filled from the fixed header bytes. formatReleaseName and codepageDescription turn stored codes
 * into display names by exact lookup.
 */
#include "cad/io/DrawingFacts.h"

#include <algorithm>
#include <fstream>

#include "cad/Limits.h"
#include "cad/dwg/DwgText.h"
#include "cad/io/DrawingLoader.h"
#include "cad/io/EmbeddedPicture.h"

namespace cad {

namespace {

// The whole file, or nothing when it cannot be read or is larger than any
// drawing the readers take.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
    // Opening at the end makes tellg() the file size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > limits::kMaxFileBytes) return false;
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    // After a short read, only the bytes actually read are kept.
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return true;
}

}  // namespace

DrawingFacts readDrawingFacts(const std::string& path, const std::atomic<bool>* cancel) {
    DrawingFacts f;
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes)) {
        f.message = kMsgFileUnreadable;
        return f;
    }
    ReadContext context;
    context.path = path;
    context.cancel = cancel;
    LoadResult r = loadDrawingBytes(bytes.data(), bytes.size(), context);
    f.format = std::string(formatName(r.format));
    if (r.drawing) {
        f.version = r.drawing->header.version;
        f.codepage = r.drawing->header.codepage;
        f.entities = static_cast<long long>(r.drawing->entities.size());
        f.drawing = r.drawing;
    } else {
        f.message = r.message;
    }
    f.picture = std::move(r.picture);
    // The version and, from R13 on, the code page stand in the first bytes
    // of a DWG, readable even when the rest is not.
    if (r.format == DrawingFormat::Dwg && bytes.size() >= 0x15) {
        if (f.version.empty()) f.version.assign(bytes.begin(), bytes.begin() + 6);
        // Plain string comparison works because the accepted codes share the AC10 prefix and four
        // digits: "AC1015" passes, while "AC1009" and "AC2.10" do not.
        const bool r13OrLater =
            f.version.size() == 6 && f.version.compare(0, 4, "AC10") == 0 && f.version >= "AC1012";
        if (f.codepage.empty() && r13OrLater)
            f.codepage = dwg::codePageName(bytes[0x13] | (bytes[0x14] << 8));
        if (f.picture.empty()) f.picture = dwgPreviewPicture(bytes.data(), bytes.size());
    }
    return f;
}

std::string formatReleaseName(const std::string& version) {
    static const struct {
        const char* code;
        const char* name;
    } kReleases[] = {
        {"AC1.2", "R1.2 版格式"},  {"AC1.40", "R1.40 版格式"}, {"AC2.10", "R2.10 版格式"},
        {"AC1001", "R2.2 版格式"}, {"AC1002", "R2.5 版格式"},  {"AC1003", "R2.6 版格式"},
        {"AC1004", "R9 版格式"},   {"AC1006", "R10 版格式"},   {"AC1009", "R11/R12 版格式"},
        {"AC1012", "R13 版格式"},  {"AC1014", "R14 版格式"},   {"AC1015", "2000 版格式"},
        {"AC1018", "2004 版格式"}, {"AC1021", "2007 版格式"},  {"AC1024", "2010 版格式"},
        {"AC1027", "2013 版格式"}, {"AC1032", "2018 版格式"},
    };
    for (const auto& r : kReleases)
        if (version == r.code) return r.name;
    return {};
}

std::string codepageDescription(const std::string& codepage) {
    static const struct {
        const char* code;
        const char* name;
    } kPages[] = {
        {"ANSI_936", "简体中文 GBK"}, {"ANSI_950", "繁体中文 Big5"}, {"ANSI_932", "日文 Shift-JIS"},
        {"ANSI_949", "韩文"},         {"ANSI_1361", "韩文 Johab"},   {"ANSI_1252", "西欧"},
        {"ANSI_1250", "中欧"},        {"ANSI_1251", "西里尔文"},     {"ANSI_1253", "希腊文"},
        {"ANSI_1254", "土耳其文"},    {"ANSI_1255", "希伯来文"},     {"ANSI_1256", "阿拉伯文"},
        {"ANSI_1257", "波罗的海文"},  {"ANSI_1258", "越南文"},       {"ANSI_874", "泰文"},
        {"UTF-8", "Unicode (UTF-8)"},
    };
    std::string upper = codepage;
    // Only ASCII letters are raised, and unlike iconvNameForCodepage no blanks are dropped, so
    // "ansi_936" matches but "ANSI_936 " does not.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
    for (const auto& p : kPages)
        if (upper == p.code) return p.name;
    return {};
}

}  // namespace cad
