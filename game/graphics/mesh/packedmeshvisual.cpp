// The visual front ends: world meshes regrouped by look-alike material, object meshes one sub-mesh
// to one, skinned meshes with four bone influences per vertex.
#include "packedmesh.h"

#include "game/compatibility/cindrel/packedskeletalmesh.h"
#include "graphics/mesh/packedmeshinput.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

namespace {

// A pose holds this many bone matrices; an influence naming a later bone has nothing to follow.
constexpr std::uint8_t BoneLimit = 96;

}  // namespace

// Compares exactly, without tolerance for floats. Name and disable_collision are not compared, so
// materials differing only there are merged for drawing.
bool isVisuallySame(const skarda::Material& a, const skarda::Material& b) {
  // clang-format off
  return a.group == b.group &&
         a.color == b.color &&
         a.smooth_angle == b.smooth_angle &&
         a.texture == b.texture &&
         a.texture_scale == b.texture_scale &&
         a.texture_anim_fps == b.texture_anim_fps &&
         a.texture_anim_map_mode == b.texture_anim_map_mode &&
         a.texture_anim_map_dir == b.texture_anim_map_dir &&
         a.detail_object == b.detail_object &&
         a.detail_object_scale == b.detail_object_scale &&
         a.force_occluder == b.force_occluder &&
         a.environment_mapping == b.environment_mapping &&
         a.environment_mapping_strength == b.environment_mapping_strength &&
         a.wave_mode == b.wave_mode &&
         a.wave_speed == b.wave_speed &&
         a.wave_max_amplitude == b.wave_max_amplitude &&
         a.wave_grid_size == b.wave_grid_size &&
         a.ignore_sun == b.ignore_sun &&
         a.default_mapping == b.default_mapping;
  // clang-format on
}

// Groups triangles by representative material, cuts each group into meshlets and appends them as
// one sub-mesh. Triangle indices must have been checked beforehand.
void PackedMesh::packMeshletsLnd(const skarda::Mesh& mesh, const std::vector<std::uint32_t>& triangles) {
  const auto& materials = mesh.materials;
  const auto& poly      = mesh.polygons;

  std::vector<std::uint32_t> mat(materials.size());
  for (std::size_t i = 0; i < mat.size(); ++i) mat[i] = std::uint32_t(i);
  // Points a material at the first one that looks like it: if 2 looks like 0, the table reads 0,
  // 1, 0. Rows already redirected to the same representative skip the costly comparison.
  for (std::size_t i = 0; i + 1 < mat.size(); ++i)
    for (std::size_t r = i + 1; r < mat.size(); ++r)
      if (mat[i] != mat[r] && isVisuallySame(materials[i], materials[r])) mat[r] = mat[i];

  std::vector<Prim> prims;
  prims.reserve(triangles.size());
  for (auto i : triangles) prims.push_back({3 * i, mat[poly.material_indices[i]]});
  std::sort(prims.begin(), prims.end(), [](const Prim& a, const Prim& b) {
    return a.mat != b.mat ? a.mat < b.mat : a.primId < b.primId;
  });

  vertices.reserve(mesh.vertices.size());
  indices.reserve(poly.vertex_indices.size());
  indices8.reserve(poly.vertex_indices.size());
  meshletBounds.reserve(poly.material_indices.size() / MaxPrim);

  PrimitiveHeap heap;
  heap.reserve(3 * prims.size());
  std::vector<bool> used(poly.material_indices.size());

  for (std::size_t run = 0; run < prims.size();) {
    const std::uint32_t m = prims[run].mat;
    std::size_t end       = run;
    heap.clear();
    for (; end < prims.size() && prims[end].mat == m; ++end) {
      const std::uint32_t id = prims[end].primId;
      // The key holds the vertex in the upper half and the feature in the lower, so corners match
      // only when both agree: vertex 2 with feature 7 gives 0x0000000200000007. The value is the
      // triangle's first corner, which identifies the triangle.
      for (std::uint32_t k = 0; k < 3; ++k)
        heap.push_back((std::uint64_t(poly.vertex_indices[id + k]) << 32) | poly.feature_indices[id + k], id);
    }
    run = end;

    auto meshlets = buildMeshlets(&mesh, nullptr, heap, used);
    // Has to come before flush, which copies the bounds into meshletBounds.
    for (auto& ml : meshlets) ml.updateBounds(mesh);

    SubMesh sub;
    // The whole group takes the representative's material, including fields that the comparison
    // leaves out, such as its name.
    sub.material  = materials[m];
    sub.iboOffset = indices.size();
    for (auto& ml : meshlets) ml.flush(vertices, indices, indices8, meshletBounds, mesh);
    sub.iboLength = indices.size() - sub.iboOffset;
    if (sub.iboLength != 0) subMeshes.push_back(std::move(sub));
  }
}

