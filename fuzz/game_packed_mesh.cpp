// Feeds the mesh packer. The first byte picks the mode: 0 a world mesh file, 1 a progressive mesh
// file, 2 a model mesh file, each decoded by the asset readers (which keep indices as stored) and
// packed every way; 3 a world and an object mesh filled straight from the bytes (counts, indices
// and positions), so broken indices reach the packer without a file. Whatever the bytes, packing
// must return without reading outside a list.
#include <game/compatibility/cindrel/packedskeletalmesh.h>
#include <graphics/mesh/packedmesh.h>

#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/mesh.h>
#include <skarda/model_mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/soft_skin_mesh.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numeric>
#include <vector>

namespace {

// The surface-area splits of both hierarchies sort their fragments at every node, so their cost
// grows with the square of the triangles; past this many they would hold the fuzzer near a hundred
// inputs a second, and a larger tree takes no other path.
constexpr std::size_t max_hierarchy_triangles = 96;

void packWorld(const skarda::Mesh& m) {
  const bool hierarchies = m.polygons.vertex_indices.size() <= 3 * max_hierarchy_triangles;
  for (auto type :
       {PackedMesh::PK_Visual, PackedMesh::PK_VisualLnd, PackedMesh::PK_VisualMorph, PackedMesh::PK_Physic}) {
    PackedMesh pkg(m, type, hierarchies);
    if (type == PackedMesh::PK_Visual && hierarchies) pkg.packCWBVH8(m);
  }
  (void)PackedMesh::packQuads(m);
}

void packObject(const skarda::MultiResolutionMesh& m) {
  PackedMesh a(m, PackedMesh::PK_Visual);
  PackedMesh b(m, PackedMesh::PK_VisualMorph);
}

void packSkin(const skarda::SoftSkinMesh& s) {
  PackedMesh pkg(s);
  (void)cindrel_compat::pack_softskin_mesh(s);
}

// Reads bytes in order; past the end it gives zeros.
struct Cursor {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t u8() { return n ? (--n, *p++) : 0; }
  std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
  float f32() {
    std::uint32_t v = u16() | (std::uint32_t(u16()) << 16);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

void direct(Cursor c) {
  skarda::Mesh m;
  const std::size_t verts = c.u8(), feats = c.u8(), mats = c.u8() % 8, tris = c.u16() % 512;
  for (std::size_t i = 0; i < verts; ++i) m.vertices.push_back({c.f32(), c.f32(), c.f32()});
  m.features.resize(feats);
  for (std::size_t i = 0; i < mats; ++i) {
    skarda::Material mat;
    mat.group             = skarda::MaterialGroup(c.u8());
    mat.disable_collision = c.u8() & 1;
    if (c.u8() & 1) mat.name = "A:B";
    m.materials.push_back(mat);
  }
  // The corner lists may come up to two entries short.
  const std::size_t vShort = std::min<std::size_t>(c.u8() % 3, 3 * tris);
  const std::size_t fShort = std::min<std::size_t>(c.u8() % 3, 3 * tris);
  const std::size_t vCount = 3 * tris - vShort, fCount = 3 * tris - fShort;
  for (std::size_t i = 0; i < tris; ++i) m.polygons.material_indices.push_back(c.u8() % 9);
  for (std::size_t i = 0; i < vCount; ++i) m.polygons.vertex_indices.push_back(c.u8());
  for (std::size_t i = 0; i < fCount; ++i) m.polygons.feature_indices.push_back(c.u8());
  packWorld(m);

  skarda::SoftSkinMesh s;
  auto& o = s.mesh;
  o.positions.resize(c.u8() % 64);
  const std::size_t subs = c.u8() % 4;
  for (std::size_t k = 0; k < subs; ++k) {
    skarda::SubMesh sm;
    const std::size_t wedges = c.u8(), count = c.u8();
    for (std::size_t w = 0; w < wedges; ++w) {
      skarda::MeshWedge wedge;
      wedge.index = c.u8();
      sm.wedges.push_back(wedge);
    }
    for (std::size_t t = 0; t < count; ++t) sm.triangles.push_back({{c.u8(), c.u8(), c.u8()}});
    o.sub_meshes.push_back(std::move(sm));
  }
  s.weights.resize(c.u8() % 64);
  for (auto& list : s.weights)
    for (std::size_t j = c.u8() % 7; j > 0; --j) list.push_back({c.f32(), {}, c.u8()});
  packObject(o);
  packSkin(s);
}

void run(std::uint8_t selector, const std::uint8_t* data, std::size_t size) {
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
  switch (selector % 4) {
    case 0: {
      std::vector<std::uint32_t> list(1024);
      std::iota(list.begin(), list.end(), 0u);
      skarda::Mesh m;
      m.load(r.get(), list, selector & 0x10);
      packWorld(m);
      break;
    }
    case 1: {
      skarda::MultiResolutionMesh m;
      m.load(r.get());
      packObject(m);
      break;
    }
    case 2: {
      skarda::ModelMesh m;
      m.load(r.get());
      for (const auto& s : m.meshes) packSkin(s);
      for (const auto& [name, a] : m.attachments) packObject(a);
      break;
    }
    case 3:
      direct({data, size});
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  if (size == 0) return 0;
  try {
    run(data[0], data + 1, size - 1);
  } catch (const skarda::Error&) {
    // A broken file is the readers' to report; the packer itself throws nothing.
  }
  return 0;
}
