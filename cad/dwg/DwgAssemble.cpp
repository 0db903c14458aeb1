/*
 * Builds a Drawing from the raw objects and tables read from a DWG file, resolving handles into
 * names and entity lists. Table handles become name maps first, after duplicated anonymous block
 * names are numbered, and dimension, multiline and multileader styles take their linked names.
 * Each entity then gets its layer, linetype and style names; vertices and attributes are moved
 * into their polylines and inserts, and the rest are sorted into model space, paper space and
 * blocks in stored order. The order matters: dimension styles must be in the drawing before
 * leaders add hook lines, and children are marked consumed before containers are filled so nothing
 * is placed twice.
 */
#include <algorithm>
#include <cmath>
#include <variant>
#include <unordered_map>
#include <unordered_set>

#include "cad/dwg/DwgObjects.h"

namespace cad::dwg {

namespace {

// Gives the fallback both when the handle is not in the map and when it maps to an empty name, so
// an unset handle of 0 also yields the fallback.
std::string nameOr(const std::unordered_map<std::uint64_t, std::string>& m, std::uint64_t h,
                   const std::string& fallback) {
    const auto it = m.find(h);
    return it == m.end() || it->second.empty() ? fallback : it->second;
}

// Orders the members of one container: first along the stored order (owned
// list or first/next chain), then whatever the order missed, by handle.
std::vector<std::size_t> orderMembers(const std::vector<std::size_t>& members,
                                      const std::vector<std::uint64_t>& ownedList, std::uint64_t first,
                                      std::uint64_t last, const std::vector<RawEntity>& ents,
                                      const std::unordered_map<std::uint64_t, std::size_t>& byHandle) {
    // Each index of `members` lands in the result once: `take` refuses handles that are not
    // members or are already taken, and the leftover pass adds only untaken ones.
    std::vector<std::size_t> out;
    out.reserve(members.size());
    std::unordered_set<std::size_t> memberSet(members.begin(), members.end());
    std::unordered_set<std::size_t> taken;
    // Returns the entity so the chain walk can read its next handle; a null result means the
    // handle is unknown, not a member, or a repeat, and ends the walk.
    auto take = [&](std::uint64_t h) -> const RawEntity* {
        const auto it = byHandle.find(h);
        if (it == byHandle.end() || !memberSet.count(it->second) || taken.count(it->second)) return nullptr;
        taken.insert(it->second);
        out.push_back(it->second);
        return &ents[it->second];
    };
    // An owned list, when present, wins over the first/next chain and the chain is not walked at
    // all.
    if (!ownedList.empty()) {
        for (std::uint64_t h : ownedList) take(h);
    } else if (first != 0) {
        std::uint64_t h = first;
        // At most members.size()+1 steps, so a loop in the next handles ends. The walk also stops
        // at `last`, at an entity without a next handle, or at a handle that is not a member.
        for (std::size_t guard = 0; guard <= members.size(); ++guard) {
            const RawEntity* e = take(h);
            if (!e || h == last || !e->hasNext) break;
            h = e->next;
        }
    }
    // Example: members with handles 5, 7, 9 and an owned list [9, 5] give 9, 5 from the list and
    // then 7 from this pass.
    if (out.size() < members.size()) {
        std::vector<std::size_t> rest;
        for (std::size_t i : members)
            if (!taken.count(i)) rest.push_back(i);
        std::sort(rest.begin(), rest.end(),
                  [&](std::size_t a, std::size_t b) { return ents[a].handle < ents[b].handle; });
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

// Block records store anonymous names without their number: every
// dimension's block is "*D", every layout's "*Paper_Space". Blocks are found
// by name, so each gets a number of its own, as DXF files spell them (*D1,
// *Paper_Space0...); the active layout's block keeps the bare name.
void uniqueAnonymousNames(std::vector<RawBlockHeader>& blocks, const HeaderVars& hv) {
    // Only names shared by two or more blocks are renamed, so a lone "*D" keeps its bare name.
    std::unordered_map<std::string, int> uses;
    for (const auto& b : blocks) ++uses[upperAscii(b.name)];
    // Every existing name is reserved first, so a generated "*D2" cannot clash with a block
    // already called that.
    std::unordered_set<std::string> taken;
    for (const auto& b : blocks) taken.insert(upperAscii(b.name));
    std::unordered_map<std::string, int> next;
    bool firstPaperSeen = false;
    for (auto& b : blocks) {
        const std::string up = upperAscii(b.name);
        // Skips names that are not anonymous ("*" plus at least one character) and names used
        // once.
        if (b.name.size() < 2 || b.name[0] != '*' || uses[up] < 2) continue;
        if (up == "*MODEL_SPACE") continue;
        if (up == "*PAPER_SPACE") {
            // The active layout's block, or without header variables the first one.
            if (hv.complete ? b.handle == hv.paperSpace : !firstPaperSeen) {
                firstPaperSeen = true;
                continue;
            }
        }
        // One counter per upper-case base name. Paper space counts from 0 and the rest from 1,
        // skipping taken names: three "*D" blocks with "*D2" already present become *D1, *D3 and
        // *D4. The original case of the name is kept.
        int& n = next[up];
        std::string name;
        do name = b.name + std::to_string(up == "*PAPER_SPACE" ? n++ : ++n);
        while (taken.count(upperAscii(name)));
        taken.insert(upperAscii(name));
        b.name = std::move(name);
    }
}

// Handles of the tables that annotation refers to, turned into names.
struct Names {
    // Handle-to-name maps, filled by assembleDrawing before any entity is resolved.
    std::unordered_map<std::uint64_t, std::string> layers, linetypes, styles, dimstyles, blocks;
    // Unknown handles give an empty name rather than a default.
    std::string linetype(std::uint64_t h) const { return nameOr(linetypes, h, ""); }
    std::string style(std::uint64_t h) const { return nameOr(styles, h, ""); }
    std::string block(std::uint64_t h) const { return nameOr(blocks, h, ""); }
};

// The dimension variables an entity overrides: extended data of "ACAD"
// holding "DSTYLE" { code value code value ... }. Handles name a text
// style (340), an arrow block (341-344) or a linetype (345-347).
std::vector<DimVar> styleOverrides(const std::vector<RawEed>& eed,
                                   const std::unordered_map<std::uint64_t, std::string>& apps,
                                   const Names& names) {
    // Only the first "DSTYLE" string of each ACAD group is read. An optional "{" (1002 with value
    // 0) is skipped, then 1070 code/value pairs are read until a non-1070 item such as "}" or
    // fewer than two items remain. Example: DSTYLE { 1070 41, 1040 2.5, 1070 340, 1005 h } gives
    // code 41 = 2.5 and code 340 with the text style name of h.
    std::vector<DimVar> out;
    for (const RawEed& x : eed) {
        const auto app = apps.find(x.app);
        // The application name is matched without regard to case; groups of any other application
        // are ignored.
        if (app == apps.end() || upperAscii(app->second) != "ACAD") continue;
        const auto& items = x.items;
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].code != 1000 || upperAscii(items[i].text) != "DSTYLE") continue;
            std::size_t k = i + 1;
            if (items[k].code == 1002 && items[k].number == 0) ++k;  // "{"
            for (; k + 1 < items.size(); k += 2) {
                if (items[k].code != 1070) break;
                DimVar v;
                v.code = static_cast<int>(items[k].number);
                const EedItem& val = items[k + 1];
                v.number = val.number;
                v.text = val.text;
                if (val.code == 1005) {
                    v.handle = val.handle;
                    // Any handle code outside 340-344 is looked up as a linetype; an unknown
                    // handle leaves the text empty.
                    v.text = v.code == 340                    ? names.style(val.handle)
                             : v.code >= 341 && v.code <= 344 ? names.block(val.handle)
                                                              : names.linetype(val.handle);
                }
                out.push_back(std::move(v));
            }
            break;
        }
    }
    return out;
}

// A DWG leader stops at its annotation; the hook line into it, which DXF
// lists as a vertex, is the program's to add: for text and tolerance
// annotations whose last segment is steeper than 15 degrees, one arrow size
// long (DIMASZ x DIMSCALE), along the leader's horizontal.
void addHookLine(Leader& l, const std::vector<DimStyle>& styles) {
    // Only annotation types 0 and 1 get a hook, and the leader needs at least one segment.
    if (l.annotationType > 1 || l.vertices.size() < 2) return;
    const Vec3& last = l.vertices.back();
    const Vec3& prev = l.vertices[l.vertices.size() - 2];
    const double hl = std::hypot(l.horizontalDir.x, l.horizontalDir.y);
    // Also rejects NaN, so a zero or undefined horizontal direction leaves the leader untouched.
    if (!(hl > 0)) return;
    const double hx = l.horizontalDir.x / hl, hy = l.horizontalDir.y / hl;
    const double dx = last.x - prev.x, dy = last.y - prev.y;
    // Components of the last segment along the unit horizontal and across it.
    const double along = dx * hx + dy * hy, across = -dx * hy + dy * hx;
    constexpr double kFifteenDegrees = 0.2617993877991494;
    // The angle ignores which way along the horizontal the segment runs: segment (1, 1) with
    // horizontal (1, 0) is 45 degrees and gets a hook; (10, 1) is about 5.7 degrees and does not.
    if (std::fabs(std::atan2(across, std::fabs(along))) <= kFifteenDegrees) return;
    // Style found by case-insensitive name, the last match winning; with no match a
    // default-constructed style is used, then the leader's own overrides are applied on top.
    DimStyle s;
    for (const DimStyle& st : styles)
        if (upperAscii(st.name) == upperAscii(l.style)) s = st;
    for (const DimVar& v : l.overrides) s.set(v);
    // A scale of zero or below counts as 1; e.g. arrow size 0.18 at scale 10 gives 1.8.
    const double len = std::fabs(s.arrowSize) * (s.scale > 0 ? s.scale : 1);
    if (!(len > 0)) return;
    const double sign = along >= 0 ? 1 : -1;
    // Example: prev (8, 0), last (10, 5), horizontal (1, 0), length 1.8 inserts (8.2, 5) before
    // the last vertex, so the final segment lies along the horizontal. The new vertex keeps the
    // last vertex's z.
    l.vertices.insert(l.vertices.end() - 1, Vec3{last.x - hx * len * sign, last.y - hy * len * sign, last.z});
    l.hookline = true;
}

}  // namespace

