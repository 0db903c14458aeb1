/*
 * Collects what a load met into one record, merging repeats instead of piling them up. Every
 * warning goes through warn, which adds to an existing line with the same code and message or
 * appends a new one, up to a line cap. The object helpers also keep a capped list of details, and
 * fontUsed keeps a list of fonts without duplicates. summary reduces the warnings to one note by
 * priority, and merge replays another record through the same paths, so the caps and merging still
 * apply.
 */
#include "cad/model/Diagnostics.h"

#include <algorithm>

#include "cad/Limits.h"

namespace cad {

std::string_view warningCodeName(WarningCode code) {
    switch (code) {
        case WarningCode::DamagedObject: return "damaged_object";
        case WarningCode::SkippedObject: return "skipped_object";
        case WarningCode::Truncated: return "truncated";
        case WarningCode::Checksum: return "checksum";
        case WarningCode::ValueClamped: return "value_clamped";
        case WarningCode::NonFinite: return "non_finite";
        case WarningCode::LimitHit: return "limit_hit";
        case WarningCode::MissingReference: return "missing_reference";
        case WarningCode::FontSubstituted: return "font_substituted";
        case WarningCode::Other: return "other";
    }
    // Reached only for a value outside the named enumerators, such as one cast from a stray
    // integer.
    return "other";
}

void Diagnostics::warn(WarningCode code, std::string_view message, int count) {
    // A count of zero or less adds nothing.
    if (count <= 0) return;
    for (Warning& w : warnings_) {
        if (w.code == code && w.message == message) {
            w.count += count;
            return;
        }
    }
    // A hostile file could name endless distinct things; past the cap they
    // are folded into one line per code.
    constexpr std::string_view kFolded = "其他问题";
    // Past the cap, a new message goes to the folded message of the same code. The recursive call
    // then finds that line or appends it, so the list grows past the cap by at most one folded
    // line per code.
    if (warnings_.size() >= limits::kMaxWarningLines && message != kFolded) {
        warn(code, kFolded, count);
        return;
    }
    warnings_.push_back({code, std::string(message), count});
}

namespace {

std::string withType(const char* text, std::string_view type) {
    std::string m(text);
    if (!type.empty()) {
        m += "（";
        m += type;
        m += "）";
    }
    return m;
}

}  // namespace

void Diagnostics::damagedObject(std::string_view type, std::uint64_t handle, std::string_view why) {
    // The message carries only the type, so all damaged objects of one type share one counted
    // line. Their handles and reasons go to the detail list, which damagedObject and skippedObject
    // share.
    warn(WarningCode::DamagedObject, withType("跳过损坏的对象", type));
    if (problems_.size() < limits::kMaxObjectProblemDetails)
        problems_.push_back({std::string(type), handle, std::string(why)});
}

void Diagnostics::skippedObject(std::string_view type, std::uint64_t handle, std::string_view why) {
    warn(WarningCode::SkippedObject, withType("跳过无法读取的对象", type));
    if (problems_.size() < limits::kMaxObjectProblemDetails)
        problems_.push_back({std::string(type), handle, std::string(why)});
}

void Diagnostics::truncated(std::string_view what, int count) {
    warn(WarningCode::Truncated, std::string("文件不完整：") + std::string(what), count);
}

void Diagnostics::notDrawn(std::string_view type, int count) {
    if (count > 0) notDrawn_[std::string(type)] += count;
}

void Diagnostics::fontUsed(FontUse use) {
    for (const FontUse& f : fonts_)
        if (f.style == use.style && f.wanted == use.wanted && f.used == use.used) return;
    // Only the first report of a given style, wanted and used font warns. Two styles with the same
    // wanted and used fonts share one warning line with count 2.
    if (use.substituted()) warn(WarningCode::FontSubstituted, "字体替换：" + use.wanted + " → " + use.used);
    if (fonts_.size() < limits::kMaxWarningLines) fonts_.push_back(std::move(use));
}

int Diagnostics::count(WarningCode code) const {
    int n = 0;
    for (const Warning& w : warnings_)
        if (w.code == code) n += w.count;
    return n;
}

std::string Diagnostics::summary() const {
    std::vector<std::string> parts;
    const int lost = count(WarningCode::DamagedObject) + count(WarningCode::SkippedObject);
    if (lost > 0) parts.push_back("图形可能已损坏：跳过 " + std::to_string(lost) + " 个对象");
    if (count(WarningCode::Truncated) > 0) parts.push_back("图形文件不完整");
    if (count(WarningCode::LimitHit) > 0) parts.push_back("图形过大，部分内容未显示");
    int others = 0;
    for (const Warning& w : warnings_) {
        switch (w.code) {
            case WarningCode::DamagedObject:
            case WarningCode::SkippedObject:
            case WarningCode::Truncated:
            case WarningCode::LimitHit:
            case WarningCode::FontSubstituted: break;
            default: others += w.count;
        }
    }
    // Generic warnings and the font note show only when no serious note was added. For example, 3
    // damaged and 2 skipped objects with nothing truncated or limited give one note counting 5
    // objects, and clamped values go unmentioned.
    if (parts.empty() && others > 0) parts.push_back("打开时有 " + std::to_string(others) + " 条警告");
    if (parts.empty() && count(WarningCode::FontSubstituted) > 0) parts.push_back("部分字体已替换");
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : "；") + p;
    return s;
}

void Diagnostics::merge(const Diagnostics& other) {
    // Merging into itself would append to warnings_ while looping over it, and every count would
    // double.
    if (&other == this) return;
    for (const Warning& w : other.warnings_) warn(w.code, w.message, w.count);
    for (const auto& [type, n] : other.notDrawn_) notDrawn_[type] += n;
    for (const ObjectProblem& p : other.problems_)
        if (problems_.size() < limits::kMaxObjectProblemDetails) problems_.push_back(p);
    for (const FontUse& f : other.fonts_) {
        const bool known = std::any_of(fonts_.begin(), fonts_.end(), [&](const FontUse& g) {
            return g.style == f.style && g.wanted == f.wanted && g.used == f.used;
        });
        if (!known && fonts_.size() < limits::kMaxWarningLines) fonts_.push_back(f);
    }
}

}  // namespace cad