// Reads only the plain vertices. Skinned meshes fill verticesA instead, so their constructor sets
// the box by another route.
void PackedMesh::computeBbox() {
  if (vertices.empty()) {
    mBbox[0] = mBbox[1] = Vantor::Vec3();
    return;
  }
  Vantor::Vec3 lo(vertices[0].pos[0], vertices[0].pos[1], vertices[0].pos[2]);
  Vantor::Vec3 hi = lo;
  for (const auto& v : vertices) {
    lo.x = std::min(lo.x, v.pos[0]);
    lo.y = std::min(lo.y, v.pos[1]);
    lo.z = std::min(lo.z, v.pos[2]);
    hi.x = std::max(hi.x, v.pos[0]);
    hi.y = std::max(hi.y, v.pos[1]);
    hi.z = std::max(hi.z, v.pos[2]);
  }
  mBbox[0] = lo;
  mBbox[1] = hi;
}

// Expects subMeshes to be sized like the source list already. Sub-meshes keep their numbers, so
// one whose triangles were all dropped stays in place with a length of 0.
void PackedMesh::packMeshletsObj(const skarda::MultiResolutionMesh& mesh, PkgType type,
                                 const std::vector<SkeletalData>* skeletal) {
  // The heap and the flags are made once, for the largest sub-mesh, and reused by the others.
  std::size_t maxTri = 0;
  for (const auto& sm : mesh.sub_meshes) maxTri = std::max(maxTri, sm.triangles.size());

  PrimitiveHeap heap;
  heap.reserve(3 * maxTri);
  std::vector<bool> used(maxTri);
  // Only morph meshes record which source position a packed vertex came from.
  std::vector<std::uint32_t>* ids = type == PK_VisualMorph ? &verticesId : nullptr;
  std::size_t dropped             = 0;

  for (std::size_t i = 0; i < mesh.sub_meshes.size(); ++i) {
    const auto& sm        = mesh.sub_meshes[i];
    subMeshes[i].material = sm.mat;

    heap.clear();
    for (std::size_t t = 0; t < sm.triangles.size(); ++t) {
      if (!PackedMeshInput::isValid(sm.triangles[t], sm, mesh.positions.size())) {
        ++dropped;
        continue;
      }
      for (auto w : sm.triangles[t].wedges)
        heap.push_back((std::uint64_t(sm.wedges[w].index) << 32) | w, std::uint32_t(3 * t));
    }
    auto meshlets = buildMeshlets(nullptr, &sm, heap, used);

    subMeshes[i].iboOffset = indices.size();
    for (auto& ml : meshlets)
      ml.flush(vertices, verticesA, indices, indices8, ids, mesh.positions, sm.wedges, skeletal);
    subMeshes[i].iboLength = indices.size() - subMeshes[i].iboOffset;
  }
  PackedMeshInput::reportDropped(dropped, "object mesh");
}

