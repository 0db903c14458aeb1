#pragma once
// Annotative objects keep one representation per annotation scale: the
// entity holds one, and each scale has a context object (in DXF
// ACDB_*OBJECTCONTEXTDATA_CLASS) under the entity's extension dictionary
// (AcDbContextDataManager, ACDB_ANNOTATIONSCALES). Only the representation
// of the drawing's current scale (CANNOSCALE) is drawn.
// The readers collect the objects below; applyAnnotationScale() puts the
// current scale's representation into each entity.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::annotation {

struct AnnotationScale {
    std::string name;  // "1:50"
    double paperUnits = 1, drawingUnits = 1;
};

// What one scale's representation says, for the entity kinds that differ
// between scales by more than their size.
struct AnnotationContext {
    enum class Kind { Text, MText, BlockReference, Dimension, Leader, Other };
    Kind kind = Kind::Other;
    std::uint64_t owner = 0;  // the ACDB_ANNOTATIONSCALES dictionary
    std::uint64_t scale = 0;  // the SCALE object
    bool isDefault = false;
    Vec3 insertion;   // TEXT, MTEXT, INSERT; DIMENSION: its text position
    Vec3 alignPoint;  // TEXT
    Vec3 direction;   // MTEXT x axis
    double rotation = 0;
    int alignment = 0;              // TEXT horizontal mode, MTEXT attachment
    double width = 0;               // MTEXT wrap width
    Vec3 scaleFactors{1, 1, 1};     // INSERT
    std::string blockName;          // DIMENSION: its block at this scale
    std::uint64_t blockHandle = 0;  // DWG names it by handle
    std::vector<Vec3> points;       // LEADER vertices
};

struct AnnotationObjects {
    struct Dictionary {
        std::uint64_t owner = 0;
        std::vector<std::pair<std::string, std::uint64_t>> entries;
    };
    std::unordered_map<std::uint64_t, Dictionary> dictionaries;
    std::unordered_map<std::uint64_t, std::string> variables;  // DICTIONARYVAR values
    std::unordered_map<std::uint64_t, AnnotationScale> scales;
    std::vector<AnnotationContext> contexts;
    // Names of blocks by their record handle (DWG).
    std::unordered_map<std::uint64_t, std::string> blockNames;
};

// The name of the current annotation scale (the CANNOSCALE variable of the
// variable dictionary), or "".
std::string currentScaleName(const AnnotationObjects& objects);

// Gives every annotative entity of `d` its representation at the current
// scale. Contexts whose entity or scale is not found are counted in `diag`.
void applyAnnotationScale(Drawing& d, const AnnotationObjects& objects, Diagnostics& diag);

}  // namespace cad::annotation
