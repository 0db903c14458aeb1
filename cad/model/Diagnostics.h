// What a load met on its way: damaged or skipped objects, truncation, values
// clamped, limits hit, entity types read but not drawn, fonts substituted.
// One record per load, filled by the reader and then by the resolver, shown to
// the user (status strip note, warnings dialog) and printed by --stats.
// Plain C++, no Qt. Not thread-safe: a worker fills its own record and the
// owner merges it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cad {

enum class WarningCode : std::uint8_t {
    DamagedObject,     // an object could not be decoded and was left out
    SkippedObject,     // an object was left out on purpose (a variant we cannot read)
    Truncated,         // the file ends early: what followed is missing
    Checksum,          // a checksum failed but the data was used
    ValueClamped,      // a value out of range was brought into range
    NonFinite,         // coordinates that are not finite numbers: the entity was left out
    LimitHit,          // a resource limit stopped part of the reading or drawing
    MissingReference,  // a block, style, image, font or external file the drawing names is absent
    FontSubstituted,   // a font was drawn with a stand-in
    Other,
};

// Stable lower-case name of a code, as --stats prints it ("damaged_object").
std::string_view warningCodeName(WarningCode code);

struct Warning {
    WarningCode code = WarningCode::Other;
    std::string message;  // for the user, Chinese, without the count
    int count = 0;
};

// One damaged or skipped object, for the detail list.
struct ObjectProblem {
    std::string type;          // "LINE", a class name, or "" when unknown
    std::uint64_t handle = 0;  // 0 when unknown
    std::string why;           // short reason (English is fine: it is for bug reports)
};

// One text style's font: what the file asks for and what is drawn.
struct FontUse {
    std::string style;
    std::string wanted;  // file or family the style names
    std::string used;    // what draws it ("宋体", a stroke font, the file itself)
    bool substituted() const { return wanted != used; }
};

class Diagnostics {
public:
    // Adds `count` occurrences; warnings with the same code and message merge.
    void warn(WarningCode code, std::string_view message, int count = 1);

    // An object left out because it is damaged (or skipped on purpose): counted
    // under its type, the first few kept with handle and reason.
    void damagedObject(std::string_view type, std::uint64_t handle, std::string_view why);
    void skippedObject(std::string_view type, std::uint64_t handle, std::string_view why);

    // The file ends early; `what` says what is missing ("对象表丢失"), and
    // `count` how many items of it when that is known (objects a cut DWG's
    // map still lists).
    void truncated(std::string_view what, int count = 1);

    // An entity type read but not drawn (or drawn only in part).
    void notDrawn(std::string_view type, int count = 1);

    // A text style's font; a substitution also becomes a warning.
    void fontUsed(FontUse use);

    const std::vector<Warning>& warnings() const { return warnings_; }
    const std::map<std::string, int>& notDrawnCounts() const { return notDrawn_; }
    const std::vector<ObjectProblem>& objectProblems() const { return problems_; }
    const std::vector<FontUse>& fonts() const { return fonts_; }

    int count(WarningCode code) const;  // occurrences, summed over messages
    bool hasWarnings() const { return !warnings_.empty(); }
    bool empty() const { return warnings_.empty() && notDrawn_.empty() && fonts_.empty(); }

    // A short note for the status strip, empty when there is nothing the user
    // must know: "图形可能已损坏：跳过 84 个对象", "图形文件不完整", ...
    std::string summary() const;

    // Takes over another record's content (a worker's, the resolver's).
    void merge(const Diagnostics& other);

private:
    std::vector<Warning> warnings_;
    std::map<std::string, int> notDrawn_;
    std::vector<ObjectProblem> problems_;
    std::vector<FontUse> fonts_;
};

}  // namespace cad
