/*
 * Turns measured lengths and angles into dimension text using a DimStyle's unit, precision,
 * rounding, zero-suppression and separator settings, then merges that text into a prefix/suffix
 * template or the dimension's own text. formatLength and formatAngle each pick a unit branch and
 * build the string from shared helpers. fixed prints at a set precision, suppressZeros trims it,
 * withSeparator swaps the decimal point, and fraction and feetAndInches build fractional and
 * feet-inch forms. withPost and dimensionText work on an already finished value string, and no
 * function keeps state between calls.
 */
#include "cad/annotation/DimensionText.h"

#include <cmath>
#include <cstdio>

namespace cad::annotation {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Prints v with exactly `decimals` digits after the point, passed as the printf precision
// argument; printf treats a negative precision as if none were given.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Leading "0." becomes "." and trailing zeros go, as DIMZIN's bits 4 and 8
// (DIMAZIN's 1 and 2) ask.
std::string suppressZeros(std::string s, bool leading, bool trailing) {
    // The dot is looked up before trimming, so trailing zeros are stripped only from a number that
    // has a fractional part and "100" keeps its zeros. For example, "-0.500" with both flags
    // becomes "-0.5" and then "-.5".
    const auto dot = s.find('.');
    if (trailing && dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        // After the zeros go, a dot left at the end goes too: "1.000" becomes "1." and then "1".
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (leading) {
        const std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
        // A leading zero is dropped only when a dot follows it, so a bare "0" or "-0" is left as
        // it is.
        if (s.size() > start + 1 && s[start] == '0' && s[start + 1] == '.') s.erase(start, 1);
    }
    if (s.empty() || s == "-") s = "0";
    return s;
}

std::string withSeparator(std::string s, int separator) {
    // `separator` is a character code; '.', zero or a negative value keeps printf's own point.
    if (separator == '.' || separator <= 0) return s;
    const auto dot = s.find('.');
    if (dot == std::string::npos) return s;
    std::string sep;
    if (separator < 0x80) {
        sep = std::string(1, static_cast<char>(separator));
    } else {
        // A separator beyond ASCII: as UTF-8.
        const auto c = static_cast<unsigned>(separator);
        // Code points below 0x800 take two bytes (5 + 6 bits); larger ones take three (4 + 6 + 6).
        if (c < 0x800) {
            sep += static_cast<char>(0xC0 | (c >> 6));
            sep += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            sep += static_cast<char>(0xE0 | (c >> 12));
            sep += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            sep += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s.replace(dot, 1, sep);
}

// Bits 4 and 8 of zin select leading and trailing suppression. For example, 0.5 with 3 decimals,
// zin 12 and separator ',' goes "0.500" to ".5" to ",5".
std::string decimal(double v, int decimals, int zin, int separator) {
    return withSeparator(suppressZeros(fixed(v, decimals), zin & 4, zin & 8), separator);
}

// A whole number and a fraction with denominator 2^decimals, reduced.
std::string fraction(double v, int decimals, int fracFormat, bool keepZeroWhole) {
    // decimals is clamped to 0..8, so the denominator runs from 1 to 256; 3 decimals gives
    // eighths.
    const int den = 1 << std::min(std::max(decimals, 0), 8);
    const bool neg = v < 0;
    double a = std::fabs(v);
    long long whole = static_cast<long long>(std::floor(a));
    // The remainder rounds to the nearest 1/den. For 2.97 in eighths, 0.97*8 rounds to 8, which
    // equals den, so it carries into the whole part and gives 3.
    long long num = std::llround((a - static_cast<double>(whole)) * den);
    int d = den;
    if (num == den) {
        ++whole;
        num = 0;
    }
    // Halving while the numerator is even reduces the fraction: 6/8 becomes 3/4. For example, 2.75
    // with 3 decimals and fracFormat 0 gives "2 \S3/4;".
    while (num > 0 && num % 2 == 0 && d > 1) {
        num /= 2;
        d /= 2;
    }
    std::string s = neg ? "-" : "";
    // The whole part is written when it is nonzero, when there is no fraction (so zero prints
    // "0"), or when keepZeroWhole asks for it. Without the flag, 0.75 shows only its fraction.
    if (whole != 0 || num == 0 || keepZeroWhole) s += std::to_string(whole);
    if (num != 0) {
        if (whole != 0 || keepZeroWhole) s += ' ';
        const std::string n = std::to_string(num), dn = std::to_string(d);
        // DIMFRAC: 0 horizontal bar, 1 diagonal, 2 not stacked.
        s += fracFormat == 2 ? n + "/" + dn : "\\S" + n + (fracFormat == 1 ? "#" : "/") + dn + ";";
    }
    return s;
}

std::string feetAndInches(double inches, const DimStyle& s, bool fractional) {
    const bool neg = inches < 0;
    double a = std::fabs(inches);
    // Round the inches first so that 11.999 does not show as 0'-12".
    const double step =
        fractional ? 1.0 / (1 << std::min(std::max(s.decimals, 0), 8)) : std::pow(10.0, -s.decimals);
    a = std::round(a / step) * step;
    // The small epsilon keeps an exact multiple of 12 that rounded a hair low, such as
    // 23.9999999999, counting as 2 feet and not 1.
    long long feet = static_cast<long long>(std::floor(a / 12 + 1e-9));
    double rest = a - static_cast<double>(feet) * 12;
    // The subtraction can leave a tiny negative remainder, which is clamped so it does not print
    // as "-0".
    if (rest < 0) rest = 0;
    const int zin = s.zeroSuppress & 3;
    // 0: drop zero feet and zero inches; 1: keep both; 2: keep zero feet; 3: keep zero inches.
    const bool showFeet = feet != 0 || zin == 1 || zin == 2;
    // With zero feet the inches always show, so a zero length prints inches rather than nothing.
    // For example, 30 inches, 0 decimals and zin 0 gives feet 2, rest 6, "2'-6\"".
    const bool showInches = rest > 1e-9 || zin == 1 || zin == 3 || feet == 0;
    std::string out = neg ? "-" : "";
    if (showFeet) out += std::to_string(feet) + "'";
    if (showFeet && showInches) out += "-";
    if (showInches) {
        // Decimal inches still take bits 4 and 8 of zeroSuppress for leading and trailing zeros;
        // fractional inches never keep a zero whole part.
        out += fractional ? fraction(rest, s.decimals, s.fracFormat, false)
                          : decimal(rest, s.decimals, s.zeroSuppress, s.decimalSeparator);
        out += "\"";
    }
    return out;
}

}  // namespace

std::string formatLength(double v, const DimStyle& s) {
    // Infinite or NaN values give empty text.
    if (!std::isfinite(v)) return "";
    // DIMRND rounding comes before any format: with round 0.25, 1.13 becomes 1.25.
    if (s.round > 0) v = std::round(v / s.round) * s.round;
    // Values that round to almost zero, including -0.0, become +0 so printf cannot show "-0.00".
    if (std::fabs(v) < 1e-12) v = 0;
    switch (s.linearUnits) {
        case 1: {  // scientific
            char buf[64];
            // Scientific output has an uppercase exponent and no zero suppression; only the
            // separator is swapped.
            std::snprintf(buf, sizeof buf, "%.*E", s.decimals, v);
            return withSeparator(buf, s.decimalSeparator);
        }
        case 3: return feetAndInches(v, s, false);
        case 4: return feetAndInches(v, s, true);
        case 5: return fraction(v, s.decimals, s.fracFormat, false);
        default: return decimal(v, s.decimals, s.zeroSuppress, s.decimalSeparator);
    }
}

std::string formatAngle(double radians, const DimStyle& s) {
    if (!std::isfinite(radians)) return "";
    // A negative angular precision falls back to the linear decimals.
    const int dec = s.angDecimals < 0 ? s.decimals : s.angDecimals;
    const bool leading = s.angZeroSuppress & 1, trailing = s.angZeroSuppress & 2;
    const double deg = radians * 180 / kPi;
    switch (s.angUnits) {
        case 1: {  // degrees, minutes, seconds
            double a = std::fabs(deg);
            // The precision chooses the fields shown: 0 gives degrees only, 1 or 2 add minutes, 3
            // or more add seconds with dec-4 decimals.
            const int parts = dec <= 0 ? 1 : dec <= 2 ? 2 : 3;
            const double unit = parts == 1 ? 1 : parts == 2 ? 1.0 / 60 : 1.0 / 3600;
            // Rounding to the smallest shown unit first keeps 29.99999 degrees shown to minutes
            // from printing 60'.
            a = std::round(a / unit) * unit;
            long long d = static_cast<long long>(std::floor(a + 1e-9));
            const double minutesF = (a - static_cast<double>(d)) * 60;
            // The epsilons absorb floating error so an exact 30 minutes does not floor to 29. For
            // example, 12.5 degrees at precision 2 gives d 12, m 30, "12%%d30'".
            long long m = static_cast<long long>(std::floor(minutesF + 1e-7));
            const double secF = (minutesF - static_cast<double>(m)) * 60;
            // The sign comes from the signed angle; the fields are built from its magnitude.
            std::string out = (deg < 0 ? "-" : "") + std::to_string(d) + "%%d";
            if (parts >= 2) out += std::to_string(m) + "'";
            if (parts == 3) out += suppressZeros(fixed(secF, std::max(dec - 4, 0)), false, trailing) + "\"";
            return out;
        }
        case 2:
            // Grads are radians*200/pi, with the same suppression and separator as degrees.
            return withSeparator(suppressZeros(fixed(radians * 200 / kPi, dec), leading, trailing),
                                 s.decimalSeparator) +
                   "g";
        case 3:
            return withSeparator(suppressZeros(fixed(radians, dec), leading, trailing), s.decimalSeparator) +
                   "r";
        default:
            return withSeparator(suppressZeros(fixed(deg, dec), leading, trailing), s.decimalSeparator) +
                   "%%d";
    }
}

std::string withPost(const std::string& value, const std::string& post) {
    // A DIMPOST of "R<>" with value "12" gives "R12"; " mm" has no "<>" and gives "12 mm". Only
    // the first "<>" is replaced.
    if (post.empty()) return value;
    const auto at = post.find("<>");
    if (at == std::string::npos) return value + post;
    return post.substr(0, at) + value + post.substr(at + 2);
}

std::string dimensionText(const std::string& user, const std::string& value) {
    // Every "<>" in the user text is replaced, so "<> TYP" becomes "12 TYP" and "<> x <>" repeats
    // the value twice.
    if (user.empty()) return value;
    if (user == " ") return "";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = user.find("<>", from)) != std::string::npos; from = at + 2)
        out += user.substr(from, at - from) + value;
    return out + user.substr(from);
}

}  // namespace cad::annotation
