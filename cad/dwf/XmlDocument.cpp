/*
 * Parses XML text into an XmlElement tree by recursive descent. parseXml converts UTF-16 input,
 * found by its byte-order mark, to UTF-8 or drops a UTF-8 mark, then a Parser moves a cursor
 * through the text. Names are stored without their prefix, attribute values have references
 * resolved, and text, comments, CDATA and processing instructions inside elements are skipped. On
 * any error the tree is discarded, and the recorded reason goes to the caller's error string when
 * one is given.
 */
#include "cad/dwf/XmlDocument.h"

#include <cstdint>

#include "cad/Limits.h"
#include "cad/dxf/TextDecoder.h"

namespace cad::dwf {

// The first attribute with a matching local name wins. Prefixes are stripped at parse time, so a
// declaration such as xmlns:dwf is stored under dwf.
const std::string* XmlElement::attr(std::string_view localName) const {
    for (const auto& [k, v] : attributes)
        if (k == localName) return &v;
    return nullptr;
}

// Only direct children are searched, and the first match is returned.
const XmlElement* XmlElement::child(std::string_view localName) const {
    for (const XmlElement& c : children)
        if (c.name == localName) return &c;
    return nullptr;
}

namespace {

// Reads byte pairs as 16-bit units in the given order, dropping a trailing odd byte. A high
// surrogate followed by a low one is joined: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600.
std::string utf16ToUtf8(std::string_view s, bool bigEndian) {
    std::string out;
    out.reserve(s.size() / 2);
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = std::uint8_t(s[i]), b = std::uint8_t(s[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
            const std::uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        dxf::appendUtf8(out, u);
    }
    return out;
}

// Keeps a view of the text, the cursor at_ and why_, the reason bad() records, which document()
// passes on when element() fails.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    std::optional<XmlElement> document(std::string* error) {
        skipProlog();
        // Only the first element is parsed; nothing after its closing tag is read.
        if (at_ >= t_.size() || t_[at_] != '<') return fail(error, "no document element");
        XmlElement root;
        if (!element(root, 0)) return fail(error, why_);
        return root;
    }

private:
    std::string_view t_;
    std::size_t at_ = 0;
    std::string why_;

