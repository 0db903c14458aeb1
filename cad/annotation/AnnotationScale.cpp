/*
 * Replaces each annotative entity's stored representation with the one recorded for the drawing's
 * current annotation scale. applyAnnotationScale resolves the CANNOSCALE name to a scale handle
 * and indexes the model, paper and block entities by handle. It then climbs each context's owner
 * dictionaries to its entity and works out which context that entity already holds. From the two
 * scales it derives a size ratio, and applyContext overwrites placement and sizes. Contexts
 * without an entity, and entities that refuse the wanted context, are counted into one warning
 * each.
 */
#include "cad/annotation/AnnotationScale.h"

#include <cmath>

namespace cad::annotation {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return upperAscii(a) == upperAscii(b);
}

// Model units per paper unit; 1 when the scale is unusable.
double unitsPerPaper(const AnnotationScale& s) {
    // A zero paperUnits gives infinity and 0/0 gives NaN; both, like a zero or negative ratio,
    // fall back to 1. For 1:50 (paper 1, drawing 50) this is 50.
    const double f = s.drawingUnits / s.paperUnits;
    return std::isfinite(f) && f > 0 ? f : 1.0;
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The context hangs three dictionaries below its entity: the extension
// dictionary, AcDbContextDataManager and ACDB_ANNOTATIONSCALES.
std::uint64_t entityOf(const AnnotationObjects& objects, std::uint64_t owner) {
    // Each hop moves from a dictionary to its owner, and the first handle that is not a dictionary
    // is the entity. Three dictionaries take three hops, and the fourth returns the entity. A
    // chain of four or more dictionaries yields 0, which collect never indexes.
    for (int hop = 0; hop < 4; ++hop) {
        const auto it = objects.dictionaries.find(owner);
        if (it == objects.dictionaries.end()) return owner;
        owner = it->second.owner;
    }
    return 0;
}

bool near(const Vec3& a, const Vec3& b) {
    // The tolerance grows with the x and y magnitudes: at (1000, 1000) it is about 4e-6. z is
    // never compared.
    const double tol = 1e-9 * (1 + std::abs(a.x) + std::abs(a.y) + std::abs(b.x) + std::abs(b.y));
    return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol;
}

// Whether the entity holds the representation of `c` now.
bool holds(const Entity& e, const AnnotationContext& c) {
    // Dimensions match by block name ignoring case, and leaders by their first vertex only. An
    // empty context name or an empty vertex list never matches.
    if (auto* t = e.as<Text>()) return near(t->insertion, c.insertion);
    if (auto* m = e.as<MText>()) return near(m->insertion, c.insertion);
    if (auto* i = e.as<Insert>()) return near(i->insertion, c.insertion) && near(i->scale, c.scaleFactors);
    if (auto* d = e.as<Dimension>())
        return !c.blockName.empty() && upperAscii(d->blockName) == upperAscii(c.blockName);
    if (auto* l = e.as<Leader>())
        return !l->vertices.empty() && !c.points.empty() && near(l->vertices.front(), c.points.front());
    return false;
}

void collect(EntityList& list, std::unordered_map<std::uint64_t, Entity*>& byHandle) {
    // emplace keeps the first entity seen for a handle, so a later duplicate is not indexed;
    // handle 0 is skipped.
    for (auto& e : list)
        if (e->handle) byHandle.emplace(e->handle, e.get());
}

// Puts `c` into `e`; `ratio` turns the sizes of the entity's own
// representation into those of `c`. False when the kinds do not match.
bool applyContext(Entity& e, const AnnotationContext& c, double ratio, const AnnotationObjects& objects) {
    using Kind = AnnotationContext::Kind;
    if (auto* t = e.as<Text>(); t && c.kind == Kind::Text) {
        if (!finite(c.insertion)) return false;
        t->insertion.x = c.insertion.x;
        t->insertion.y = c.insertion.y;
        t->alignPoint.x = c.alignPoint.x;
        t->alignPoint.y = c.alignPoint.y;
        if (std::isfinite(c.rotation)) t->rotation = c.rotation;
        if (c.alignment >= 0 && c.alignment <= 5) t->hAlign = c.alignment;
        // ratio is wanted over own units per paper: going from 1:50 to 1:100 gives 2, so a text
        // 2.5 high becomes 5.
        t->height *= ratio;
        return true;
    }
    if (auto* m = e.as<MText>(); m && c.kind == Kind::MText) {
        if (!finite(c.insertion)) return false;
        m->insertion = c.insertion;
        if (finite(c.direction) && std::hypot(c.direction.x, c.direction.y, c.direction.z) > 1e-12)
            m->xAxis = c.direction;
        if (c.alignment >= 1 && c.alignment <= 9) m->attachment = c.alignment;
        if (std::isfinite(c.width) && c.width >= 0) m->refWidth = c.width;
        m->height *= ratio;
        m->definedHeight *= ratio;
        m->columnWidth *= ratio;
        m->columnGutter *= ratio;
        // The paragraphs are reparsed because they were laid out for the old height.
        m->paragraphs = parseMText(m->rawText, m->height);
        return true;
    }
    if (auto* ins = e.as<Insert>(); ins && c.kind == Kind::BlockReference) {
        if (!finite(c.insertion) || !finite(c.scaleFactors)) return false;
        ins->insertion = c.insertion;
        if (std::isfinite(c.rotation)) ins->rotation = c.rotation;
        ins->scale = c.scaleFactors;
        return true;
    }
    if (auto* dim = e.as<Dimension>(); dim && c.kind == Kind::Dimension) {
        std::string block = c.blockName;
        // DXF contexts name the block, while DWG ones give its record handle, looked up in
        // blockNames. With neither, the dimension keeps its block but still counts as applied.
        if (block.empty())
            if (auto it = objects.blockNames.find(c.blockHandle); it != objects.blockNames.end())
                block = it->second;
        if (!block.empty()) dim->blockName = block;
        if (finite(c.insertion)) {
            dim->textMid.x = c.insertion.x;
            dim->textMid.y = c.insertion.y;
        }
        return true;
    }
    if (auto* l = e.as<Leader>(); l && c.kind == Kind::Leader) {
        // One non-finite point rejects the whole list, so a partial vertex list is never stored.
        if (c.points.size() < 2) return false;
        for (const Vec3& p : c.points)
            if (!finite(p)) return false;
        l->vertices = c.points;
        return true;
    }
    return false;
}

}  // namespace