// Moves entities out of `ents` and styles, linetypes, text styles and layouts out of `t`, and
// renames anonymous block headers in place, so neither should be read for these afterwards.
// Entities that end in no container are reported through `diag`.
void assembleDrawing(const HeaderVars& hv, std::vector<RawEntity>& ents, RawTables& t, Drawing& d,
                     Diagnostics& diag) {
    Names names;
    auto& layerNames = names.layers;
    auto& ltNames = names.linetypes;
    auto& styleNames = names.styles;
    auto& dimNames = names.dimstyles;
    auto& blockNames = names.blocks;
    // Block names are collected only after numbering, so inserts, dimensions and layouts resolve
    // to the numbered names.
    for (const auto& [h, l] : t.layers) layerNames[h] = l.name;
    for (const auto& [h, lt] : t.linetypes) ltNames[h] = lt.name;
    for (const auto& [h, s] : t.styles) styleNames[h] = s.name;
    for (const auto& s : t.dimstyles) dimNames[s.style.handle] = s.style.name;
    uniqueAnonymousNames(t.blockHeaders, hv);
    for (const auto& b : t.blockHeaders) blockNames[b.handle] = b.name;

    // Dimension styles go into the drawing before any entity is resolved, because leaders read
    // them in addHookLine. A text style handle with no match keeps the style's existing name, and
    // arrow handles of 0 keep names stored by older versions.
    for (RawDimStyle& raw : t.dimstyles) {
        DimStyle& s = raw.style;
        s.textStyle = nameOr(styleNames, raw.textStyle, s.textStyle);
        // R13/R14 name their arrow blocks; later versions point at them.
        if (raw.arrow) s.blk = names.block(raw.arrow);
        if (raw.arrow1) s.blk1 = names.block(raw.arrow1);
        if (raw.arrow2) s.blk2 = names.block(raw.arrow2);
        if (raw.leaderArrow) s.ldrBlk = names.block(raw.leaderArrow);
        s.linetype = names.linetype(raw.linetype);
        s.extLinetype1 = names.linetype(raw.extLinetype1);
        s.extLinetype2 = names.linetype(raw.extLinetype2);
        d.dimStyles.push_back(std::move(s));
    }
    for (RawMLineStyle& raw : t.mlineStyles) {
        // Element linetypes pair with elements by index; extra entries on either side are ignored,
        // and an unknown handle reads as BYLAYER.
        for (std::size_t i = 0; i < raw.elementLinetypes.size() && i < raw.style.elements.size(); ++i)
            raw.style.elements[i].linetype = nameOr(ltNames, raw.elementLinetypes[i], "BYLAYER");
        d.mlineStyles.push_back(std::move(raw.style));
    }
    for (RawMLeaderStyle& raw : t.mleaderStyles) {
        MLeaderStyle& s = raw.style;
        // Unmatched handles fall back to BYBLOCK and STANDARD; unmatched arrow and block handles
        // give empty names.
        s.lineLinetype = nameOr(ltNames, raw.linetype, "BYBLOCK");
        s.arrowBlock = names.block(raw.arrow);
        s.textStyle = nameOr(styleNames, raw.textStyle, "STANDARD");
        s.blockName = names.block(raw.block);
        d.mleaderStyles.push_back(std::move(s));
    }

    for (auto& [h, l] : t.layers) {
        const auto it = t.layerLinetype.find(h);
        // Layers without an entry in layerLinetype keep the linetype they were read with.
        if (it != t.layerLinetype.end()) l.linetype = nameOr(ltNames, it->second, "CONTINUOUS");
        d.layers.push_back(l);
    }
    for (auto& [h, lt] : t.linetypes) d.linetypes.push_back(std::move(lt));
    for (auto& [h, s] : t.styles) d.textStyles.push_back(std::move(s));

    std::unordered_map<std::uint64_t, std::size_t> byHandle;
    byHandle.reserve(ents.size());
    // On a repeated handle the first entity keeps the slot, as emplace leaves an existing key
    // unchanged.
    for (std::size_t i = 0; i < ents.size(); ++i) byHandle.emplace(ents[i].handle, i);

    // Common properties by name.
    for (RawEntity& e : ents) {
        // Raw entries without an entity object are left out of all name resolution.
        if (!e.ent) continue;
        Entity& x = *e.ent;
        x.handle = e.handle;
        x.layer = nameOr(layerNames, e.layer, "0");
        // Linetype flags: 1 BYBLOCK, 2 CONTINUOUS, 3 a linetype handle (BYLAYER if unknown), any
        // other value BYLAYER.
        switch (e.ltFlags) {
            case 1: x.linetype = "BYBLOCK"; break;
            case 2: x.linetype = "CONTINUOUS"; break;
            case 3: x.linetype = nameOr(ltNames, e.ltype, "BYLAYER"); break;
            default: x.linetype = "BYLAYER"; break;
        }
        // Each branch also checks the entity's own type, so links of a kind that does not fit the
        // entity are ignored.
        if (const auto* l = std::get_if<TextLinks>(&e.links)) {
            if (auto* tx = x.as<Text>())
                tx->style = nameOr(styleNames, l->style, "STANDARD");
            else if (auto* mt = x.as<MText>())
                mt->style = nameOr(styleNames, l->style, "STANDARD");
            else if (auto* sh = x.as<Shape>())
                sh->style = nameOr(styleNames, l->style, "");
        } else if (const auto* l = std::get_if<InsertLinks>(&e.links)) {
            if (auto* ins = x.as<Insert>()) ins->blockName = nameOr(blockNames, l->blockHeader, "");
        } else if (const auto* l = std::get_if<DimensionLinks>(&e.links)) {
            if (auto* dim = x.as<Dimension>()) {
                dim->style = nameOr(dimNames, l->dimstyle, "STANDARD");
                dim->blockName = nameOr(blockNames, l->block, "");
                dim->overrides = styleOverrides(e.eed, t.appIds, names);
            }
        } else if (const auto* l = std::get_if<LeaderLinks>(&e.links)) {
            if (auto* ld = x.as<Leader>()) {
                ld->style = nameOr(dimNames, l->dimstyle, "STANDARD");
                ld->annotation = l->annotation;
                ld->overrides = styleOverrides(e.eed, t.appIds, names);
                addHookLine(*ld, d.dimStyles);
            } else if (auto* tol = x.as<Tolerance>()) {
                tol->style = nameOr(dimNames, l->dimstyle, "STANDARD");
                tol->overrides = styleOverrides(e.eed, t.appIds, names);
            }
        } else if (const auto* l = std::get_if<MLineLinks>(&e.links)) {
            if (auto* ml = x.as<MLine>()) {
                ml->styleHandle = l->style;
                for (const auto& s : d.mlineStyles)
                    if (s.handle == l->style) ml->styleName = s.name;
            }
        } else if (const auto* l = std::get_if<MultiLeaderLinks>(&e.links)) {
            if (auto* ml = x.as<MultiLeader>()) {
                ml->styleHandle = l->style;
                ml->lineLinetype = names.linetype(l->lineLinetype);
                ml->arrowBlock = names.block(l->arrow);
                // Entities with text or a block take the style from their context data instead of
                // the top-level handle.
                ml->textStyle = nameOr(styleNames, ml->hasText ? l->contextTextStyle : l->textStyle, "");
                ml->blockName = names.block(ml->hasBlock ? l->contextBlock : l->block);
                // Per-line linetypes and arrows form one flat list over the lines of all roots in
                // order; roots of 2 and 1 lines take entries 0, 1 and then 2. Lines past the
                // list's end keep their values.
                std::size_t k = 0;
                for (auto& root : ml->roots)
                    for (auto& line : root.lines) {
                        if (k < l->lineLinetypes.size()) line.linetype = names.linetype(l->lineLinetypes[k]);
                        if (k < l->lineArrows.size()) line.arrowBlock = names.block(l->lineArrows[k]);
                        ++k;
                    }
            }
        } else if (const auto* l = std::get_if<ImageLinks>(&e.links)) {
            const auto it = t.imageDefs.find(l->imageDef);
            // The underlay takes the definition handle even when no definition is found; paths are
            // set only on a match.
            if (auto* im = x.as<RasterImage>(); im && it != t.imageDefs.end()) im->filePath = it->second;
            if (auto* u = x.as<Underlay>()) {
                u->definitionHandle = l->imageDef;
                if (auto d = t.underlayDefs.find(l->imageDef); d != t.underlayDefs.end())
                    std::tie(u->filePath, u->pageName) = d->second;
            }
        } else if (const auto* l = std::get_if<ViewportLinks>(&e.links)) {
            if (auto* vp = x.as<Viewport>()) {
                // Frozen layers whose handle names no layer are dropped.
                for (std::uint64_t lh : l->frozenLayers)
                    if (auto it = layerNames.find(lh); it != layerNames.end())
                        vp->frozenLayers.push_back(it->second);
                vp->clipBoundary = l->clipBoundary;
            }
        }
    }

    // Children of polylines and inserts: vertices and attributes, found by
    // their owner and put in the order the container gives.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> children;
    // Only entities owned by a record (mode 0) that are vertices or attributes count as children,
    // grouped by owner handle.
    for (std::size_t i = 0; i < ents.size(); ++i) {
        const RawEntity& e = ents[i];
        if (e.entMode == 0 && (e.vertex || (e.ent && e.ent->type == EntityType::Attrib)))
            children[e.owner].push_back(i);
    }
    // An insert without attributes gets an empty chain, so any attributes owned by it are still
    // taken, in handle order.
    static const OwnedChain kNoChain;
    std::vector<bool> consumed(ents.size(), false);
    for (std::size_t i = 0; i < ents.size(); ++i) {
        RawEntity& e = ents[i];
        if (!e.ent) continue;
        auto* pl = e.ent->as<Polyline>();
        auto* ins = e.ent->as<Insert>();
        const OwnedChain* chain = nullptr;
        if (const auto* l = std::get_if<PolylineLinks>(&e.links); l && pl)
            chain = &l->vertices;
        else if (const auto* l = std::get_if<InsertLinks>(&e.links); l && ins)
            chain = l->hasAttribs ? &l->attribs : &kNoChain;
        if (!chain) continue;
        const auto it = children.find(e.handle);
        if (it == children.end()) continue;
        const auto order = orderMembers(it->second, chain->owned, chain->first, chain->last, ents, byHandle);
        for (std::size_t k : order) {
            RawEntity& c = ents[k];
            // Consumed children are kept out of every container. Attributes are moved into the
            // insert and their entity reset, so the closing owner check does not report them.
            consumed[k] = true;
            if (pl && c.vertex) {
                pl->vertices.push_back(*c.vertex);
            } else if (ins && c.ent) {
                if (auto* a = c.ent->as<Attrib>()) ins->attributes.push_back(std::move(*a));
                c.ent.reset();
            }
        }
        if (pl) {
            // Flag bits: 1 closed, 32 closed in the N direction, 128 continuous linetype
            // generation. A 2D polyline's vertices all take its elevation as z.
            pl->closed = pl->flags & 1;
            pl->nClosed = pl->flags & 32;
            pl->plinegen = pl->flags & 128;
            if (pl->kind == Polyline::Kind::Polyline2D)
                for (auto& v : pl->vertices) v.pt.z = pl->elevation;
        }
    }

    // Containers: model space, paper space, and every block.
    const RawBlockHeader* model = nullptr;
    const RawBlockHeader* paper = nullptr;
    for (const auto& b : t.blockHeaders) {
        const std::string up = upperAscii(b.name);
        // A handle match with complete header variables wins; otherwise the first block with the
        // standard name is used. A block chosen as model is never also taken as paper.
        if ((hv.complete && b.handle == hv.modelSpace) || (!model && up == "*MODEL_SPACE"))
            model = &b;
        else if ((hv.complete && b.handle == hv.paperSpace) || (!paper && up == "*PAPER_SPACE"))
            paper = &b;
    }
    std::vector<std::size_t> modelMembers, paperMembers;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> blockMembers;
    for (std::size_t i = 0; i < ents.size(); ++i) {
        const RawEntity& e = ents[i];
        if (!e.ent || consumed[i]) continue;
        // Mode 2 means model space and mode 1 paper space; mode 0 goes by owner handle. Entities
        // with any other mode stay in `ents` and are reported below.
        if (e.entMode == 2 || (model && e.entMode == 0 && e.owner == model->handle))
            modelMembers.push_back(i);
        else if (e.entMode == 1 || (paper && e.entMode == 0 && e.owner == paper->handle))
            paperMembers.push_back(i);
        else if (e.entMode == 0)
            blockMembers[e.owner].push_back(i);
    }
    // Empty owned list for a missing model or paper block; orderMembers then falls back to handle
    // order.
    static const std::vector<std::uint64_t> kNone;
    auto moveInto = [&](const std::vector<std::size_t>& order, EntityList& out) {
        out.reserve(out.size() + order.size());
        // Moving leaves ents[k].ent empty, which the closing owner check relies on to tell placed
        // entities from lost ones.
        for (std::size_t k : order) out.push_back(std::move(ents[k].ent));
    };
    moveInto(orderMembers(modelMembers, model ? model->owned : kNone, model ? model->firstEntity : 0,
                          model ? model->lastEntity : 0, ents, byHandle),
             d.entities);
    moveInto(orderMembers(paperMembers, paper ? paper->owned : kNone, paper ? paper->firstEntity : 0,
                          paper ? paper->lastEntity : 0, ents, byHandle),
             d.paperSpaceEntities);
    // Paper space still becomes a Block, but without entities, since those already went to
    // paperSpaceEntities.
    for (const auto& b : t.blockHeaders) {
        if (&b == model) continue;
        Block blk;
        blk.name = b.name;
        blk.basePoint = b.base;
        blk.flags = b.flags;
        blk.xrefPath = b.xrefPath;
        blk.description = b.description;
        if (&b != paper) {
            const auto it = blockMembers.find(b.handle);
            if (it != blockMembers.end())
                moveInto(orderMembers(it->second, b.owned, b.firstEntity, b.lastEntity, ents, byHandle),
                         blk.entities);
        }
        d.blocks.push_back(std::move(blk));
    }
    // Entities whose owner is missing are lost with it; say so.
    for (const auto& e : ents)
        if (e.ent) diag.skippedObject(e.ent->typeName(), e.handle, "owner not found");

    Header& h = d.header;
    h.insUnits = hv.insUnits;
    h.ltScale = hv.ltScale;
    h.celtScale = hv.celtScale;
    h.psLtScale = hv.psLtScale;
    h.extMin = Vec3{hv.extMin.x, hv.extMin.y, hv.extMin.z};
    h.extMax = Vec3{hv.extMax.x, hv.extMax.y, hv.extMax.z};
    // Extents count only with complete header variables and min not above max in x and y, so
    // inverted extents give false.
    h.hasExtents = hv.complete && hv.extMin.x <= hv.extMax.x && hv.extMin.y <= hv.extMax.y;
    h.limMin = Vec2{hv.limMin.x, hv.limMin.y};
    h.limMax = Vec2{hv.limMax.x, hv.limMax.y};
    h.pdMode = hv.pdMode;
    h.pdSize = hv.pdSize;
    h.textSize = hv.textSize;
    h.textStyle = nameOr(styleNames, hv.textStyle, "STANDARD");
    h.dimStyle = nameOr(dimNames, hv.dimStyle, "STANDARD");
    h.fillMode = hv.fillMode;
    h.lwDisplay = hv.lwDisplay;
    h.tileMode = hv.tileMode;
    h.pLimMin = Vec2{hv.pLimMin.x, hv.pLimMin.y};
    h.pLimMax = Vec2{hv.pLimMax.x, hv.pLimMax.y};
    d.modelView = t.activeView;
    for (RawLayout& rl : t.layouts) {
        rl.layout.blockName = nameOr(blockNames, rl.blockHeader, "");
        // The model layout is recognised only by its block handle when header variables are
        // complete.
        rl.layout.model = hv.complete && rl.blockHeader == hv.modelSpace;
        // A layout whose block handle resolves to no name is reported and dropped unless it is the
        // model layout.
        if (rl.layout.blockName.empty() && !rl.layout.model) {
            diag.skippedObject("LAYOUT", rl.handle, "its block record is missing");
            continue;
        }
        d.layouts.push_back(std::move(rl.layout));
    }
    // Called only after every entity, block and layout list of the drawing is filled.
    d.buildIndex();
    d.finishLayouts();
}

}  // namespace cad::dwg
