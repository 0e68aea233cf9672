#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <vector>

class PackedMesh;
class Pose;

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

  // A point on the surface picked in proportion to area from one random number in 0..1; in the
  // mesh's own space, or in the space of the pose's bone matrices for a skinned mesh.
  Vantor::Vec3 randCoord(float rnd, const Pose* pose) const;

  std::vector<Triangle> triangle;
  std::vector<Vantor::Vec3> vertices;
  std::vector<AnimData> vertAnim;

 private:
  Vantor::Vec3 randCoord(const Triangle& t, float r, const Pose* pose) const;
  Vantor::Vec3 animCoord(const Pose& pose, uint32_t id) const;
  void mkIndex();
  static float area(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2);
};
