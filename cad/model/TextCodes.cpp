// Text control codes of TEXT (%%-codes) and MTEXT (backslash codes).
#include <algorithm>
#include <charconv>
#include <cmath>

#include "cad/Limits.h"
#include "cad/model/Drawing.h"

namespace cad {

namespace {

// Appends `cp` as UTF-8 in one, two or three bytes chosen by its size: 0x41 gives one byte, 0xB0
// gives C2 B0, 0x20AC gives three bytes. The values passed in this file stay below 0x10000, since
// %%nnn reads at most three digits.
void appendCp(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads a decimal number after leading spaces. A trailing x or X marks it as relative and is
// removed before parsing, so "  1.5x" yields 1.5 with *relative true. Only from_chars' error is
// checked, so text after the number is ignored. Unreadable input, infinity or NaN gives 0, which
// the callers treat as no value.
double parseNumber(std::string_view s, bool* relative = nullptr) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (relative) *relative = !s.empty() && (s.back() == 'x' || s.back() == 'X');
    if (!s.empty() && (s.back() == 'x' || s.back() == 'X')) s.remove_suffix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

}  // namespace

namespace {

// A field the text still holds as code (%<\AcVar ...>%): its value lives in
// an object we do not keep, so it shows as CAD programs show a field without
// a value. Returns the length of the field, 0 when none starts at `i`.
// `budget` is the scanning left for the whole text: unclosed fields in a row
// would otherwise each scan their window, and once it is spent fields show
// as they are written.
std::size_t fieldLength(std::string_view s, std::size_t i, std::size_t& budget) {
    if (budget == 0 || s.compare(i, 3, "%<\\") != 0) return 0;
    int depth = 0;
    // The window ends at the text's end, the per-field cap or the remaining budget, whichever
    // comes first. The whole window is charged up front, even when the field closes early.
    // Example: budget 100, a cap above that and a field at 10 in a 1000-byte text: the scan stops
    // at 110 at the latest and the budget drops to 0.
    const std::size_t end = std::min({s.size(), i + limits::kMaxFieldBytes, i + budget});
    budget -= end - i;
    for (std::size_t k = i; k + 1 < end; ++k) {
        if (s[k] == '%' && s[k + 1] == '<') {
            ++depth;
            ++k;
        } else if (s[k] == '>' && s[k + 1] == '%') {
            if (--depth == 0) return k + 2 - i;
            ++k;
        }
    }
    return 0;
}

// Scanning for field ends allowed in one text: a few passes over it.
std::size_t fieldScanBudget(std::string_view s) {
    // Four bytes of scanning per byte of text plus one full field window. Even a text made only of
    // unclosed field openings costs time linear in its length.
    return 4 * s.size() + limits::kMaxFieldBytes;
}

constexpr const char* kFieldWithoutValue = "####";

std::string decodeSpecials(std::string_view s, bool* hasUnderline, bool* hasOverline,
                           std::vector<std::uint8_t>* deco) {
    if (hasUnderline) *hasUnderline = false;
    if (hasOverline) *hasOverline = false;
    if (deco) deco->clear();
    std::string out;
    out.reserve(s.size());
    // Bit 1 is underline and bit 2 overline. Each %%u or %%o flips its bit, so a second %%u turns
    // underline off again.
    std::uint8_t state = 0;  // %%u and %%o as they stand
    // Marks each byte that is not a UTF-8 continuation byte (10xxxxxx), so deco gets exactly one
    // entry per code point of the output, two-byte symbols included.
    auto emit = [&](std::size_t before) {
        if (!deco) return;
        // One mark per code point appended since `before`.
        for (std::size_t k = before; k < out.size(); ++k)
            if ((static_cast<unsigned char>(out[k]) & 0xC0) != 0x80) deco->push_back(state);
    };
    std::size_t fieldBudget = fieldScanBudget(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t before = out.size();
        // A field is replaced by kFieldWithoutValue and skipped whole; i += f - 1 leaves i on its
        // last byte, and the loop's ++i steps past it.
        if (const std::size_t f = fieldLength(s, i, fieldBudget)) {
            out += kFieldWithoutValue;
            emit(before);
            i += f - 1;
            continue;
        }
        // Only "%%" followed by at least one more character is a code. A text ending in "%%" keeps
        // both percent signs.
        if (s[i] != '%' || i + 2 >= s.size() || s[i + 1] != '%') {
            out.push_back(s[i]);
            emit(before);
            continue;
        }
        char c = s[i + 2];
        switch (c) {
            case 'c':
            case 'C':
                // %%c, %%d and %%p become diameter, degree and plus-minus. i += 2 leaves i on the
                // code letter, and the loop's increment moves past it.
                appendCp(out, 0x00D8);
                i += 2;
                break;
            case 'd':
            case 'D':
                appendCp(out, 0x00B0);
                i += 2;
                break;
            case 'p':
            case 'P':
                appendCp(out, 0x00B1);
                i += 2;
                break;
            // "%%%" gives a single percent sign and consumes all three characters.
            case '%':
                out.push_back('%');
                i += 2;
                break;
            case 'u':
            case 'U':
                // The flag records that the code appeared at all, even when a later %%u turns
                // underline off again.
                if (hasUnderline) *hasUnderline = true;
                state ^= 1;
                i += 2;
                break;
            case 'o':
            case 'O':
                if (hasOverline) *hasOverline = true;
                state ^= 2;
                i += 2;
                break;
            default:
                if (c >= '0' && c <= '9') {
                    // %%nnn: character by its three-digit code. 127..129 are
                    // where shape fonts keep degree, plus-minus and diameter.
                    std::size_t j = i + 2;
                    unsigned v = 0;
                    int digits = 0;
                    // At most three digits are read, so "%%1234" yields code 123 followed by a
                    // literal 4. Codes below 32 produce nothing, but their digits are still
                    // consumed.
                    while (j < s.size() && digits < 3 && s[j] >= '0' && s[j] <= '9') {
                        v = v * 10 + static_cast<unsigned>(s[j] - '0');
                        ++j;
                        ++digits;
                    }
                    if (v == 127)
                        appendCp(out, 0x00B0);
                    else if (v == 128)
                        appendCp(out, 0x00B1);
                    else if (v == 129)
                        appendCp(out, 0x00D8);
                    else if (v >= 32)
                        appendCp(out, v);
                    // i is left on the last digit, so the loop continues after it.
                    i = j - 1;
                } else {
                    // Any other character after "%%" yields just one '%' here and i does not
                    // advance. The next pass then sees the second '%' and the following character
                    // as plain text, so "%%x" comes out unchanged as "%%x".
                    out.push_back('%');
                }
                break;
        }
        // Runs after every case of the switch. The toggles append nothing and so add no marks.
        emit(before);
    }
    return out;
}

}  // namespace

// Skips the scan when no '%' is present. The text is returned unchanged with both flags cleared,
// which is what decodeSpecials would also give.
std::string decodeTextSpecials(std::string_view s, bool* hasUnderline, bool* hasOverline) {
    if (s.find('%') == std::string_view::npos) {
        if (hasUnderline) *hasUnderline = false;
        if (hasOverline) *hasOverline = false;
        return std::string(s);
    }
    return decodeSpecials(s, hasUnderline, hasOverline, nullptr);
}

// Fills `decorations` with one state byte per code point of the returned text: bit 1 is underline
// and bit 2 overline.
std::string decodeTextSpecials(std::string_view s, std::vector<std::uint8_t>& decorations) {
    return decodeSpecials(s, nullptr, nullptr, &decorations);
}

// Walks the raw MTEXT once. Plain characters build the current run `cur`; formatting codes flush
// it and then change its properties; braces save and restore formatting; paragraph breaks start a
// new paragraph that takes the current `props`. baseHeight is used only when a relative \H meets a
// run that has no height yet.
std::vector<MTextParagraph> parseMText(std::string_view raw, double baseHeight) {
    // Linear in the text's length, whatever its codes; the resolver warns
    // when the caps on runs and paragraphs were reached.
    std::size_t runCount = 0;
    // Past the run cap, text joins the paragraph's last run; a stacked
    // fraction there is dropped.
    auto addRun = [&](MTextParagraph& p, MTextRun&& r) {
        // Below the cap, every run and stacked fraction is kept as it is and counted once, across
        // all paragraphs together.
        if (runCount < limits::kMaxMTextRuns) {
            ++runCount;
            p.runs.push_back(std::move(r));
            return;
        }
        if (!p.runs.empty() && !r.stacked && !p.runs.back().stacked)
            p.runs.back().text += r.text;
        else if (!r.stacked && !r.text.empty())
            p.runs.push_back(std::move(r)), ++runCount;  // a paragraph's first run
    };
    // Starts with one empty paragraph, so paras.back() is always valid. An empty text returns that
    // single paragraph with no runs.
    std::vector<MTextParagraph> paras(1);
    std::vector<MTextRun> stack;  // formatting saved at each '{'
    // Paragraph properties carry on to the next paragraphs until changed.
    struct ParaProps {
        char align = 0;
        double first = 0, left = 0, right = 0;
        std::vector<double> tabs;
        void apply(MTextParagraph& p) const {
            p.align = align;
            p.indentFirst = first;
            p.indentLeft = left;
            p.indentRight = right;
            p.tabs = tabs;
        }
    };
    // Pushed and popped together with `stack`, so a closing brace restores paragraph properties as
    // well as run formatting.
    std::vector<ParaProps> propsStack;
    MTextRun cur;
    ParaProps props;

    auto flush = [&]() {
        // A run is emitted only when it has text or is a stacked fraction. Its %% codes are
        // decoded per run at this point. After a flush, cur keeps its formatting but loses its
        // text and stacked parts.
        if (!cur.text.empty() || cur.stacked) {
            MTextRun r = cur;
            r.text = decodeTextSpecials(cur.text);
            addRun(paras.back(), std::move(r));
        }
        cur.text.clear();
        cur.stacked = false;
        cur.stackTop.clear();
        cur.stackBottom.clear();
    };
    auto newParagraph = [&]() {
        flush();
        // Past the paragraph cap no paragraph is added. Text keeps going into the last paragraph,
        // whose properties are reapplied from the current props.
        if (paras.size() < limits::kMaxMTextParagraphs) paras.emplace_back();
        props.apply(paras.back());
    };
    // Argument up to ';' (or end of text). The next ';' is remembered, so a
    // text of codes without any costs one search, not one per code.
    std::size_t nextSemicolon = raw.find(';');
    std::size_t fieldBudget = fieldScanBudget(raw);
    auto argument = [&](std::size_t& i) {
        // nextSemicolon is searched again only once i has moved past it. When no ';' is left, the
        // argument runs to the end of the text and i ends at raw.size(), which ends the main loop.
        if (nextSemicolon != std::string_view::npos && nextSemicolon < i) nextSemicolon = raw.find(';', i);
        std::size_t end = nextSemicolon == std::string_view::npos ? raw.size() : nextSemicolon;
        std::string_view a = raw.substr(i, end - i);
        i = end;  // at ';' (the loop's ++i steps over it)
        return a;
    };

    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Flushes, then saves cur and props. Past the depth cap the brace is still consumed but
        // saves nothing.
        if (c == '{') {
            flush();
            if (stack.size() < limits::kMaxMTextGroupDepth) {
                stack.push_back(cur);
                propsStack.push_back(props);
            }
            continue;
        }
        if (c == '}') {
            flush();
            // Restores the formatting saved at the matching '{', so changes made inside braces end
            // with them. A '}' with nothing saved only flushes.
            if (!stack.empty()) {
                cur = stack.back();
                stack.pop_back();
                props = propsStack.back();
                propsStack.pop_back();
                cur.text.clear();
            }
            continue;
        }
        if (c == '^' && i + 1 < raw.size()) {
            // Caret encoding of control characters.
            char n = raw[++i];
            if (n == 'J')
                newParagraph();
            else if (n == 'I')
                cur.text.push_back('\t');
            else if (n == ' ')
                cur.text.push_back('^');
            continue;
        }
        if (c == '\n') {
            newParagraph();
            continue;
        }
        // Fields are looked for only at '%'. They share one scan budget across the whole text, as
        // in decodeSpecials.
        if (const std::size_t f = c == '%' ? fieldLength(raw, i, fieldBudget) : 0) {
            cur.text += kFieldWithoutValue;
            i += f - 1;
            continue;
        }
        // A lone backslash at the end of the text is kept as a character.
        if (c != '\\' || i + 1 >= raw.size()) {
            cur.text.push_back(c);
            continue;
        }
        char code = raw[++i];
        switch (code) {
            case 'P':
            // \P and \X both end the paragraph.
            case 'X': newParagraph(); break;
            case 'N':
                // Column break: a new paragraph that starts the next column.
                newParagraph();
                paras.back().newColumn = true;
                break;
            // \~ adds a non-breaking space, U+00A0.
            case '~': appendCp(cur.text, 0x00A0); break;
            case '\\':
            case '{':
            // \\, \{ and \} give the literal character, so escaped braces neither open nor close a
            // group.
            case '}': cur.text.push_back(code); break;
            // Each toggle flushes first, so text before it keeps the old setting: "a\Lb\lc" gives
            // runs "a", underlined "b", and "c".
            case 'L':
                flush();
                cur.underline = true;
                break;
            case 'l':
                flush();
                cur.underline = false;
                break;
            case 'O':
                flush();
                cur.overline = true;
                break;
            case 'o':
                flush();
                cur.overline = false;
                break;
            case 'K':
                flush();
                cur.strike = true;
                break;
            case 'k':
                flush();
                cur.strike = false;
                break;
            case 'f':
            // Takes "name|opt|opt...;". The font name is the text up to the first '|', options b1
            // and i1 set bold and italic, and other options are ignored. Bold and italic reset on
            // every font change, so "\fArial;" after a bold font gives a regular one. \F marks the
            // font as a shape font.
            case 'F': {
                ++i;
                std::string_view a = argument(i);
                flush();
                std::size_t bar = a.find('|');
                cur.font = std::string(a.substr(0, bar));
                cur.shapeFont = code == 'F';
                cur.bold = cur.italic = false;
                while (bar != std::string_view::npos) {
                    std::size_t next = a.find('|', bar + 1);
                    std::string_view opt = a.substr(
                        bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1);
                    if (opt == "b1") cur.bold = true;
                    if (opt == "i1") cur.italic = true;
                    bar = next;
                }
                break;
            }
            // Sets the height only when the value is positive: "\H3;" gives 3, and "\H2x;"
            // multiplies the current height, or baseHeight when the run has none yet. With
            // baseHeight 2.5, "\H2x;" gives 5, then "\H0.5x;" gives 2.5. Zero, negative or
            // unreadable values leave the height as it was.
            case 'H': {
                ++i;
                bool rel = false;
                double v = parseNumber(argument(i), &rel);
                flush();
                if (v > 0) {
                    double base = cur.height > 0 ? cur.height : baseHeight;
                    cur.height = rel ? (base > 0 ? base * v : 0) : v;
                }
                break;
            }
            case 'W': {
                ++i;
                bool rel = false;
                double v = parseNumber(argument(i), &rel);
                flush();
                // "\W0.8;" sets 0.8. "\W2x;" doubles an existing positive factor and otherwise
                // takes 2 as an absolute value. Values that are not positive are ignored.
                if (v > 0) cur.widthFactor = rel && cur.widthFactor > 0 ? cur.widthFactor * v : v;
                break;
            }
            case 'Q': {
                ++i;
                double v = parseNumber(argument(i));
                flush();
                // The oblique angle is given in degrees and stored in radians, so 15 becomes about
                // 0.2618. Every value is applied, including 0 from unreadable input.
                cur.oblique = v * 3.14159265358979323846 / 180.0;
                break;
            }
            case 'T': {
                ++i;
                bool rel = false;
                double v = parseNumber(argument(i), &rel);
                flush();
                // Tracking takes the number as absolute even when it is written with x. Values
                // that are not positive are ignored.
                if (v > 0) cur.tracking = v;
                break;
            }
            case 'A': {
                ++i;
                double v = parseNumber(argument(i));
                flush();
                // Keeps 0, 1 or 2, with fractions truncated so that 1.5 gives 1. Anything else
                // stores -1.
                cur.valign = (v >= 0 && v <= 2) ? static_cast<int>(v) : -1;
                break;
            }
            case 'C': {
                ++i;
                double v = parseNumber(argument(i));
                flush();
                // Accepts indices 0..256 and clears any true colour set earlier; out-of-range
                // values store -1. \c instead keeps a 24-bit value and leaves the index as it is.
                cur.color = (v >= 0 && v <= 256) ? static_cast<int>(v) : -1;
                cur.trueColor = -1;
                break;
            }
            case 'c': {
                ++i;
                double v = parseNumber(argument(i));
                flush();
                if (v >= 0 && v <= 0xFFFFFF) cur.trueColor = static_cast<std::int32_t>(v);
                break;
            }
            case 'S': {
                ++i;
                std::string_view a = argument(i);
                flush();
                // top^bottom, top/bottom or top#bottom; "\^" etc. are literal.
                std::string top, bottom;
                // Only the first unescaped ^, / or # splits top from bottom and sets the stack
                // type. Later ones are plain text of the bottom, and a backslash makes the next
                // character literal. "1/2" gives top "1", bottom "2", type '/'. "a\/b#c" gives top
                // "a/b", bottom "c", type '#'.
                char type = 0;
                for (std::size_t k = 0; k < a.size(); ++k) {
                    char ch = a[k];
                    if (ch == '\\' && k + 1 < a.size()) {
                        (type ? bottom : top).push_back(a[++k]);
                        continue;
                    }
                    if (!type && (ch == '^' || ch == '/' || ch == '#')) {
                        type = ch;
                        continue;
                    }
                    (type ? bottom : top).push_back(ch);
                }
                // The fraction is a run of its own that copies cur's formatting. Without a
                // separator its type is '/' and its bottom is empty.
                MTextRun s = cur;
                s.text.clear();
                s.stacked = true;
                s.stackType = type ? type : '/';
                s.stackTop = decodeTextSpecials(top);
                s.stackBottom = decodeTextSpecials(bottom);
                addRun(paras.back(), std::move(s));
                break;
            }
            case 'p': {
                ++i;
                // Paragraph properties: \pxi-3,l3,r1,qc,t4,8; (x only says
                // more follows). Tab stops run on until the next letter.
                std::string_view a = argument(i);
                // Example: "\pxi-3,l3,r1,qc,t4,8;" sets a first-line indent of -3, left 3, right
                // 1, centred alignment, and tab stops 4 and 8. An 'i', 'l', 'r' or 'q' item, or an
                // unknown one, ends a tab list.
                if (!a.empty() && a.front() == 'x') a.remove_prefix(1);
                bool inTabs = false;
                std::size_t k = 0;
                while (k < a.size()) {
                    std::size_t end = a.find(',', k);
                    if (end == std::string_view::npos) end = a.size();
                    std::string_view item = a.substr(k, end - k);
                    k = end + 1;
                    if (item.empty()) continue;
                    const char key = item.front();
                    if (key == 'q' && item.size() > 1) {
                        const char q = item[1];
                        if (q == 'l' || q == 'r' || q == 'c' || q == 'j' || q == 'd') props.align = q;
                        inTabs = false;
                    } else if (key == 'i') {
                        props.first = parseNumber(item.substr(1));
                        inTabs = false;
                    } else if (key == 'l') {
                        props.left = parseNumber(item.substr(1));
                        inTabs = false;
                    } else if (key == 'r') {
                        props.right = parseNumber(item.substr(1));
                        inTabs = false;
                    } else if (key == 't') {
                        // A 't' item replaces every earlier tab stop. A non-digit right after 't'
                        // (as in "tc4") is dropped and the number kept. Later items starting with
                        // a digit, '.', 'c' or 'd' add more stops, up to kMaxMTextTabs.
                        props.tabs.clear();
                        inTabs = true;
                        item.remove_prefix(1);
                        if (!item.empty() && (item.front() < '0' || item.front() > '9'))
                            item.remove_prefix(1);
                        if (!item.empty() && props.tabs.size() < limits::kMaxMTextTabs)
                            props.tabs.push_back(parseNumber(item));
                    } else if (inTabs && ((key >= '0' && key <= '9') || key == '.' || key == 'c' ||
                                          key == 'r' || key == 'd')) {
                        if (key == 'c' || key == 'r' || key == 'd') item.remove_prefix(1);
                        if (props.tabs.size() < limits::kMaxMTextTabs)
                            props.tabs.push_back(parseNumber(item));
                    } else {
                        inTabs = false;
                    }
                }
                // \p does not flush. It changes the current paragraph at once, text already in it
                // included, and later paragraphs inherit it through props.
                props.apply(paras.back());
                break;
            }
            default:
                // Unknown code: keep it visible rather than lose characters.
                cur.text.push_back('\\');
                cur.text.push_back(code);
                break;
        }
    }
    // Emits the run still open at the end. For unclosed braces, the saved state is simply dropped.
    flush();
    return paras;
}

}  // namespace cad
