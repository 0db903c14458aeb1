// A small XML reader for the parts of DWF packages: manifests, section
// descriptors, relationships and XPS FixedPages. Enough of XML for them
// (elements, attributes, character references, comments, CDATA, processing
// instructions skipped), bounded in depth, never trusting the input.
// Namespace prefixes are dropped: "dwf:href" and "href" are both "href".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cad::dwf {

struct XmlElement {
    std::string name;  // local name
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;

    // Attribute value by local name, or null.
    const std::string* attr(std::string_view localName) const;
    // First child element by local name, or null.
    const XmlElement* child(std::string_view localName) const;
};

// The document element, or nothing (with a reason in `error`) when the text is
// not well-formed enough to read. UTF-16 text (with its byte-order mark) is
// converted to UTF-8 first.
std::optional<XmlElement> parseXml(std::string_view text, std::string* error = nullptr);

}  // namespace cad::dwf
