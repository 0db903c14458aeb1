// Builds model entities from the tags of DXF ENTITIES and BLOCKS sections.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/Limits.h"
#include "cad/dxf/DxfTokenizer.h"
#include "cad/dxf/TextDecoder.h"
#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::dxf {

// Names of table records by handle, for what entities refer to by handle
// (text styles, arrow blocks, linetypes of annotation); filled by the
// reader from the TABLES section.
struct HandleNames {
    std::unordered_map<std::uint64_t, std::string> blocks, styles, linetypes;
    std::string block(std::uint64_t h) const;
    std::string style(std::uint64_t h) const;
    std::string linetype(std::uint64_t h) const;
};

class EntityParser {
public:
    EntityParser(TextDecoder& decoder, Diagnostics& diagnostics) : dec_(decoder), diag_(diagnostics) {}

    // Reads entities up to the next ENDSEC / ENDBLK / EOF tag, which is left
    // for the caller. Entities flagged as paper space go to `paper` when given.
    // Returns the number of entities stored.
    std::size_t readEntities(Tokenizer& tz, EntityList& out, EntityList* paper);

    // Tags of the current object after its 0 tag, up to the next 0 tag (left in tz).
    const std::vector<Tag>& readBody(Tokenizer& tz);

    void setMaxVertices(std::size_t n) { maxVertices_ = n; }

    std::string text(const Tag& t) { return dec_.decode(t.str); }

    // DXF names of the file's classes, in CLASSES order (number 500 first).
    void setClassNames(std::vector<std::string> names) { classNames_ = std::move(names); }
    std::string name(const Tag& t);

    // For the parsers of annotation entities (DxfAnnotation.cpp): the body
    // of the entity being built, its common properties, and the names of
    // what it refers to by handle.
    const std::vector<Tag>& body() const { return tags_; }
    bool commonTag(Entity& e, const Tag& t, int subclass) { return common(e, t, subclass); }
    void setHandleNames(const HandleNames* names) { names_ = names; }
    // Whether a vertex list of `size` has room for one more; a full one is
    // reported as cut, once per entity.
    bool roomForVertex(std::size_t size) { return fits(size, maxVertices_, "顶点数量"); }
    const HandleNames& handleNames() const;
    // The DXF name of the entity being built, and where its problems go.
    std::string_view entityName() const { return entityName_; }
    Diagnostics& diagnostics() { return diag_; }
    // Inserts read so far with their extension dictionaries.
    const std::vector<std::pair<Insert*, std::uint64_t>>& insertDictionaries() const {
        return insertDictionaries_;
    }

private:
    friend struct EntityParsers;  // the parser of each entity name (DxfEntityParser.cpp)

    EntityPtr build(std::string_view type);
    EntityPtr proxy(std::string_view type, bool binaryFile);
    bool common(Entity& e, const Tag& t, int subclass);
    void readVertices(Tokenizer& tz, Polyline& pl);
    void readAttribs(Tokenizer& tz, Insert& ins);
    void parseVertex(PolyVertex& v);
    void parseText(Text& e, int vAlignCode);
    void readMTextColumns(MText& e);
    void parseHatch(Hatch& h);
    void parseViewport(Viewport& v);

    // Whether a list of the entity being read has room for one more; a list
    // that is full notes the drop, reported once per entity as a warning.
    bool fits(std::size_t size, std::size_t cap, const char* what);
    void dropped(const char* what);
    void reportDropped(std::string_view type);

    TextDecoder& dec_;
    Diagnostics& diag_;
    std::vector<Tag> tags_;
    std::vector<const char*> dropped_;  // what limits cut short in the entity being read
    std::size_t total_ = 0;
    std::vector<std::string> classNames_;
    std::size_t maxVertices_ = limits::kMaxVertices;
    const HandleNames* names_ = nullptr;
    std::string_view entityName_;
    std::vector<std::pair<Insert*, std::uint64_t>> insertDictionaries_;
    bool binary_ = false;  // 310 chunks are raw bytes, not hexadecimal text
};

// Runs f(tag, subclass) for every tag of the entity's body that is not a
// common property, up to the extended data.
template <class F>
void forOwnTags(EntityParser& p, Entity& e, F&& f) {
    int sub = 0;
    for (const Tag& t : p.body()) {
        if (t.code == 100) {
            ++sub;
            continue;
        }
        if (t.code == 101 || t.code >= 1000) break;
        if (t.code == 102) continue;
        if (p.commonTag(e, t, sub)) continue;
        f(t, sub);
    }
}

std::string_view trimView(std::string_view s);

// Helpers shared by the entity parsers (here and DxfAnnotation.cpp).
// Sets x, y or z of p when the tag's code is base, base+10 or base+20.
bool coord(Vec3& p, const Tag& t, int base);
// Degrees to radians, huge values folded into one turn.
double angle(const Tag& t);
int clampInt(long long v, int lo, int hi);

}  // namespace cad::dxf
