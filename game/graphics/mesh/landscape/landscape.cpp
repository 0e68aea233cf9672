#include "graphics/mesh/landscape/landscape.h"

#include "graphics/mesh/packedmesh.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

Landscape::Landscape(VisualObjects& visual, const PackedMesh& packed) : mesh(packed) {
  Vantor::Device& device = Resources::device();
  if (!packed.meshletBounds.empty())
    meshletDesc = device.ssbo(packed.meshletBounds.data(), packed.meshletBounds.size() * sizeof(PackedMesh::Cluster));
  if (!packed.bvhNodes.empty())
    bvhNodes = device.ssbo(packed.bvhNodes.data(), packed.bvhNodes.size() * sizeof(PackedMesh::BVHNode));

  constexpr size_t meshlet = PackedMesh::MaxInd;
  for (size_t i = 0; i < packed.subMeshes.size(); ++i) {
    const PackedMesh::SubMesh& sm = packed.subMeshes[i];
    const Material mat            = Resources::loadMaterial(sm.material, true);
    if (mat.alpha == Material::AdditiveLight || sm.iboLength == 0) continue;
    // Ranges come from the packer in whole meshlets; one whose spheres are missing is left out
    // rather than read past them.
    const size_t first = sm.iboOffset / meshlet, count = sm.iboLength / meshlet;
    if (first + count > packed.meshletBounds.size()) continue;
    VisualObjects::Item it = visual.get(mesh, mat, sm.iboOffset, sm.iboLength, &packed.meshletBounds[first],
                                        DrawCommands::Landscape);
    it.setObjMatrix(Vantor::Matrix4x4::mkIdentity());
    blocks.push_back(Block{std::move(it)});
  }
}

Landscape::~Landscape() {
  // The handles reference `mesh`: they go first.
  blocks.clear();
}