// Gathers up to four bone influences per position, scales their weights and hands them on for
// packing. The box comes from the skin itself, since vertices stays empty on this path.
PackedMesh::PackedMesh(const skarda::SoftSkinMesh& skin) {
  const auto& mesh = skin.mesh;
  subMeshes.resize(mesh.sub_meshes.size());
  const auto box = cindrel_compat::get_total_aabb(skin);
  mBbox[0]       = {box.min.x, box.min.y, box.min.z};
  mBbox[1]       = {box.max.x, box.max.y, box.max.z};

  std::vector<SkeletalData> skeletal(mesh.positions.size());
  std::size_t droppedBones = 0;
  // The weight list may be shorter or longer than the position list; positions without an entry
  // keep a default record.
  const std::size_t count  = std::min(skin.weights.size(), mesh.positions.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto& sd            = skeletal[i];
    const auto& entries = skin.weights[i];
    // Influences after the fourth are passed over and are not part of the logged count.
    for (std::size_t j = 0; j < entries.size() && j < 4; ++j) {
      // The slot of a dropped influence is left at its default and later ones do not move up. The
      // division below spreads its share: remaining weights of 0.5 and 0.25 become about 0.667 and
      // 0.333.
      if (entries[j].node_index >= BoneLimit) {
        ++droppedBones;
        continue;
      }
      sd.boneIndices[j]    = entries[j].node_index;
      sd.localPositions[j] = {entries[j].position.x, entries[j].position.y, entries[j].position.z};
      sd.weights[j]        = entries[j].weight;
    }
    const float sum = sd.weights[0] + sd.weights[1] + sd.weights[2] + sd.weights[3];
    // Leaves weights alone when their sum is zero, denormal, negative or NaN, where dividing would
    // yield infinities or meaningless values.
    if (sum > std::numeric_limits<float>::min())
      for (auto& w : sd.weights) w /= sum;
  }
  if (droppedBones != 0)
    Vantor::Log::e("PackedMesh: skinned mesh has ", droppedBones, " influences on bones past ",
                   int(BoneLimit), "; left out");

  packMeshletsObj(mesh, PK_Visual, &skeletal);
}

// Writes Wavefront OBJ text. Its indices start at 1, hence the added 1, and its faces refer to
// positions only. Padding indices come out as faces with three equal corners.
void PackedMesh::debug(std::ostream& out) const {
  for (const auto& v : vertices) {
    out << "v  " << v.pos[0] << " " << v.pos[1] << " " << v.pos[2] << "\n";
    out << "vn " << v.norm[0] << " " << v.norm[1] << " " << v.norm[2] << "\n";
    out << "vt " << v.uv[0] << " " << v.uv[1] << "\n";
  }
  for (const auto& sm : subMeshes) {
    out << "o " << sm.material.name << "\n";
    for (std::size_t i = sm.iboOffset; i + 2 < sm.iboOffset + sm.iboLength && i + 2 < indices.size(); i += 3)
      out << "f " << indices[i] + 1 << " " << indices[i + 1] + 1 << " " << indices[i + 2] + 1 << "\n";
  }
}

// Logs how full the meshlets are against their limits: one half full and one full give 75 percent.
// An empty list logs zeros, as the division is skipped.
void PackedMesh::dbgUtilization(const std::vector<Meshlet>& meshlets) {
  double prim = 0, vert = 0;
  for (const auto& ml : meshlets) {
    prim += ml.indSz;
    vert += ml.vertSz;
  }
  const double n = double(meshlets.size());
  if (n > 0) {
    prim = 100.0 * prim / (n * double(MaxInd));
    vert = 100.0 * vert / (n * double(MaxVert));
  }
  char line[128];
  std::snprintf(line, sizeof(line), "Meshlet usage: prim = %02.02f%%, vert = %02.02f%%, count = %d", prim,
                vert, int(meshlets.size()));
  Vantor::Log::i(line);
}

// Writes the meshlets to dbg.obj in the working directory, replacing an earlier one, with one
// object per meshlet.
void PackedMesh::dbgMeshlets(const skarda::Mesh& mesh, const std::vector<const Meshlet*>& meshlets) {
  std::ofstream out("dbg.obj");
  // OBJ numbers vertices from 1 through the whole file, so base grows by the vertices written.
  // After a meshlet of 40, the next one's index 0 is written as 41.
  std::size_t base = 1;
  for (const Meshlet* ml : meshlets) {
    out << "o meshlet" << base << " " << ml->bounds.r << "\n";
    for (int i = 0; i < ml->vertSz; ++i) {
      const auto id        = ml->vert[i].first;
      // A missing vertex is still written, with a default position, because skipping it would
      // shift the numbers of those after it.
      const skarda::Vec3 p = id < mesh.vertices.size() ? mesh.vertices[id] : skarda::Vec3();
      out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    }
    for (int i = 0; i + 2 < ml->indSz; i += 3)
      out << "f " << base + ml->indexes[i] << " " << base + ml->indexes[i + 1] << " "
          << base + ml->indexes[i + 2] << "\n";
    base += ml->vertSz;
  }
}
