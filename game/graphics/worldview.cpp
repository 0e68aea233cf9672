#include "worldview.h"

#include "graphics/mesh/packedmesh.h"

void WorldView::dbgLights(DbgPainter& /*p*/) const {}

void WorldView::dbgClusters(Vantor::Painter& /*p*/, Vantor::Vec2 /*screenSize*/) const {
  // The cluster grid exists only once the renderer lights the scene.
  (void)owner;
}

WorldView::WorldView(const World& owner, const PackedMesh& landscape)
    : landscapeVertices(landscape.vertices.size()), landscapeIndices(landscape.indices.size()), owner(owner) {}
