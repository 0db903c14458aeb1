/*
 * Encodes single Unicode characters into a named legacy code page through iconv. The converter is
 * opened on first need, and every answer is cached per character, empty ones included.
 */
#include "cad/text/CodepageEncoder.h"

#include <iconv.h>

#include "cad/text/FontFinder.h"

namespace cad::text {

CodepageEncoder::CodepageEncoder(std::string iconvName) : name_(std::move(iconvName)) {}

CodepageEncoder::~CodepageEncoder() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

const std::string& CodepageEncoder::encode(char32_t ch) {
    const auto it = cache_.find(ch);
    if (it != cache_.end()) return it->second;
    std::string bytes;
    // failed_ keeps a code page that iconv does not know from being retried for each character.
    if (!cd_ && !failed_) {
        const iconv_t cd = iconv_open(name_.c_str(), "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            failed_ = true;
        else
            cd_ = cd;
    }
    // Once 100000 characters are cached, new ones are not converted and are answered empty.
    if (cd_ && cache_.size() < 100000) {
        const auto cd = static_cast<iconv_t>(cd_);
        char in[4] = {char(ch & 0xFF), char((ch >> 8) & 0xFF), char((ch >> 16) & 0xFF),
                      char((ch >> 24) & 0xFF)};
        char out[8];
        char* ip = in;
        char* op = out;
        std::size_t inLeft = 4, outLeft = sizeof out;
        // Resets the shift state so each character converts as if alone.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<std::size_t>(-1))
            bytes.assign(out, std::size_t(op - out));
    }
    // The returned reference survives later inserts, because unordered_map rehashing does not move
    // elements.
    return cache_.emplace(ch, std::move(bytes)).first->second;
}

// Names are matched lower-cased, so "ANSI_932" gives CP932; any other name, e.g. "ansi_936", gives
// GBK.
std::string bigFontCodepage(std::string_view dwgCodepage) {
    const std::string cp = lowerAscii(dwgCodepage);
    if (cp == "ansi_932" || cp == "dos932") return "CP932";
    if (cp == "ansi_949") return "CP949";
    if (cp == "ansi_950" || cp == "big5") return "CP950";
    if (cp == "ansi_1361") return "JOHAB";
    return "GBK";
}

}  // namespace cad::text
