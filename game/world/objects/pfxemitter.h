#pragma once

#include "graphics/meshobjects.h"
#include "physics/collisionzone.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace skarda {
class VirtualObject;
}

class Npc;
class ParticleFx;
class PfxBucket;
class PfxObjects;
class Pose;
class World;

// A handle of one emitter slot of a particle effect. Dropping it frees the slot; particles
// already out fade on their own. Every access to the slot, chained emitters included, holds the
// particle system's recursive lock. On an empty emitter every call does nothing.
class PfxEmitter {
 public:
  PfxEmitter() = default;
  PfxEmitter(PfxObjects& owner, const ParticleFx* decl);
  PfxEmitter(World& world, const ParticleFx* decl);
  PfxEmitter(World& world, std::string_view name);
  // The emitter of a world object's visual: a ".PFX" effect with a texture, or a decal.
  PfxEmitter(World& world, const skarda::VirtualObject& vob);
  PfxEmitter(PfxEmitter&& other) noexcept;
  PfxEmitter& operator=(PfxEmitter&& other) noexcept;
  PfxEmitter(const PfxEmitter&)            = delete;
  PfxEmitter& operator=(const PfxEmitter&) = delete;
  ~PfxEmitter();

  bool isEmpty() const { return bucket == nullptr; }

  void setPosition(const Vantor::Vec3& pos);
  void setPosition(float x, float y, float z) { setPosition(Vantor::Vec3{x, y, z}); }
  void setDirection(const Vantor::Matrix4x4& m);
  void setObjMatrix(const Vantor::Matrix4x4& m);
  void setTarget(const Npc* npc);
  void setActive(bool act);
  bool isActive() const;
  void setLooped(bool loop);
  // Emits from the mesh's surface in that pose; a null mesh goes back to the effect's own shape.
  void setMesh(const MeshObjects::Mesh* mesh, const Pose* pose);
  void setPhysicsEnable(World& world, std::function<void(Npc&)> cb);
  void setPhysicsDisable();
  uint64_t effectPrefferedTime() const;
  bool isAlive() const;

  PfxBucket* bucket = nullptr;
  size_t id         = size_t(-1);

 private:
  CollisionZone zone;
  MeshObjects::Mesh shpMesh;
};
