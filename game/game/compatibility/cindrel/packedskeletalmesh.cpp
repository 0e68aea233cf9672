/*
 * Flattens a mesh whose sub-meshes refer to shared positions through wedges into one vertex list
 * and one index list. Skinning is gathered per position first and then copied into a vertex for
 * each wedge that names the position. Wedge numbers are local to a sub-mesh, so they are shifted
 * to the joint vertex list, and each sub-mesh keeps its material and its range of the indices.
 */
#include "packedskeletalmesh.h"

#include <Vantor/utility/log.h>

#include <algorithm>

namespace cindrel_compat {

skarda::AxisAlignedBoundingBox get_total_aabb(const skarda::SoftSkinMesh& mesh) {
  skarda::AxisAlignedBoundingBox box = mesh.mesh.bbox;
  for (const auto& obb : mesh.bboxes) {
    const auto b = obb.as_bbox();
    for (int i = 0; i < 3; ++i) {
      box.min[i] = std::min(box.min[i], b.min[i]);
      box.max[i] = std::max(box.max[i], b.max[i]);
    }
  }
  return box;
}

PackedSkeletalMesh pack_softskin_mesh(const skarda::SoftSkinMesh& skin) {
  const auto& mesh = skin.mesh;
  PackedSkeletalMesh out;
  out.bbox = get_total_aabb(skin);

  std::vector<SkeletalVertex> skinning(mesh.positions.size());
  // Positions without a weight list keep zero weights, and lists beyond the last position are
  // ignored.
  const std::size_t lists = std::min(skin.weights.size(), skinning.size());
  for (std::size_t i = 0; i < lists; ++i) {
    const auto& entries = skin.weights[i];
    // Influences past the fourth are dropped and the others are not rescaled.
    for (std::size_t j = 0; j < entries.size() && j < 4; ++j) {
      skinning[i].BoneIndices[j]    = entries[j].node_index;
      skinning[i].LocalPositions[j] = entries[j].position;
      skinning[i].Weights[j]        = entries[j].weight;
    }
  }

  std::size_t wedges = 0, triangles = 0;
  for (const auto& sm : mesh.sub_meshes) {
    wedges += sm.wedges.size();
    triangles += sm.triangles.size();
  }
  out.vertices.reserve(wedges);
  out.indices.reserve(3 * triangles);
  out.subMeshes.resize(mesh.sub_meshes.size());

  std::size_t dropped = 0;
  for (std::size_t s = 0; s < mesh.sub_meshes.size(); ++s) {
    const auto& sm      = mesh.sub_meshes[s];
    // Must be read before this sub-mesh's vertices are appended: with 100 already stored, its
    // wedge 3 becomes index 103.
    const auto base     = std::uint32_t(out.vertices.size());
    const std::size_t o = out.indices.size();
    for (const auto& w : sm.wedges) {
      SkeletalVertex v = w.index < skinning.size() ? skinning[w.index] : SkeletalVertex();
      v.Normal         = w.normal;
      v.TexCoord       = w.texture;
      v.Color          = 0xFFFFFFFF;
      out.vertices.push_back(v);
    }
    for (const auto& t : sm.triangles) {
      // The whole triangle is checked before anything is pushed, so the index count stays a
      // multiple of three.
      if (std::any_of(t.wedges.begin(), t.wedges.end(),
                      [&](std::uint16_t w) { return w >= sm.wedges.size(); })) {
        ++dropped;
        continue;
      }
      for (auto w : t.wedges) out.indices.push_back(base + w);
    }
    out.subMeshes[s].material    = sm.mat;
    out.subMeshes[s].indexOffset = o;
    // Measured from what was pushed, so left-out triangles do not count.
    out.subMeshes[s].indexSize   = out.indices.size() - o;
  }
  if (dropped != 0)
    Vantor::Log::e("pack_softskin_mesh: ", dropped, " triangles name wedges out of range; left out");
  return out;
}

}  // namespace cindrel_compat
