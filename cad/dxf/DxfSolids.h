// Parsers of the DXF entities drawn as edges: MESH from its own vertices and
// edges, and REGION, 3DSOLID, BODY and the surfaces from their modeller
// text. Both give a ProxyEntity holding the edges, counted under the
// entity's name.
#pragma once

#include "cad/dxf/DxfEntityParser.h"

namespace cad::dxf {

EntityPtr parseMesh(EntityParser& p, EntityType type);
EntityPtr parseModelerGeometry(EntityParser& p, EntityType type);

}  // namespace cad::dxf
