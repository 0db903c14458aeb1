/*
 * Reads a DXF byte buffer into a shared Drawing and its diagnostics, using the internal Reader
 * class. run walks the top-level SECTION markers and hands each known section to its reader. The
 * header chooses the string decoder's code page. Tables fill layers, linetypes, text and dimension
 * styles and the handle-to-name maps. Classes give the entity parser its class names, blocks and
 * entities go through EntityParser, and objects collect layouts, image and underlay files, clips
 * and annotation scales. Each section reader pushes back the code-0 tag that ends its work, so run
 * sees that boundary itself; afterwards run resolves the handles it gathered into names and paths,
 * expands proxies, applies clips and scales, and decides whether the load is whole, truncated or
 * failed.
 */
#include "cad/dxf/DxfReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "cad/Limits.h"
#include "cad/dxf/DxfAnnotation.h"
#include "cad/dxf/DxfEntityParser.h"
#include "cad/dxf/DxfClips.h"
#include "cad/proxy/ProxyGraphics.h"

namespace cad::dxf {

namespace {

// Factor that turns degrees into radians, used for linetype element rotation, text style oblique
// angle and view twist.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Case-insensitive equality for ASCII letters only: a–z are shifted to uppercase before comparing,
// other bytes must match exactly, and strings of different length never match. So "endsec" equals
// "ENDSEC" but "ENDSEC " does not, which is why callers trim first.
bool eqi(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// 1021 for "AC1021"; 0 for the pre-R10 codes ("AC2.10", "AC1.40") and unknowns.
int versionNumber(std::string_view v) {
    // Only "AC" followed by four digits is accepted; e.g. "AC1015" gives 1*1000+0*100+1*10+5 =
    // 1015, while "AC2.10" stops at '.' and gives 0.
    if (v.size() != 6 || v[0] != 'A' || v[1] != 'C') return 0;
    int n = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        if (v[i] < '0' || v[i] > '9') return 0;
        n = n * 10 + (v[i] - '0');
    }
    return n;
}

// Holds the parse state for one buffer: the tokenizer, decoder, entity parser and the lookup
// tables that later stages resolve against. readDxf builds one per call and calls run once.
class Reader {
public:
    // Member order matters here: dec_ and result_ are declared before parser_, so they exist
    // before parser_ takes references to them. tz_ is given the context to watch, and run later
    // checks tz_ for a Cancelled error. names_ is handed to the parser now and filled while TABLES
    // is read.
    Reader(const std::uint8_t* data, std::size_t size, const ReadContext& context)
        : tz_(data, size), parser_(dec_, result_.diagnostics) {
        tz_.watch(&context);
        parser_.setMaxVertices(context.maxVertices);
        parser_.setHandleNames(&names_);
    }

    LoadResult run();

private:
    void readHeader();
    void readTables();
    void nameDimStyleHandles();
    void readTableEntry(std::string_view type, const std::vector<Tag>& tags);
    void readBlocks();
    void readObjects();
    void readLayout(const std::vector<Tag>& tags);
    void readActiveView(const std::vector<Tag>& tags);
    void skipSection();
    void readClasses();
    bool expectEnd(std::string_view what);

