#pragma once

#include "graphics/meshobjects.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Bullet;
class Pose;
class Skeleton;
class Npc;
class PfxEmitter;
class VisualFx;
class World;

// The phase of a spell effect; Count applies no key.
enum class SpellFxKey : uint8_t {
  Open    = 0,
  Init    = 1,
  Cast    = 2,
  Invest  = 3,
  Collide = 4,
  Count   = 5,
};

// A visual effect running in the world. This form keeps its running time and whether it is on;
// the effect layer adds its particles, sounds and lights.
class Effect {
 public:
  Effect() = default;
  explicit Effect(uint64_t preferredTime) : prefTime(preferredTime) {}
  // The particles of one emitter, attached to a node of a model (none for a free effect); it
  // runs as long as the emitter's effect wants.
  Effect(PfxEmitter&& pfx, std::string_view node);
  void setObjMatrix(const Vantor::Matrix4x4& m);
  const PfxEmitter* emitter() const { return pfx.get(); }
  std::string_view nodeName() const { return node; }

  void setBullet(Bullet* b, World& /*owner*/) { bullet = b; }
  void setActive(bool a);
  bool isActive() const { return active; }
  void tick(uint64_t dt) { runTime += dt; }
  // How long the effect wants to run, ms.
  uint64_t effectPrefferedTime() const { return prefTime; }
  uint64_t timeRun() const { return runTime; }

 private:
  uint64_t prefTime = 0;
  uint64_t runTime  = 0;
  Bullet* bullet    = nullptr;
  bool active       = true;
  // Shared: effects are copied into the world's views of its running effects.
  std::shared_ptr<PfxEmitter> pfx;
  std::string node;

 public:
  // The visual-effect form that projectiles and spell hits use. It keeps what it is told; the
  // effect layer gives it its particles, sounds and lights.
  Effect(const VisualFx& vfx, World& owner, const Vantor::Vec3& pos, SpellFxKey key);
  const VisualFx* visual() const { return root; }
  void setLooped(bool l) { looped = l; }
  bool isLooped() const { return looped; }
  void setPhysicsDisable() { physicsOff = true; }
  bool isPhysicsDisabled() const { return physicsOff; }
  void setKey(World& owner, SpellFxKey k, int32_t keyLvl = 0);
  SpellFxKey key() const { return fxKey; }
  void setOrigin(Npc* npc) { origin = npc; }
  Npc* originNpc() const { return origin; }
  void setTarget(const Npc* npc) { target = npc; }
  const Npc* targetNpc() const { return target; }
  void setSpellId(int32_t id, World& owner);
  int32_t spellId() const { return splId; }
  const Bullet* boundBullet() const { return bullet; }
  // The collision effect of the visual effect at pos, on the victim when there is one.
  static void onCollide(World& owner, const VisualFx* vfx, const Vantor::Vec3& pos, Npc* victim, Npc* caster,
                        int32_t spellId);

 private:
  const VisualFx* root = nullptr;
  Vantor::Vec3 at;
  SpellFxKey fxKey     = SpellFxKey::Count;
  int32_t keyLevel     = 0;
  int32_t splId        = 0;
  Npc* origin          = nullptr;
  const Npc* target    = nullptr;
  bool looped          = false;
  bool physicsOff      = false;

  // Binding to a model: the pose and skeleton its node follows, the body mesh it may emit from.
 public:
  void bindAttaches(const Pose& p, const Skeleton& to);
  void setMesh(const MeshObjects::Mesh* mesh);
  const Pose* boundPose() const { return pose; }
  const Skeleton* boundSkeleton() const { return skeleton; }
  const MeshObjects::Mesh* emitterMesh() const { return meshEmitter; }
  // Whether the effect was built from that definition (the model visual stops its slots by it).
  bool is(const VisualFx& v) const { return root == &v; }

 private:
  const Pose* pose                     = nullptr;
  const Skeleton* skeleton             = nullptr;
  const MeshObjects::Mesh* meshEmitter = nullptr;
};
