// Styles of annotation: dimension styles (the DIMSTYLE table and the
// per-entity overrides kept in extended data), multiline styles and
// multileader styles. Shared by both readers and the annotation geometry.
// Plain C++, no Qt. Lengths in drawing units, angles in radians.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cad {

// A colour as annotation objects store it: an index (0 BYBLOCK, 256
// BYLAYER, 1..255) and, when set, a true colour that wins.
struct ColorValue {
    int aci = 0;
    std::int32_t rgb = -1;  // 0xRRGGBB, -1 = none
    // The 32-bit colour that multileader and table records carry: the top
    // byte says how to read the rest (0xC0 BYLAYER, 0xC1 BYBLOCK, 0xC2 true
    // colour, 0xC3 index, 0xC8 none).
    static ColorValue fromRaw(std::int32_t raw);
};

// One variable of a dimension style, as a DIMSTYLE record or an override
// list gives it: its DXF group code and its value. Handles are turned into
// names by the reader (`text`).
struct DimVar {
    int code = 0;
    double number = 0;
    std::string text;
    std::uint64_t handle = 0;  // when the file gave a handle; the reader fills `text` from it
};

// Every dimension variable the geometry uses. Defaults are those of a new
// imperial drawing's STANDARD style, which files without a DIMSTYLE table
// imply.
struct DimStyle {
    std::string name = "STANDARD";
    std::uint64_t handle = 0;
    std::string post;                    // DIMPOST 3: "<>" marks the value; else a suffix
    std::string altPost;                 // DIMAPOST 4
    std::string blk, blk1, blk2;         // DIMBLK 342/5, DIMBLK1 343/6, DIMBLK2 344/7: arrow block names
    std::string ldrBlk;                  // DIMLDRBLK 341
    std::string textStyle = "STANDARD";  // DIMTXSTY 340
    std::string linetype, extLinetype1, extLinetype2;  // DIMLTYPE 345, DIMLTEX1 346, DIMLTEX2 347
    double scale = 1;                                  // DIMSCALE 40
    double arrowSize = 0.18;                           // DIMASZ 41
    double extOffset = 0.0625;                         // DIMEXO 42
    double baselineSpacing = 0.38;                     // DIMDLI 43
    double extExtend = 0.18;                           // DIMEXE 44
    double round = 0;                                  // DIMRND 45
    double dimLineExtend = 0;                          // DIMDLE 46
    double tolPlus = 0, tolMinus = 0;                  // DIMTP 47, DIMTM 48
    double fixedExtLength = 1;                         // DIMFXL 49
    double jogAngle = 0.7853981633974483;              // DIMJOGANG 50
    double textHeight = 0.18;                          // DIMTXT 140
    double centerMark = 0.09;                          // DIMCEN 141: > 0 mark, < 0 mark and lines
    double tickSize = 0;                               // DIMTSZ 142: > 0 ticks instead of arrows
    double altFactor = 25.4;                           // DIMALTF 143
    double linearFactor = 1;                           // DIMLFAC 144
    double textVerticalPos = 0;                        // DIMTVP 145
    double tolTextFactor = 1;                          // DIMTFAC 146
    double textGap = 0.09;                             // DIMGAP 147: < 0 also frames the text
    double altRound = 0;                               // DIMALTRND 148
    bool tol = false, limits = false;                  // DIMTOL 71, DIMLIM 72
    bool textInsideHorizontal = true;                  // DIMTIH 73
    bool textOutsideHorizontal = true;                 // DIMTOH 74
    bool suppressExt1 = false, suppressExt2 = false;   // DIMSE1 75, DIMSE2 76
    int textAbove = 0;                   // DIMTAD 77: 0 centred, 1 above, 2 outside, 3 JIS, 4 below
    int zeroSuppress = 0;                // DIMZIN 78
    int angZeroSuppress = 0;             // DIMAZIN 79
    bool alt = false;                    // DIMALT 170
    int altDecimals = 2;                 // DIMALTD 171
    bool forceDimLine = false;           // DIMTOFL 172
    bool separateArrows = false;         // DIMSAH 173
    bool textInside = false;             // DIMTIX 174
    bool suppressOutsideArrows = false;  // DIMSOXD 175
    int dimLineColor = 0;                // DIMCLRD 176
    int extLineColor = 0;                // DIMCLRE 177
    int textColor = 0;                   // DIMCLRT 178
    int angDecimals = 0;                 // DIMADEC 179: -1 = DIMDEC
    int decimals = 4;                    // DIMDEC 271
    int tolDecimals = 4;                 // DIMTDEC 272
    int altUnits = 2;                    // DIMALTU 273
    int angUnits = 0;                    // DIMAUNIT 275: 0 degrees, 1 d/m/s, 2 grads, 3 radians, 4 surveyor
    int fracFormat = 0;                  // DIMFRAC 276
    int linearUnits = 2;         // DIMLUNIT 277: 1 sci, 2 decimal, 3 eng, 4 arch, 5 fractional, 6 desktop
    int decimalSeparator = '.';  // DIMDSEP 278
    int textMove = 0;            // DIMTMOVE 279
    int textJustify = 0;         // DIMJUST 280
    bool suppressDim1 = false, suppressDim2 = false;  // DIMSD1 281, DIMSD2 282
    int tolJustify = 1;                               // DIMTOLJ 283
    int tolZeroSuppress = 0;                          // DIMTZIN 284
    int fit = 3;                                      // DIMATFIT 289 (DIMFIT 287 maps onto it)
    int arcSymbol = 0;                                // DIMARCSYM 90: 0 before, 1 above, 2 none
    bool fixedExtOn = false;                          // DIMFXLON 290
    int textDirection = 0;                            // DIMTXTDIRECTION 294
    int textFill = 0;                                 // DIMTFILL 69: 0 none, 1 background, 2 DIMTFILLCLR
    int textFillColor = 0;                            // DIMTFILLCLR 70
    int dimLineWeight = -2;                           // DIMLWD 371
    int extLineWeight = -2;                           // DIMLWE 372

