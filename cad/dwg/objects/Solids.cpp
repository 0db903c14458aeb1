// MESH and the modeller-geometry entities (REGION, 3DSOLID, BODY), drawn as
// their edges.
#include <string>

#include "cad/Limits.h"
#include "cad/dwg/objects/Decoders.h"
#include "cad/solids/AcisText.h"
#include "cad/solids/SubDMesh.h"

namespace cad::dwg {

namespace {

std::int32_t count(BitReader& r, std::uint64_t minBitsEach, const char* what) {
    const std::int32_t n = r.BL();
    if (n < 0) throw DwgError(std::string("negative ") + what + " count");
    requireCount(std::uint64_t(n), minBitsEach, r.bitsLeft(), what);
    return n;
}

// Empty flag; then a flag, the format (1 enciphered text in blocks, each
// after its size, up to a size of 0; 2 binary), then wireframe data this
// reader does not need.
void decodeModelerGeometry(ObjectRecord& o, RawEntity& e, const char* name) {
    auto p = std::make_unique<ProxyEntity>();
    p->className = name;
    BitReader& r = o.dat;
    solids::AcisProblems problems;
    // 2013 and later files keep the data in their ACDSDATA section, in
    // binary form, and mark the entity's own as empty.
    if (r.B()) {
        problems.binary = true;
    } else {
        (void)r.B();
        const int format = r.BS();
        if (format == 1) {
            std::string stored;
            for (;;) {
                const std::int32_t size = count(r, 8, "modeller data");
                if (size == 0) break;
                if (stored.size() + std::size_t(size) > limits::kMaxAcisBytes) {
                    problems.cut = true;
                    break;
                }
                const std::size_t at = stored.size();
                stored.resize(at + std::size_t(size));
                for (std::int32_t i = 0; i < size; ++i)
                    stored[at + std::size_t(i)] = static_cast<char>(r.RC());
            }
            p->graphics = solids::acisEdges(solids::decipherAcis(stored), problems);
        } else {
            problems.binary = true;
        }
    }
    if (o.diag) solids::reportAcisProblems(name, problems, *o.diag);
    e.ent = std::move(p);
}

}  // namespace

void decodeRegion(ObjectRecord& o, RawEntity& e) {
    decodeModelerGeometry(o, e, "REGION");
}
void decode3dSolid(ObjectRecord& o, RawEntity& e) {
    decodeModelerGeometry(o, e, "3DSOLID");
}
void decodeBody(ObjectRecord& o, RawEntity& e) {
    decodeModelerGeometry(o, e, "BODY");
}

// Version, blend crease, subdivision level (and as many points, which
// writers leave out with a level of 0), vertices, face list, edge pairs,
// creases.
void decodeMesh(ObjectRecord& o, RawEntity& e) {
    BitReader& r = o.dat;
    solids::SubDMesh mesh;
    mesh.version = r.BS();
    mesh.blendCrease = r.B();
    const std::int32_t levelPoints = count(r, 6, "mesh point");
    for (std::int32_t i = 0; i < levelPoints; ++i) (void)r.BD3();
    mesh.subdivision = levelPoints;
    const std::int32_t vertices = count(r, 6, "mesh vertex");
    if (std::size_t(vertices) > limits::kMaxVertices) throw DwgError("mesh vertex count");
    mesh.vertices.reserve(std::size_t(vertices));
    for (std::int32_t i = 0; i < vertices; ++i) mesh.vertices.push_back(v3(r.BD3()));
    const std::int32_t faces = count(r, 2, "mesh face");
    mesh.faceList.reserve(std::size_t(faces));
    for (std::int32_t i = 0; i < faces; ++i) mesh.faceList.push_back(r.BL());
    const std::int32_t edges = count(r, 4, "mesh edge");
    mesh.edges.reserve(2 * std::size_t(edges));
    for (std::int32_t i = 0; i < 2 * edges; ++i) mesh.edges.push_back(r.BL());
    solids::MeshProblems problems;
    auto p = std::make_unique<ProxyEntity>();
    p->className = "MESH";
    p->graphics = solids::meshWireframe(mesh, problems);
    if (o.diag) solids::reportMeshProblems(problems, *o.diag);
    e.ent = std::move(p);
}

}  // namespace cad::dwg
