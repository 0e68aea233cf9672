/*
 * Filters out triangles whose indices point past the lists they refer to, so that packing code can
 * index those lists directly, and reports the number dropped in a single log line instead of one
 * per triangle.
 */
#include "packedmeshinput.h"

#include <Vantor/utility/log.h>

namespace PackedMeshInput {

std::vector<std::uint32_t> validTriangles(const skarda::Mesh& mesh) {
  const auto& poly          = mesh.polygons;
  const std::size_t count   = poly.material_indices.size();
  const std::size_t nVert   = mesh.vertices.size();
  const std::size_t nFeat   = mesh.features.size();
  const std::size_t nMat    = mesh.materials.size();
  const std::size_t vCorner = poly.vertex_indices.size();
  const std::size_t fCorner = poly.feature_indices.size();

  std::vector<std::uint32_t> valid;
  valid.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (poly.material_indices[i] >= nMat) continue;
    // Both corner lists must reach the triangle's third corner: triangle 4 needs entries 12 to 14,
    // so at least 15 in each.
    if (3 * i + 2 >= vCorner || 3 * i + 2 >= fCorner) continue;
    bool ok = true;
    for (std::size_t k = 0; k < 3 && ok; ++k)
      ok = poly.vertex_indices[3 * i + k] < nVert && poly.feature_indices[3 * i + k] < nFeat;
    if (ok) valid.push_back(std::uint32_t(i));
  }
  reportDropped(count - valid.size(), "world mesh");
  return valid;
}

bool isValid(const skarda::MeshTriangle& tri, const skarda::SubMesh& sub, std::size_t positions) {
  // The wedge number is tested first, since it is then used to index the wedge list.
  for (auto w : tri.wedges)
    if (w >= sub.wedges.size() || sub.wedges[w].index >= positions) return false;
  return true;
}

void reportDropped(std::size_t count, const char* kind) {
  if (count != 0)
    Vantor::Log::e("PackedMesh: ", kind, " has ", count, " triangles with indices out of range; left out");
}

}  // namespace PackedMeshInput