    Tokenizer tz_;
    TextDecoder dec_;
    LoadResult result_;
    EntityParser parser_;
    std::shared_ptr<Drawing> dwg_ = std::make_shared<Drawing>();
    // Entities found in the *MODEL_SPACE and *PAPER_SPACE blocks; they are used only when the
    // ENTITIES section leaves the matching list empty.
    EntityList modelBlock_, paperBlock_;
    // IMAGEDEF handle to file path, applied to raster images once all sections are read.
    std::unordered_map<std::uint64_t, std::string> imageFiles_;
    InsertClips clips_;
    annotation::AnnotationObjects annotationObjects_;  // which scale annotative entities show
    std::unordered_map<std::uint64_t, std::pair<std::string, std::string>> underlayFiles_;  // file, page
    // Handle-to-name maps for block records, text styles and linetypes, filled from TABLES and
    // read by the entity parser and by nameDimStyleHandles.
    HandleNames names_;
    // Dimension style variables given by handle, named once every table is read.
    std::vector<std::pair<std::size_t, DimVar>> dimStyleHandles_;
    std::unordered_map<std::uint64_t, std::string> blockRecords_;  // handle -> block name
    std::unordered_map<std::uint64_t, std::string> layerNames_;    // handle -> layer name
    std::vector<std::pair<std::uint64_t, Layout>> layouts_;        // with their block record
    // sawSection_ tells DXF input apart from anything else; sawEof_ and inSection_ tell run
    // whether the data ended inside a section.
    bool sawSection_ = false;
    bool sawEof_ = false;
    bool inSection_ = false;
};

// Reads header variables until the next code-0 tag, which is pushed back for run. Each code 9 tag
// names a variable, and the tags after it carry its value, so var stays set across several tags,
// e.g. $EXTMIN followed by codes 10, 20 and 30. Strings here come from raw tag text, because the
// code page is only chosen at the end.
void Reader::readHeader() {
    Header& h = dwg_->header;
    std::string_view var;
    bool haveMin = false, haveMax = false;
    Tag t;
    while (tz_.next(t)) {
        if (t.code == 0) {
            tz_.pushBack(t);
            break;
        }
        if (t.code == 9) {
            var = trimView(t.str);
            continue;
        }
        auto is = [&](std::string_view n) { return var == n; };
        // String variables are also matched on their group code, so a tag of another code under
        // the same name is ignored; stored strings are cut to a fixed length.
        if (is("$ACADVER") && t.code == 1)
            h.version = std::string(trimView(t.str).substr(0, 16));
        else if (is("$DWGCODEPAGE") && t.code == 3)
            h.codepage = std::string(trimView(t.str).substr(0, 32));
        else if (is("$INSUNITS"))
            h.insUnits = static_cast<int>(t.asInt());
        else if (is("$LTSCALE"))
            h.ltScale = t.asDouble();
        else if (is("$CELTSCALE"))
            h.celtScale = t.asDouble();
        else if (is("$PSLTSCALE"))
            h.psLtScale = t.asInt() != 0;
        else if (is("$MEASUREMENT"))
            h.measurement = static_cast<int>(t.asInt());
        else if (is("$PDMODE"))
            h.pdMode = static_cast<int>(t.asInt());
        else if (is("$PDSIZE"))
            h.pdSize = t.asDouble();
        else if (is("$TEXTSIZE"))
            h.textSize = t.asDouble();
        else if (is("$TEXTSTYLE") && t.code == 7)
            h.textStyle = std::string(trimView(t.str).substr(0, 256));
        else if (is("$DIMSTYLE") && t.code == 2)
            h.dimStyle = std::string(trimView(t.str).substr(0, 256));
        else if (is("$FILLMODE"))
            h.fillMode = t.asInt() != 0;
        else if (is("$LWDISPLAY"))
            h.lwDisplay = static_cast<int>(t.asInt());
        else if (is("$TILEMODE"))
            h.tileMode = t.asInt() != 0;
        else if (is("$EXTMIN") || is("$EXTMAX")) {
            // Any tag under $EXTMIN or $EXTMAX marks that corner as present, even one whose code
            // is not 10, 20 or 30.
            Vec3& p = is("$EXTMIN") ? h.extMin : h.extMax;
            (is("$EXTMIN") ? haveMin : haveMax) = true;
            if (t.code == 10)
                p.x = t.asDouble();
            else if (t.code == 20)
                p.y = t.asDouble();
            else if (t.code == 30)
                p.z = t.asDouble();
        } else if (is("$LIMMIN") || is("$LIMMAX") || is("$PLIMMIN") || is("$PLIMMAX")) {
            // Limits are 2D, so only codes 10 and 20 are kept.
            Vec2& p = is("$LIMMIN")    ? h.limMin
                      : is("$LIMMAX")  ? h.limMax
                      : is("$PLIMMIN") ? h.pLimMin
                                       : h.pLimMax;
            if (t.code == 10)
                p.x = t.asDouble();
            else if (t.code == 20)
                p.y = t.asDouble();
        }
    }
    // Empty drawings carry +1e20 / -1e20 as their extents.
    h.hasExtents = haveMin && haveMax && h.extMin.x <= h.extMax.x && h.extMin.y <= h.extMax.y &&
                   std::fabs(h.extMin.x) < 1e19 && std::fabs(h.extMax.x) < 1e19;
    // A zero, negative or non-finite $LTSCALE becomes 1.
    if (h.ltScale <= 0 || !std::isfinite(h.ltScale)) h.ltScale = 1;
    // Strings are in the drawing's code page before 2007 and UTF-8 from then on.
    if (versionNumber(h.version) >= 1021)
        dec_.setCodepage("");
    else
        dec_.setCodepage(h.codepage.empty() ? "ANSI_1252" : h.codepage);
}

// Turns one table record's tags into the matching drawing object. The record type picks the
// branch, and each branch reads tags up to the first extended-data tag (code 1000 and above),
// except where it reads that xdata on purpose.
void Reader::readTableEntry(std::string_view type, const std::vector<Tag>& tags) {
    // Records that annotation refers to by handle.
    auto handleAndName = [&](std::unordered_map<std::uint64_t, std::string>& into) {
        // Takes the code 5 handle and the first code 2 name seen before any xdata, and records the
        // pair only when both are present; a later record with the same handle replaces the name.
        std::uint64_t h = 0;
        std::string name;
        for (const Tag& t : tags) {
            if (t.code >= 1000) break;
            if (t.code == 5) h = t.asHandle();
            if (t.code == 2 && name.empty()) name = parser_.name(t);
        }
        if (h != 0 && !name.empty()) into[h] = std::move(name);
    };
    if (eqi(type, "BLOCK_RECORD")) {
        handleAndName(names_.blocks);
        return;
    }
    // STYLE and LTYPE records are indexed by handle here and then parsed in full further down.
    if (eqi(type, "STYLE")) handleAndName(names_.styles);
    if (eqi(type, "LTYPE")) handleAndName(names_.linetypes);
    if (eqi(type, "DIMSTYLE")) {
        // Variables that refer to other records by handle come back in byHandle and are named
        // later. Each is tagged with the index this style will get, e.g. with 3 styles already
        // stored the new style and its handle variables use index 3. Unnamed styles, and any past
        // 10000, are dropped together with their variables.
        std::vector<DimVar> byHandle;
        DimStyle s = readDimStyle(parser_, tags, byHandle);
        if (s.name.empty() || dwg_->dimStyles.size() >= 10000) return;
        for (DimVar& v : byHandle) dimStyleHandles_.emplace_back(dwg_->dimStyles.size(), std::move(v));
        dwg_->dimStyles.push_back(std::move(s));
        return;
    }
    if (eqi(type, "LAYER")) {
        Layer l;
        std::uint64_t layerHandle = 0;
        bool xTransparency = false;
        for (const Tag& t : tags) {
            // A 1001 tag starts one application's xdata. Only 1071 values inside AcCmTransparency
            // xdata set the layer's transparency, and the flag holds until the next 1001.
            if (t.code == 1001) xTransparency = trimView(t.str) == "AcCmTransparency";
            if (t.code >= 1000) {
                if (xTransparency && t.code == 1071) l.transparency = static_cast<std::int32_t>(t.asInt());
                continue;
            }
            switch (t.code) {
                case 2: l.name = parser_.name(t); break;
                case 5: layerHandle = t.asHandle(); break;
                case 62: {
                    // A negative colour number means the layer is off, and its absolute value is
                    // the colour; anything outside 1–255 falls back to 7. E.g. -5 gives an off
                    // layer of colour 5, and 0 gives an on layer of colour 7.
                    long long c = t.asInt();
                    l.on = c >= 0;
                    c = c < 0 ? -c : c;
                    l.color = (c >= 1 && c <= 255) ? static_cast<int>(c) : 7;
                    break;
                }
                // Only the low 24 bits of the true colour are kept.
                case 420: l.trueColor = static_cast<std::int32_t>(t.asInt() & 0xFFFFFF); break;
                case 6: l.linetype = parser_.name(t); break;
                case 70:
                    // Flag bit 1 freezes the layer and bit 4 locks it.
                    l.frozen = t.asInt() & 1;
                    l.locked = t.asInt() & 4;
                    break;
                case 290: l.plot = t.asInt() != 0; break;
                case 370: {
                    long long w = t.asInt();
                    // Lineweights outside -3 to 211 use the default.
                    l.lineweight = (w >= -3 && w <= 211) ? static_cast<int>(w) : kLineweightDefault;
                    break;
                }
                default: break;
            }
        }
        if (!l.name.empty()) {
            // Only named layers are kept; their handle is remembered so viewports can name their
            // frozen layers later.
            if (layerHandle) layerNames_.emplace(layerHandle, l.name);
            dwg_->layers.push_back(std::move(l));
        }
    } else if (eqi(type, "LTYPE")) {
        Linetype lt;
        bool cut = false;
        for (const Tag& t : tags) {
            if (t.code >= 1000) break;
            // el is the element started by the latest code 49, so codes 74, 75, 46, 50, 44, 45 and
            // 9 describe that element; any of them that come before the first 49 are dropped.
            LinetypeElement* el = lt.elements.empty() ? nullptr : &lt.elements.back();
            switch (t.code) {
                case 2: lt.name = parser_.name(t); break;
                case 3: lt.description = parser_.text(t); break;
                case 40: lt.totalLength = t.asDouble(); break;
                case 49:
                    // Past kMaxLinetypeElements further dashes are skipped, and a single warning
                    // is given after the loop.
                    if (lt.elements.size() < limits::kMaxLinetypeElements) {
                        lt.elements.emplace_back();
                        lt.elements.back().length = t.asDouble();
                    } else {
                        cut = true;
                    }
                    break;
                case 74:
                    if (el) {
                        long long f = t.asInt();
                        // Flag bit 2 marks a text element and bit 4 a shape.
                        el->isText = f & 2;
                        el->isShape = f & 4;
                    }
                    break;
                case 75:
                    if (el) el->shapeNumber = static_cast<int>(t.asInt());
                    break;
                case 46:
                    if (el) el->scale = t.asDouble();
                    break;
                case 50:
                    if (el) el->rotation = t.asDouble() * kDeg;
                    break;
                case 44:
                    if (el) el->offset.x = t.asDouble();
                    break;
                case 45:
                    if (el) el->offset.y = t.asDouble();
                    break;
                case 9:
                    if (el) el->text = parser_.text(t);
                    break;
                default: break;
            }
        }
        if (cut)
            result_.diagnostics.warn(WarningCode::LimitHit,
                                     "线型线段数量超过上限，超出部分未读取（" + lt.name + "）");
        // pattern holds the dash lengths in order. Without a positive total length, the total is
        // the sum of their absolute values, e.g. 0.5 and -0.25 give 0.75.
        for (const auto& el : lt.elements) lt.pattern.push_back(el.length);
        if (lt.totalLength <= 0) {
            double sum = 0;
            for (double d : lt.pattern) sum += std::fabs(d);
            lt.totalLength = sum;
        }
        if (!lt.name.empty()) dwg_->linetypes.push_back(std::move(lt));
    } else if (eqi(type, "STYLE")) {
        TextStyle s;
        bool acadXdata = false;
        for (const Tag& t : tags) {
            // Inside ACAD xdata the first 1000 string is taken as the font family.
            if (t.code == 1001) acadXdata = trimView(t.str) == "ACAD";
            if (t.code >= 1000) {
                if (acadXdata && t.code == 1000 && s.fontFamily.empty()) s.fontFamily = parser_.name(t);
                // 1071: the TrueType face's flags; bit 24 italic, bit 25 bold.
                if (acadXdata && t.code == 1071) {
                    const long long f = t.asInt();
                    s.italic = f & 0x1000000;
                    s.bold = f & 0x2000000;
                }
                continue;
            }
            switch (t.code) {
                case 2: s.name = parser_.name(t); break;
                case 3: s.fontFile = parser_.name(t); break;
                case 4: s.bigFontFile = parser_.name(t); break;
                case 40: s.height = t.asDouble(); break;
                case 41: s.widthFactor = t.asDouble(); break;
                case 50: s.oblique = t.asDouble() * kDeg; break;
                case 70: s.flags = static_cast<int>(t.asInt() & 0xFF); break;
                case 71: s.generation = static_cast<int>(t.asInt() & 0xFF); break;
                default: break;
            }
        }
        // A zero or negative width factor becomes 1.
        if (s.widthFactor <= 0) s.widthFactor = 1;
        // Shape files are styles without a name.
        if (!s.name.empty() || (s.flags & 1)) dwg_->textStyles.push_back(std::move(s));
    } else if (eqi(type, "BLOCK_RECORD")) {
        std::uint64_t handle = 0;
        std::string name;
        for (const Tag& t : tags) {
            if (t.code == 5) handle = t.asHandle();
            if (t.code == 2) name = parser_.name(t);
        }
        if (handle && !name.empty()) blockRecords_.emplace(handle, std::move(name));
    } else if (eqi(type, "VPORT")) {
        // VPORT records feed the saved model view; other record types not matched above are
        // ignored.
        readActiveView(tags);
    }
}

// Tiled model viewports are all called *ACTIVE; the current one comes first.
void Reader::readActiveView(const std::vector<Tag>& tags) {
    // Values are written straight into the drawing's model view. Once one record has produced a
    // valid view, later records return at once. A record that fails the checks resets the view, so
    // the next *ACTIVE record can try.
    SavedView& v = dwg_->modelView;
    if (v.valid) return;
    bool active = false;
    double aspect = 0;
    for (const Tag& t : tags) {
        switch (t.code) {
            // active depends on the record's code 2 name; a record without one never counts.
            case 2: active = eqi(trimView(t.str), "*ACTIVE"); break;
            case 12: v.centre.x = t.asDouble(); break;
            case 22: v.centre.y = t.asDouble(); break;
            case 16: v.direction.x = t.asDouble(); break;
            case 26: v.direction.y = t.asDouble(); break;
            case 36: v.direction.z = t.asDouble(); break;
            case 17: v.target.x = t.asDouble(); break;
            case 27: v.target.y = t.asDouble(); break;
            case 37: v.target.z = t.asDouble(); break;
            case 40: v.height = t.asDouble(); break;
            case 41: aspect = t.asDouble(); break;
            // The twist is reduced modulo 360 before conversion, e.g. 370 becomes 10 degrees; a
            // non-finite value becomes 0.
            case 51: v.twist = std::isfinite(t.asDouble()) ? std::fmod(t.asDouble(), 360.0) * kDeg : 0; break;
            default: break;
        }
    }
    // A non-positive or non-finite aspect is stored as 0. The view is valid only for an *ACTIVE
    // record with a finite, positive height and a finite centre.
    v.aspect = std::isfinite(aspect) && aspect > 0 ? aspect : 0;
    v.valid = active && std::isfinite(v.height) && v.height > 0 && std::isfinite(v.centre.x) &&
              std::isfinite(v.centre.y);
    if (!v.valid) v = SavedView{};
}

// Reads every code-0 object in TABLES until ENDSEC, EOF or SECTION, which is pushed back for run.
// The bodies of TABLE and ENDTAB wrappers are consumed but not stored; every other object is a
// record passed to readTableEntry with its tags.
void Reader::readTables() {
    Tag t;
    while (tz_.next(t)) {
        if (t.code != 0) continue;
        std::string_view type = trimView(t.str);
        if (eqi(type, "ENDSEC") || eqi(type, "EOF") || eqi(type, "SECTION")) {
            tz_.pushBack(t);
            break;
        }
        const auto& tags = parser_.readBody(tz_);
        if (eqi(type, "TABLE") || eqi(type, "ENDTAB")) continue;
        readTableEntry(type, tags);
    }
    // Runs after the whole section, when every block, style and linetype name is known.
    nameDimStyleHandles();
}

// Block records follow the dimension styles in the file, so their arrow
// blocks are named when the whole section is read.
void Reader::nameDimStyleHandles() {
    // Code 340 is named as a text style, codes 341 to 344 as blocks, and every other code as a
    // linetype. A text style that can't be named leaves the style's setting alone, while the other
    // codes are set even with an empty name. The list is cleared so that a later TABLES section
    // starts empty.
    for (auto& [index, v] : dimStyleHandles_) {
        if (v.code == 340)
            v.text = names_.style(v.handle);
        else if (v.code >= 341 && v.code <= 344)
            v.text = names_.block(v.handle);
        else
            v.text = names_.linetype(v.handle);
        if (index < dwg_->dimStyles.size() && (!v.text.empty() || v.code != 340))
            dwg_->dimStyles[index].set(v);
    }
    dimStyleHandles_.clear();
}

// Reads BLOCK…ENDBLK groups until ENDSEC, EOF or SECTION. The BLOCK body gives the header, and
// readEntities reads entities up to a code-0 tag it doesn't take; that tag is consumed only if it
// is ENDBLK.
void Reader::readBlocks() {
    Tag t;
    while (tz_.next(t)) {
        if (t.code != 0) continue;
        std::string_view type = trimView(t.str);
        if (eqi(type, "ENDSEC") || eqi(type, "EOF") || eqi(type, "SECTION")) {
            tz_.pushBack(t);
            return;
        }
        // Any other object here, such as a stray ENDBLK, has its body read and dropped.
        if (!eqi(type, "BLOCK")) {
            parser_.readBody(tz_);
            continue;
        }
        Block b;
        std::string altName;
        for (const Tag& bt : parser_.readBody(tz_)) {
            if (bt.code >= 1000) break;
            switch (bt.code) {
                case 2: b.name = parser_.name(bt); break;
                // Code 3 names the block only when code 2 is missing or empty.
                case 3: altName = parser_.name(bt); break;
                case 70: b.flags = static_cast<int>(bt.asInt() & 0xFFFF); break;
                case 10: b.basePoint.x = bt.asDouble(); break;
                case 20: b.basePoint.y = bt.asDouble(); break;
                case 30: b.basePoint.z = bt.asDouble(); break;
                case 1: b.xrefPath = parser_.text(bt); break;
                case 4: b.description = parser_.text(bt); break;
                default: break;
            }
        }
        if (b.name.empty()) b.name = altName;
        // Block entities have no separate paper-space list, so null is passed.
        parser_.readEntities(tz_, b.entities, nullptr);
        // The entities end at ENDBLK (or at a damaged spot).
        if (tz_.next(t)) {
            if (t.code == 0 && eqi(trimView(t.str), "ENDBLK"))
                parser_.readBody(tz_);
            else
                tz_.pushBack(t);
        }
        // The two layout blocks are not stored as blocks; their entities are set aside for run.
        // Unnamed blocks are reported and dropped.
        if (eqi(b.name, "*MODEL_SPACE")) {
            for (auto& e : b.entities) modelBlock_.push_back(std::move(e));
        } else if (eqi(b.name, "*PAPER_SPACE")) {
            for (auto& e : b.entities) paperBlock_.push_back(std::move(e));
        } else if (!b.name.empty()) {
            dwg_->blocks.push_back(std::move(b));
        } else {
            result_.diagnostics.skippedObject("BLOCK", 0, "block without a name");
        }
    }
}

// Reads each code-0 object in OBJECTS until ENDSEC, EOF or SECTION. It keeps dictionaries,
// annotation-scale objects, mline and mleader styles, layouts, spatial filters, and image and
// underlay definitions; all other objects are skipped.
void Reader::readObjects() {
    Tag t;
    while (tz_.next(t)) {
        if (t.code != 0) continue;
        std::string_view type = trimView(t.str);
        if (eqi(type, "ENDSEC") || eqi(type, "EOF") || eqi(type, "SECTION")) {
            tz_.pushBack(t);
            return;
        }
        const auto& tags = parser_.readBody(tz_);
        // Dictionaries serve both annotation scales and insert clips.
        if (eqi(type, "DICTIONARY")) clips_.dictionary(tags);
        // A DICTIONARY goes to the clips first and is still offered to readAnnotationObject;
        // whatever that call takes is not looked at further.
        if (readAnnotationObject(parser_, type, tags, annotationObjects_)) continue;
        if (eqi(type, "MLINESTYLE")) {
            // The style lists stop growing at 10000 entries.
            if (dwg_->mlineStyles.size() < 10000) dwg_->mlineStyles.push_back(readMLineStyle(parser_, tags));
            continue;
        }
        if (eqi(type, "MLEADERSTYLE")) {
            if (dwg_->mleaderStyles.size() < 10000)
                dwg_->mleaderStyles.push_back(readMLeaderStyle(parser_, tags));
            continue;
        }
        if (eqi(type, "LAYOUT")) {
            readLayout(tags);
            continue;
        }
        if (eqi(type, "SPATIAL_FILTER")) {
            clips_.spatialFilter(tags, result_.diagnostics);
            continue;
        }
        if (eqi(type, "PDFDEFINITION") || eqi(type, "DWFDEFINITION") || eqi(type, "DGNDEFINITION")) {
            // Underlay definitions map their handle to a file (code 1) and a page (code 2);
            // definitions without a handle are dropped.
            std::uint64_t handle = 0;
            std::pair<std::string, std::string> def;
            for (const Tag& ot : tags) {
                if (ot.code == 5) handle = ot.asHandle();
                if (ot.code == 1) def.first = parser_.text(ot);
                if (ot.code == 2) def.second = parser_.text(ot);
            }
            if (handle) underlayFiles_[handle] = std::move(def);
            continue;
        }
        if (!eqi(type, "IMAGEDEF")) continue;
        std::uint64_t handle = 0;
        std::string path;
        for (const Tag& ot : tags) {
            if (ot.code == 5)
                handle = ot.asHandle();
            else if (ot.code == 1)
                path = parser_.text(ot);
        }
        // An image definition is stored even with an empty path, as long as it has a handle.
        if (handle) imageFiles_[handle] = std::move(path);
    }
}

// A LAYOUT object: its plot settings, then (after the AcDbLayout marker) its
// name, tab order, limits and block record; codes 1, 70 and 330 mean
// different things in the two parts.
void Reader::readLayout(const std::vector<Tag>& tags) {
    // Any code 100 marker other than AcDbLayout switches back to the plot-settings part, and the
    // handle (code 5) is read in either part. The block record handle is kept beside the layout
    // because run resolves it to a name.
    Layout l;
    PlotSettings& p = l.plot;
    std::uint64_t block = 0;
    bool layoutPart = false;
    for (const Tag& t : tags) {
        if (t.code >= 1000) break;
        if (t.code == 100) {
            layoutPart = trimView(t.str) == "AcDbLayout";
            continue;
        }
        if (t.code == 5) l.handle = t.asHandle();
        if (layoutPart) {
            switch (t.code) {
                case 1: l.name = parser_.name(t); break;
                // Tab order is clamped to 0–0x7FFF. The enum-like plot fields below are clamped as
                // well, e.g. a code 72 value of 7 becomes 2.
                case 71: l.tabOrder = static_cast<int>(std::clamp<long long>(t.asInt(), 0, 0x7FFF)); break;
                case 10: l.limMin.x = t.asDouble(); break;
                case 20: l.limMin.y = t.asDouble(); break;
                case 11: l.limMax.x = t.asDouble(); break;
                case 21: l.limMax.y = t.asDouble(); break;
                case 14: l.extMin.x = t.asDouble(); break;
                case 24: l.extMin.y = t.asDouble(); break;
                case 15: l.extMax.x = t.asDouble(); break;
                case 25: l.extMax.y = t.asDouble(); break;
                case 330: block = t.asHandle(); break;
                default: break;
            }
            continue;
        }
        switch (t.code) {
            case 1: p.pageSetup = parser_.name(t); break;
            case 2: p.device = parser_.name(t); break;
            case 4: p.paperName = parser_.name(t); break;
            case 7: p.styleSheet = parser_.name(t); break;
            case 40: p.marginLeft = t.asDouble(); break;
            case 41: p.marginBottom = t.asDouble(); break;
            case 42: p.marginRight = t.asDouble(); break;
            case 43: p.marginTop = t.asDouble(); break;
            case 44: p.paperWidth = t.asDouble(); break;
            case 45: p.paperHeight = t.asDouble(); break;
            case 46: p.origin.x = t.asDouble(); break;
            case 47: p.origin.y = t.asDouble(); break;
            case 48: p.windowMin.x = t.asDouble(); break;
            case 49: p.windowMin.y = t.asDouble(); break;
            case 140: p.windowMax.x = t.asDouble(); break;
            case 141: p.windowMax.y = t.asDouble(); break;
            case 142: p.paperUnits = t.asDouble(); break;
            case 143: p.drawingUnits = t.asDouble(); break;
            case 70: p.flags = static_cast<int>(t.asInt() & 0xFFFF); break;
            case 72: p.paperUnit = static_cast<int>(std::clamp<long long>(t.asInt(), 0, 2)); break;
            case 73: p.rotation = static_cast<int>(t.asInt() & 3); break;
            case 74: p.plotType = static_cast<int>(std::clamp<long long>(t.asInt(), 0, 5)); break;
            case 75: p.standardScaleType = static_cast<int>(std::clamp<long long>(t.asInt(), 0, 32)); break;
            case 147: p.standardScale = t.asDouble(); break;
            default: break;
        }
    }
    // Layouts without a name are dropped.
    if (!l.name.empty()) layouts_.emplace_back(block, std::move(l));
}

// Consumes an unknown section up to ENDSEC or EOF and pushes that tag back; unlike the other
// readers it does not stop at a SECTION tag.
void Reader::skipSection() {
    Tag t;
    while (tz_.next(t)) {
        if (t.code == 0 && (eqi(trimView(t.str), "ENDSEC") || eqi(trimView(t.str), "EOF"))) {
            tz_.pushBack(t);
            return;
        }
    }
}

// Class numbers start at 500 in the order of the CLASSES section; a proxy
// names its class by number.
void Reader::readClasses() {
    // Each CLASS tag starts an empty name, and the first code 1 tag after it fills that name, cut
    // to 64 characters. Past kMaxClasses no entry is added, so later classes' names are ignored
    // once the last stored name is set.
    std::vector<std::string> names;
    Tag t;
    while (tz_.next(t)) {
        if (t.code == 0) {
            const std::string_view v = trimView(t.str);
            if (eqi(v, "ENDSEC") || eqi(v, "EOF")) {
                tz_.pushBack(t);
                break;
            }
            if (eqi(v, "CLASS") && names.size() < limits::kMaxClasses) names.emplace_back();
        } else if (t.code == 1 && !names.empty() && names.back().empty()) {
            names.back() = std::string(trimView(t.str).substr(0, 64));
        }
    }
    parser_.setClassNames(std::move(names));
}

LoadResult Reader::run() {
    result_.format = DrawingFormat::Dxf;
    // The code page must be known before the first string is stored; files
    // without a header are R12-style and default to Western European.
    dec_.setCodepage("ANSI_1252");
    Tag t;
    while (tz_.next(t)) {
        if (t.code == 999) continue;  // comment
        // Before the first SECTION, any data tag or any code-0 tag other than SECTION or EOF ends
        // the loop, so non-DXF input stops at once and gives NotADrawing. After it, stray tags
        // between sections are skipped.
        if (t.code != 0) {
            if (!sawSection_) break;
            continue;
        }
        std::string_view v = trimView(t.str);
        if (eqi(v, "EOF")) {
            sawEof_ = true;
            break;
        }
        if (eqi(v, "ENDSEC")) {
            inSection_ = false;
            continue;
        }
        if (!eqi(v, "SECTION")) {
            if (!sawSection_) break;
            continue;
        }
        sawSection_ = true;
        inSection_ = true;
        std::string_view name;
        // A SECTION without a code 2 name leaves name empty, and its contents are skipped.
        if (tz_.next(t)) {
            if (t.code == 2)
                name = trimView(t.str);
            else
                tz_.pushBack(t);
        }
        if (eqi(name, "HEADER"))
            readHeader();
        else if (eqi(name, "TABLES"))
            readTables();
        else if (eqi(name, "CLASSES"))
            readClasses();
        else if (eqi(name, "BLOCKS"))
            readBlocks();
        else if (eqi(name, "ENTITIES"))
            parser_.readEntities(tz_, dwg_->entities, &dwg_->paperSpaceEntities);
        else if (eqi(name, "OBJECTS"))
            readObjects();
        else
            skipSection();
    }

    // Cancellation is checked first, so a cancelled load never returns a partial drawing.
    if (tz_.error() == Tokenizer::Error::Cancelled)
        return failedLoad(LoadStatus::Cancelled, DrawingFormat::Dxf);
    if (!sawSection_) return failedLoad(LoadStatus::NotADrawing, DrawingFormat::Dxf);

    // Some writers leave model space in its block instead of ENTITIES.
    if (dwg_->entities.empty())
        for (auto& e : modelBlock_) dwg_->entities.push_back(std::move(e));
    if (dwg_->paperSpaceEntities.empty())
        for (auto& e : paperBlock_) dwg_->paperSpaceEntities.push_back(std::move(e));

    // Raster images and underlays carry only the handle of their definition object. That handle is
    // replaced here by the file path, and the page for underlays, read from OBJECTS; unknown
    // handles leave the entity unchanged.
    auto resolveImages = [&](EntityList& list) {
        for (auto& e : list)
            if (auto* img = e->as<RasterImage>())
                if (auto it = imageFiles_.find(img->imageDefHandle); it != imageFiles_.end())
                    img->filePath = it->second;
        for (auto& e : list)
            if (auto* u = e->as<Underlay>())
                if (auto it = underlayFiles_.find(u->definitionHandle); it != underlayFiles_.end())
                    std::tie(u->filePath, u->pageName) = it->second;
    };
    resolveImages(dwg_->entities);
    resolveImages(dwg_->paperSpaceEntities);
    for (auto& b : dwg_->blocks) resolveImages(b.entities);
    // Viewports name the layers frozen in them by handle.
    auto nameFrozenLayers = [&](EntityList& list) {
        for (auto& e : list)
            if (auto* vp = e->as<Viewport>()) {
                for (std::uint64_t h : vp->frozenLayerHandles)
                    if (auto it = layerNames_.find(h); it != layerNames_.end())
                        vp->frozenLayers.push_back(it->second);
                vp->frozenLayerHandles.clear();
            }
    };
    nameFrozenLayers(dwg_->paperSpaceEntities);
    for (auto& b : dwg_->blocks) nameFrozenLayers(b.entities);
    // Proxy expansion, clips and annotation scales run only after names and files are resolved;
    // clips use the dictionaries the entity parser collected.
    proxy::expandProxyGraphics(*dwg_, result_.diagnostics);
    clips_.apply(parser_.insertDictionaries());
    annotation::applyAnnotationScale(*dwg_, annotationObjects_, result_.diagnostics);

    // A load is incomplete on any tokenizer error, or when the data ends inside a section without
    // EOF; data that stops right after ENDSEC counts as whole. Incomplete data with no model or
    // paper space entities fails as Damaged, and anything else loads with a truncation warning.
    bool incomplete = tz_.error() != Tokenizer::Error::None || (!sawEof_ && inSection_);
    if (incomplete) {
        bool any = !dwg_->entities.empty() || !dwg_->paperSpaceEntities.empty();
        if (!any) return failedLoad(LoadStatus::Damaged, DrawingFormat::Dxf);
        result_.diagnostics.truncated("文件在中途结束，其后的内容未读取");
    }
    // Each layout takes its block name from the block record map, and it is the model layout when
    // that name is *MODEL_SPACE. A layout with no known block record is still kept as the model
    // layout when it is named Model in any case; otherwise it is reported and dropped.
    for (auto& [block, layout] : layouts_) {
        const auto it = blockRecords_.find(block);
        if (it != blockRecords_.end()) {
            layout.blockName = it->second;
            layout.model = eqi(it->second, "*MODEL_SPACE");
        } else if (eqi(layout.name, "Model")) {
            layout.model = true;
        } else {
            result_.diagnostics.skippedObject("LAYOUT", layout.handle, "its block record is missing");
            continue;
        }
        dwg_->layouts.push_back(std::move(layout));
    }
    // Layer 0 is added at the front whenever it is missing. The index and the layouts are built
    // only after every list is final.
    if (dwg_->layers.empty() || !dwg_->findLayer("0")) {
        Layer zero;
        zero.name = "0";
        dwg_->layers.insert(dwg_->layers.begin(), zero);
    }
    dwg_->buildIndex();
    dwg_->finishLayouts();
    result_.drawing = dwg_;
    result_.status = LoadStatus::Ok;
    return std::move(result_);
}

}  // namespace

// Builds a Reader and runs it, turning allocation failures and other standard exceptions into a
// Damaged result. loadMs covers the whole attempt, failures included.
LoadResult readDxf(const std::uint8_t* data, std::size_t size, const ReadContext& context) {
    auto t0 = std::chrono::steady_clock::now();
    LoadResult r;
    try {
        Reader reader(data, size, context);
        r = reader.run();
    } catch (const std::bad_alloc&) {
        r = failedLoad(LoadStatus::Damaged, DrawingFormat::Dxf);
    } catch (const std::exception&) {
        r = failedLoad(LoadStatus::Damaged, DrawingFormat::Dxf);
    }
    r.loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

}  // namespace cad::dxf
