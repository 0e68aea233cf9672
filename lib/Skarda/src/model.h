#pragma once
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/stream.h>

namespace skarda {
/// An MDL file: a hierarchy directly followed by a model mesh.
class Model {
 public:
  ModelHierarchy hierarchy;
  ModelMesh mesh;

  /// Reads the hierarchy up to its END, then the mesh, from the same stream.
  void load(Read* r);
};
}  // namespace skarda
