#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <vector>

class PackedMesh;

namespace skarda {
class ModelMesh;
}

// The surface of a mesh that particles are born on: its triangles with their area weights and
// running sums, over fixed positions (a rigid mesh) or skinned vertices (a model mesh).
class PfxEmitterMesh {
 public:
  struct Triangle {
    uint32_t id[3] = {};
    float sz       = 0;  // twice the area
    float prefix   = 0;  // the weights of all earlier triangles
  };

  struct AnimData {
    Vantor::Vec3 v[4];
    uint8_t id[4]    = {};
    float weights[4] = {};
  };

  explicit PfxEmitterMesh(const PackedMesh& m);
  explicit PfxEmitterMesh(const skarda::ModelMesh& m);

  std::vector<Triangle> triangle;
  std::vector<Vantor::Vec3> vertices;
  std::vector<AnimData> vertAnim;

 private:
  void mkIndex();
  static float area(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2);
};
