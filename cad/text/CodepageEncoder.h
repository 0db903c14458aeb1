// Characters back to the bytes of a legacy code page: big fonts are indexed by
// the two-byte codes of the code page they were made for (GBK for Chinese),
// while the model holds text as Unicode.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace cad::text {

class CodepageEncoder {
public:
    explicit CodepageEncoder(std::string iconvName);
    ~CodepageEncoder();
    CodepageEncoder(const CodepageEncoder&) = delete;
    CodepageEncoder& operator=(const CodepageEncoder&) = delete;

    // The character's bytes in the code page; empty when it has none.
    const std::string& encode(char32_t ch);

    const std::string& name() const { return name_; }

private:
    std::string name_;
    void* cd_ = nullptr;  // iconv_t, opened on first use
    bool failed_ = false;
    std::unordered_map<char32_t, std::string> cache_;
};

// The code page of a drawing's big fonts, from its $DWGCODEPAGE: the
// drawing's own when it is a double-byte one, else GBK (Chinese big fonts
// are what our users meet).
std::string bigFontCodepage(std::string_view dwgCodepage);

}  // namespace cad::text