std::string currentScaleName(const AnnotationObjects& objects) {
    // Takes the first entry named exactly CANNOSCALE met in map order that has a DICTIONARYVAR
    // value; "" when none has.
    for (const auto& [handle, dict] : objects.dictionaries)
        for (const auto& [name, item] : dict.entries)
            if (name == "CANNOSCALE")
                if (auto it = objects.variables.find(item); it != objects.variables.end()) return it->second;
    return {};
}

void applyAnnotationScale(Drawing& d, const AnnotationObjects& objects, Diagnostics& diag) {
    if (objects.contexts.empty()) return;
    const std::string current = currentScaleName(objects);
    std::uint64_t currentScale = 0;
    // When several scales share the name, the last one iterated wins. Without a match currentScale
    // stays 0, so no entity changes, though orphans are still reported.
    for (const auto& [handle, s] : objects.scales)
        if (!current.empty() && sameName(s.name, current)) currentScale = handle;

    std::unordered_map<std::uint64_t, Entity*> byHandle;
    collect(d.entities, byHandle);
    collect(d.paperSpaceEntities, byHandle);
    for (Block& b : d.blocks) collect(b.entities, byHandle);

    std::unordered_map<Entity*, std::vector<const AnnotationContext*>> byEntity;
    int orphans = 0;
    for (const AnnotationContext& c : objects.contexts) {
        const auto it = byHandle.find(entityOf(objects, c.owner));
        if (it == byHandle.end())
            ++orphans;
        else
            byEntity[it->second].push_back(&c);
    }
    if (orphans) diag.warn(WarningCode::SkippedObject, "注释比例的表示找不到所属的对象，已忽略", orphans);

    int kept = 0;
    for (auto& [e, list] : byEntity) {
        const AnnotationContext* wanted = nullptr;
        for (const AnnotationContext* c : list)
            if (currentScale && c->scale == currentScale) wanted = c;
        if (!wanted) continue;
        // The entity's own representation: the one context it matches; when
        // several match (the same place at every scale), the default one,
        // which is what files store in the entity.
        const AnnotationContext* own = nullptr;
        const AnnotationContext* byDefault = nullptr;
        int matches = 0;
        for (const AnnotationContext* c : list) {
            if (c->isDefault && !byDefault) byDefault = c;
            if (holds(*e, *c)) {
                ++matches;
                if (!own) own = c;
            }
        }
        // Zero or several matches fall back to the first default context, which may be null.
        if (matches != 1) own = byDefault;
        if (own == wanted) continue;
        double ratio = 1;
        // With no known own representation, or either scale missing, sizes stay unscaled.
        if (own) {
            const auto a = objects.scales.find(wanted->scale);
            const auto b = objects.scales.find(own->scale);
            if (a != objects.scales.end() && b != objects.scales.end())
                ratio = unitsPerPaper(a->second) / unitsPerPaper(b->second);
        }
        // Kind mismatches and non-finite or too short data leave the entity as stored.
        if (!applyContext(*e, *wanted, ratio, objects)) ++kept;
    }
    if (kept) diag.warn(WarningCode::Other, "部分注释性对象按保存时的注释比例绘制，而非当前注释比例", kept);
}

}  // namespace cad::annotation
