#pragma once

#include "graphics/mesh/staticmesh.h"
#include "graphics/visualobjects.h"

#include <Vantor/graphics/storagebuffer.h>

#include <vector>

class PackedMesh;

// The world's packed static mesh as store objects: one per submesh, one culling cluster per
// meshlet, placed in world space. Keeps the world-mesh buffers the software ray tracing reads.
class Landscape {
 public:
  Landscape(VisualObjects& visual, const PackedMesh& packed);
  Landscape(const Landscape&)            = delete;
  Landscape& operator=(const Landscape&) = delete;
  ~Landscape();

  struct Block {
    VisualObjects::Item mesh;
  };

  std::vector<Block> blocks;
  StaticMesh mesh;
  Vantor::StorageBuffer meshletDesc;
  Vantor::StorageBuffer bvhNodes;
};
