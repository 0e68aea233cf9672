#pragma once

#include "graphics/material.h"

#include <Vantor/graphics/accelerationstructure.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/rtgeometry.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class StaticMesh;

// The static world as the GPU's ray queries see it: one top-level structure, plus the tables that
// take a hit back to its texture (so foliage lets light through where its texture is clear).
// Only landscape and static meshes with solid, alpha-tested or water materials take part.
class RtScene {
 public:
  enum Category : uint8_t {
    None      = 0,
    Landscape = 1,
    Static    = 2,
    Movable   = 3,
  };

  // Instance masks shared with the GPU programs.
  static constexpr uint8_t CM_Opaque       = 0x1;
  static constexpr uint8_t CM_Transparent  = 0x2;
  static constexpr uint8_t CM_Water        = 0x4;
  static constexpr uint8_t CM_ShadowCaster = 0x3;
  // The triangle index has 24 bits in the GPU record.
  static constexpr size_t MaxFirstPrimitive = size_t(1) << 24;

  // The GPU record `RtObjectDesc` of one piece of geometry.
  struct RtObjectDesc {
    uint32_t instanceId     = 0;
    uint32_t firstPrimitive : 24 = 0;
    uint32_t bits           : 8  = 0;
  };

  struct BuildBlas {
    std::vector<Vantor::RtGeometry> geom;
    std::vector<RtObjectDesc> rtDesc;
  };

  struct Build {
    std::vector<const Vantor::Texture2d*> tex;
    std::vector<const Vantor::StorageBuffer*> vbo;
    std::vector<const Vantor::StorageBuffer*> ibo;
    std::vector<RtObjectDesc> rtDesc;
    std::vector<Vantor::RtInstance> inst;
    BuildBlas staticOpaque;
    BuildBlas staticAt;
  };

  RtScene();

  void notifyTlas(const Material& m, Category cat);
  bool isUpdateRequired() const { return needToUpdate; }

  void addInstance(const Vantor::Matrix4x4& pos, const Vantor::AccelerationStructure& blas, const Material& mat,
                   const StaticMesh& mesh, size_t firstIndex, size_t iboLength, Category cat);
  void buildTlas();

  Vantor::AccelerationStructure tlas;
  Vantor::DescriptorArray tex;
  Vantor::DescriptorArray vbo;
  Vantor::DescriptorArray ibo;
  Vantor::StorageBuffer rtDesc;

 private:
  uint32_t aquireBucketId(const Material& mat, const StaticMesh& mesh);
  void addInstance(const BuildBlas& ctx, Vantor::AccelerationStructure& out, Vantor::RtInstanceFlags flags);

  Build build;
  Vantor::AccelerationStructure blasStaticOpaque;
  Vantor::AccelerationStructure blasStaticAt;
  bool needToUpdate = true;

  friend struct RtSceneAccess;
};

static_assert(sizeof(RtScene::RtObjectDesc) == 8);