    std::optional<XmlElement> fail(std::string* error, const std::string& why) {
        if (error) *error = why;
        return std::nullopt;
    }
    bool bad(const char* why) {
        why_ = why;
        return false;
    }
    bool startsWith(std::string_view s) const { return t_.substr(at_, s.size()) == s; }
    void skipSpace() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\r' || t_[at_] == '\n'))
            ++at_;
    }
    bool skipPast(std::string_view end) {
        const std::size_t p = t_.find(end, at_);
        if (p == std::string_view::npos) return false;
        at_ = p + end.size();
        return true;
    }
    // XML declaration, comments, processing instructions and the doctype.
    void skipProlog() {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                if (!skipPast("?>")) return;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return;
            } else if (startsWith("<!")) {
                if (!skipPast(">")) return;
            } else {
                return;
            }
        }
    }
    // Any character except whitespace, '=', '<', '>', '/' and quotes counts as a name character.
    static bool nameChar(char c) {
        return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=' && c != '>' && c != '/' &&
               c != '<' && c != '"' && c != '\'';
    }
    std::string_view name() {
        const std::size_t s = at_;
        while (at_ < t_.size() && nameChar(t_[at_])) ++at_;
        return t_.substr(s, at_ - s);
    }
    // Keeps the part after the last colon, so dwf:Page becomes Page.
    static std::string localName(std::string_view n) {
        const std::size_t colon = n.rfind(':');
        return std::string(colon == std::string_view::npos ? n : n.substr(colon + 1));
    }
    // Text with entity and character references resolved.
    static std::string unescape(std::string_view s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '&') {
                out.push_back(s[i]);
                continue;
            }
            const std::size_t semi = s.find(';', i);
            // An '&' with no ';' within the next 12 characters is kept as a literal '&', and
            // scanning resumes just after it.
            if (semi == std::string_view::npos || semi - i > 12) {
                out.push_back('&');
                continue;
            }
            const std::string_view ref = s.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out.push_back('<');
            else if (ref == "gt")
                out.push_back('>');
            else if (ref == "amp")
                out.push_back('&');
            else if (ref == "quot")
                out.push_back('"');
            else if (ref == "apos")
                out.push_back('\'');
            else if (ref.size() > 1 && ref[0] == '#') {
                // For &#65; the digits give cp = 6*10 + 5 = 65. A non-digit, or a value already
                // past 0x10FFFF before the next digit, ends the loop with U+FFFD.
                std::uint32_t cp = 0;
                const bool hex = ref[1] == 'x' || ref[1] == 'X';
                for (std::size_t k = hex ? 2 : 1; k < ref.size(); ++k) {
                    const char c = ref[k];
                    int d = -1;
                    if (c >= '0' && c <= '9')
                        d = c - '0';
                    else if (hex && c >= 'a' && c <= 'f')
                        d = c - 'a' + 10;
                    else if (hex && c >= 'A' && c <= 'F')
                        d = c - 'A' + 10;
                    if (d < 0 || cp > 0x10FFFF) {
                        cp = 0xFFFD;
                        break;
                    }
                    cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
                }
                dxf::appendUtf8(out, cp);
            } else {
                // An unknown named reference is copied unchanged, '&' and ';' included.
                out.append(s.substr(i, semi - i + 1));
            }
            i = semi;
        }
        return out;
    }

    bool element(XmlElement& e, int depth) {
        // The root is at depth 0, so up to kMaxXmlDepth + 1 nested levels are accepted.
        if (depth > limits::kMaxXmlDepth) return bad("elements nested too deeply");
        ++at_;  // '<'
        const std::string_view qname = name();
        if (qname.empty()) return bad("element without a name");
        e.name = localName(qname);
        for (;;) {
            skipSpace();
            if (at_ >= t_.size()) return bad("document ends inside a tag");
            if (t_[at_] == '/') {
                if (at_ + 1 >= t_.size() || t_[at_ + 1] != '>') return bad("bad empty-element tag");
                at_ += 2;
                return true;
            }
            if (t_[at_] == '>') {
                ++at_;
                break;
            }
            const std::string_view an = name();
            if (an.empty()) return bad("bad attribute");
            skipSpace();
            if (at_ >= t_.size() || t_[at_] != '=') return bad("attribute without a value");
            ++at_;
            skipSpace();
            if (at_ >= t_.size() || (t_[at_] != '"' && t_[at_] != '\''))
                return bad("attribute value not quoted");
            const char q = t_[at_++];
            // The value runs to the next quote of the same kind, so the other kind may appear
            // inside it.
            const std::size_t end = t_.find(q, at_);
            if (end == std::string_view::npos) return bad("attribute value not closed");
            e.attributes.emplace_back(localName(an), unescape(t_.substr(at_, end - at_)));
            at_ = end + 1;
        }
        // Content: child elements; text between them is not needed by any
        // part we read and is skipped.
        for (;;) {
            const std::size_t lt = t_.find('<', at_);
            if (lt == std::string_view::npos) return bad("element not closed");
            at_ = lt;
            if (startsWith("</")) {
                at_ += 2;
                const std::string_view closing = name();
                // Compared with the full qualified name, prefix included, not with the local name
                // kept in e.name.
                if (closing != qname) return bad("mismatched closing tag");
                skipSpace();
                if (at_ >= t_.size() || t_[at_] != '>') return bad("bad closing tag");
                ++at_;
                return true;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return bad("comment not closed");
            } else if (startsWith("<![CDATA[")) {
                if (!skipPast("]]>")) return bad("CDATA not closed");
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return bad("processing instruction not closed");
            } else {
                // The child is appended, then filled in place. The reference from back() stays
                // valid because the nested call only grows the child's own vectors.
                e.children.emplace_back();
                if (!element(e.children.back(), depth + 1)) return false;
            }
        }
    }
};

}  // namespace

std::optional<XmlElement> parseXml(std::string_view text, std::string* error) {
    std::string converted;
    // FF FE marks little-endian UTF-16 and FE FF big-endian; the mark is skipped. converted must
    // outlive the parse, since text only views it.
    if (text.size() >= 2 && std::uint8_t(text[0]) == 0xFF && std::uint8_t(text[1]) == 0xFE) {
        converted = utf16ToUtf8(text.substr(2), false);
        text = converted;
    } else if (text.size() >= 2 && std::uint8_t(text[0]) == 0xFE && std::uint8_t(text[1]) == 0xFF) {
        converted = utf16ToUtf8(text.substr(2), true);
        text = converted;
    } else if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return Parser(text).document(error);
}

}  // namespace cad::dwf
