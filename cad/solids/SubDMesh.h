// Subdivision meshes (MESH): the control cage the file stores, turned into
// the lines a plan view shows of it. Smoothing levels are not applied: the
// cage is what the mesh's own edges are.
#pragma once

#include <cstdint>
#include <vector>

#include "cad/model/Diagnostics.h"
#include "cad/model/Drawing.h"

namespace cad::solids {

struct SubDMesh {
    int version = 2;           // 71
    bool blendCrease = false;  // 72
    int subdivision = 0;       // 91
    std::vector<Vec3> vertices;
    // Faces as stored: a vertex count, then that many vertex indices, again.
    std::vector<std::int32_t> faceList;
    std::vector<std::int32_t> edges;  // vertex index pairs, flat
};

struct MeshProblems {
    int badIndices = 0;  // edges or face corners naming no vertex: skipped
    bool faceListCut = false;
};

// One line per edge of the edge list; without one, each face boundary once
// (shared sides drawn once). Lines start as BYBLOCK on layer "0".
EntityList meshWireframe(const SubDMesh& mesh, MeshProblems& problems);

void reportMeshProblems(const MeshProblems& problems, Diagnostics& diag);

}  // namespace cad::solids
