// Parsers of the DXF annotation entities (dimensions of every kind,
// leaders, multileaders, multilines, tolerance frames, tables, shapes) and
// of the annotation styles (DIMSTYLE records, MLINESTYLE and MLEADERSTYLE
// objects).
#pragma once

#include <vector>

#include "cad/annotation/AnnotationScale.h"
#include "cad/dxf/DxfEntityParser.h"

namespace cad::dxf {

EntityPtr parseDimension(EntityParser& p, EntityType type);  // also ARC_ and LARGE_RADIAL_DIMENSION
EntityPtr parseLeader(EntityParser& p, EntityType type);
EntityPtr parseTolerance(EntityParser& p, EntityType type);
EntityPtr parseMLine(EntityParser& p, EntityType type);
EntityPtr parseMultiLeader(EntityParser& p, EntityType type);
EntityPtr parseTable(EntityParser& p, EntityType type);
EntityPtr parseShape(EntityParser& p, EntityType type);

// The dimension variables an entity overrides, from its extended data
// ("ACAD", "DSTYLE", { code value ... }).
std::vector<DimVar> readStyleOverrides(EntityParser& p, const std::vector<Tag>& tags);

// A DIMSTYLE table record. Variables given by handle (text style, arrow
// blocks, linetypes) are returned in `byHandle` for the reader to name once
// every table is read.
DimStyle readDimStyle(EntityParser& p, const std::vector<Tag>& tags, std::vector<DimVar>& byHandle);

MLineStyle readMLineStyle(EntityParser& p, const std::vector<Tag>& tags);
MLeaderStyle readMLeaderStyle(EntityParser& p, const std::vector<Tag>& tags);

// The objects that say which scale an annotative entity is drawn at:
// DICTIONARY, DICTIONARYVAR, SCALE and ACDB_*OBJECTCONTEXTDATA_CLASS. False
// for any other object type.
bool readAnnotationObject(EntityParser& p, std::string_view type, const std::vector<Tag>& tags,
                          annotation::AnnotationObjects& out);

}  // namespace cad::dxf