    // Sets the variable of `v.code`; false for codes that are not dimension
    // variables (the value is then ignored).
    bool set(const DimVar& v);
};

// The variables that a metric drawing's default style (ISO-25) uses where
// they differ from the imperial defaults; for files whose header says metric
// and whose table lacks the style a dimension names.
DimStyle metricDimStyle();

struct MLineStyleElement {
    double offset = 0;
    ColorValue color{256, -1};
    std::string linetype = "BYLAYER";
};

struct MLineStyle {
    std::uint64_t handle = 0;
    std::string name = "STANDARD";
    int flags = 0;  // 1 fill, 2 miters, 16/256 line caps, 32/512 inner arcs, 64/1024 outer arcs (start/end)
    ColorValue fillColor{256, -1};
    double startAngle = 1.5707963267948966, endAngle = 1.5707963267948966;
    std::vector<MLineStyleElement> elements;
};

struct MLeaderStyle {
    std::uint64_t handle = 0;
    int contentType = 2;  // 0 none, 1 block, 2 mtext, 3 tolerance
    int pathType = 1;     // 0 invisible, 1 straight, 2 spline
    ColorValue lineColor{0, -1};
    std::string lineLinetype = "BYBLOCK";
    int lineWeight = -2;
    bool landing = true;
    double landingGap = 2;
    bool dogleg = true;
    double doglegLength = 8;
    std::string arrowBlock;  // empty = closed filled
    double arrowSize = 4;
    std::string textStyle = "STANDARD";
    int textLeftAttach = 1, textRightAttach = 1;
    int textAngleType = 1;
    ColorValue textColor{0, -1};
    double textHeight = 4;
    bool textFrame = false;
    std::string blockName;
    ColorValue blockColor{0, -1};
    double blockScaleX = 1, blockScaleY = 1;
    double blockRotation = 0;
    int blockConnection = 0;
    double scale = 1;
    bool annotative = false;
};

}  // namespace cad
