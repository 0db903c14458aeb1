/*
 * Turns raw style values read from a file into the annotation style model, clamping each one so
 * the geometry never sees a value out of range. DimStyle::set sends one DimVar by its group code
 * to the matching field, lengths through setLength and enumerations through toInt.
 * ColorValue::fromRaw unpacks the 32-bit colour of multileader and table records, and
 * metricDimStyle derives the metric default from the imperial one.
 */
#include "cad/model/AnnotationStyles.h"

#include <cmath>

namespace cad {

namespace {

// Clamps to [lo, hi] and then truncates toward zero: toInt(9.7, 0, 8) gives 8, toInt(3.9, 0, 8)
// gives 3 and toInt(-2, 0, 8) gives 0.
int toInt(double v, int lo, int hi) {
    // The negated comparison sends NaN, which fails every comparison, to lo. Clamping before the
    // cast keeps values such as 1e300 out of a conversion to int that would overflow.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

// Lengths from a file must be finite; a broken value keeps the default.
void setLength(double& out, double v) {
    // The 1e12 bound also rejects finite but absurd magnitudes, so a length of 5e15 leaves the
    // field at its default, as NaN does.
    if (std::isfinite(v) && std::fabs(v) < 1e12) out = v;
}

}  // namespace

ColorValue ColorValue::fromRaw(std::int32_t raw) {
    const auto u = static_cast<std::uint32_t>(raw);
    switch (u >> 24) {
        case 0xC0: return {256, -1};
        case 0xC1: return {0, -1};
        // The index stays BYLAYER and the low 24 bits become the true colour, so 0xC2FF8000 gives
        // {256, 0xFF8000}.
        case 0xC2: return {256, static_cast<std::int32_t>(u & 0xFFFFFF)};
        case 0xC3: {
            // Only the low byte is read, and 0 falls back to 7: 0xC3000005 gives index 5, while
            // 0xC3000000 gives 7.
            const int i = static_cast<int>(u & 0xFF);
            return {i >= 1 && i <= 255 ? i : 7, -1};
        }
        default: return {0, -1};
    }
}

// Codes map onto fields one to one, except the pairs 5/342, 6/343, 7/344 and 287/289, which write
// the same field, so the later one of a pair wins. Every recognised code returns true, even when
// setLength rejects its value and the field keeps what it had.
bool DimStyle::set(const DimVar& v) {
    const double n = v.number;
    switch (v.code) {
        case 3: post = v.text; return true;
        case 4: altPost = v.text; return true;
        case 5:
        case 342: blk = v.text; return true;
        case 6:
        case 343: blk1 = v.text; return true;
        case 7:
        case 344: blk2 = v.text; return true;
        case 341: ldrBlk = v.text; return true;
        case 340:
            // An empty name, as when a handle could not be turned into a name, keeps the style
            // already set instead of blanking it.
            if (!v.text.empty()) textStyle = v.text;
            return true;
        case 345: linetype = v.text; return true;
        case 346: extLinetype1 = v.text; return true;
        case 347: extLinetype2 = v.text; return true;
        // Negative values and NaN also fail n > 0 and become 1, so a DIMSCALE of -3 is stored as
        // 1.
        case 40:
            // Zero means "fit to the layout" in paper space; in model space
            // it acts as 1.
            setLength(scale, n > 0 ? n : 1);
            return true;
        case 41: setLength(arrowSize, n); return true;
        case 42: setLength(extOffset, n); return true;
        case 43: setLength(baselineSpacing, n); return true;
        case 44: setLength(extExtend, n); return true;
        case 45: setLength(round, n); return true;
        case 46: setLength(dimLineExtend, n); return true;
        case 47: setLength(tolPlus, n); return true;
        case 48: setLength(tolMinus, n); return true;
        case 49: setLength(fixedExtLength, n); return true;
        case 50: setLength(jogAngle, n); return true;  // radians, in both formats
        case 140: setLength(textHeight, n); return true;
        case 141: setLength(centerMark, n); return true;
        case 142: setLength(tickSize, n); return true;
        case 143: setLength(altFactor, n); return true;
        case 144: setLength(linearFactor, n); return true;
        case 145: setLength(textVerticalPos, n); return true;
        case 146: setLength(tolTextFactor, n); return true;
        case 147: setLength(textGap, n); return true;
        case 148: setLength(altRound, n); return true;
        case 71: tol = n != 0; return true;
        case 72: limits = n != 0; return true;
        case 73: textInsideHorizontal = n != 0; return true;
        case 74: textOutsideHorizontal = n != 0; return true;
        case 75: suppressExt1 = n != 0; return true;
        case 76: suppressExt2 = n != 0; return true;
        case 77: textAbove = toInt(n, 0, 4); return true;
        case 78: zeroSuppress = toInt(n, 0, 15); return true;
        case 79: angZeroSuppress = toInt(n, 0, 3); return true;
        case 170: alt = n != 0; return true;
        case 171: altDecimals = toInt(n, 0, 8); return true;
        case 172: forceDimLine = n != 0; return true;
        case 173: separateArrows = n != 0; return true;
        case 174: textInside = n != 0; return true;
        case 175: suppressOutsideArrows = n != 0; return true;
        case 176: dimLineColor = toInt(n, 0, 256); return true;
        case 177: extLineColor = toInt(n, 0, 256); return true;
        case 178: textColor = toInt(n, 0, 256); return true;
        case 179: angDecimals = toInt(n, -1, 8); return true;
        case 271: decimals = toInt(n, 0, 8); return true;
        case 272: tolDecimals = toInt(n, 0, 8); return true;
        case 273: altUnits = toInt(n, 1, 8); return true;
        case 275: angUnits = toInt(n, 0, 4); return true;
        case 276: fracFormat = toInt(n, 0, 2); return true;
        case 277: linearUnits = toInt(n, 1, 6); return true;
        case 278: decimalSeparator = toInt(n, 0, 0xFFFF); return true;
        case 279: textMove = toInt(n, 0, 2); return true;
        case 280: textJustify = toInt(n, 0, 4); return true;
        case 281: suppressDim1 = n != 0; return true;
        case 282: suppressDim2 = n != 0; return true;
        case 283: tolJustify = toInt(n, 0, 2); return true;
        case 284: tolZeroSuppress = toInt(n, 0, 15); return true;
        case 287: fit = toInt(n, 0, 3); return true;  // DIMFIT, replaced by DIMATFIT
        case 289: fit = toInt(n, 0, 3); return true;
        case 90: arcSymbol = toInt(n, 0, 2); return true;
        case 290: fixedExtOn = n != 0; return true;
        case 294: textDirection = toInt(n, 0, 1); return true;
        case 69: textFill = toInt(n, 0, 2); return true;
        case 70: textFillColor = toInt(n, 0, 256); return true;
        case 371: dimLineWeight = toInt(n, -3, 211); return true;
        case 372: extLineWeight = toInt(n, -3, 211); return true;
        default: return false;  // DIMUNIT 270 and others: not used
    }
}

// Starts from a default-constructed DimStyle, so every field not assigned here, such as scale or
// fit, keeps its imperial default.
DimStyle metricDimStyle() {
    DimStyle s;
    s.name = "ISO-25";
    s.arrowSize = 2.5;
    s.centerMark = 2.5;
    s.decimals = 2;
    s.tolDecimals = 2;
    s.baselineSpacing = 3.75;
    s.extExtend = 1.25;
    s.extOffset = 0.625;
    s.textGap = 0.625;
    s.textHeight = 2.5;
    s.textAbove = 1;
    s.textInsideHorizontal = false;
    s.textOutsideHorizontal = false;
    s.decimalSeparator = ',';
    s.zeroSuppress = 8;
    s.tolZeroSuppress = 8;
    s.altFactor = 0.0394;
    s.altDecimals = 3;
    s.tolJustify = 0;
    return s;
}

}  // namespace cad
