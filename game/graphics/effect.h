#pragma once

#include "graphics/lightgroup.h"
#include "graphics/meshobjects.h"
#include "graphics/visualfx.h"
#include "world/objects/globalfx.h"
#include "world/objects/pfxemitter.h"
#include "world/objects/sound.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Bullet;
class Npc;
class Pose;
class Skeleton;
class World;

// One running visual effect: the particles, sound, light and global screen effect a visual-effect
// definition asks for, or a bare particle emitter. Placed at a matrix, a bone or a target; keys
// change it through a spell's phases; a child effect may run beside it (a chain through next).
//
// Definitions, keys, characters, bullets, skeletons, poses and meshes are only referenced: their
// owners end the effect before any of them goes. That holds for the collision callback too, which
// keeps the caster and the bullet as raw pointers.
class Effect {
 public:
  Effect() = default;
  // A bare emitter on a node of a model (none for a free effect), placed at the identity.
  Effect(PfxEmitter&& pfx, std::string_view node);
  Effect(const VisualFx& v, World& world, const Vantor::Vec3& inPos, SpellFxKey k = SpellFxKey::Count);
  Effect(const VisualFx& v, World& world, const Npc& src, SpellFxKey k = SpellFxKey::Count);
  Effect(Effect&&) noexcept            = default;
  Effect& operator=(Effect&&) noexcept = default;
  Effect(const Effect&)                = delete;
  Effect& operator=(const Effect&)     = delete;
  ~Effect();

  bool is(const VisualFx& v) const { return root == &v; }
  const VisualFx* handle() const { return root; }
  uint64_t effectPrefferedTime() const;
  // Live particles anywhere in the chain; sound, light and global effect do not count.
  bool isAlive() const;

  // Chain operations: the child first, then this effect.
  void setActive(bool e);
  void setLooped(bool l);
  void setTarget(const Npc* tg);
  void setOrigin(Npc* npc);
  void setBullet(Bullet* b, World& world);
  void setSpellId(int32_t s, World& world);
  void setMesh(const MeshObjects::Mesh* mesh);
  void bindAttaches(const Pose& p, const Skeleton& to);
  void setObjMatrix(const Vantor::Matrix4x4& mt);
  void syncAttaches(const Vantor::Matrix4x4& mt);
  void tick(uint64_t dt);
  void setKey(World& world, SpellFxKey k, int32_t level = 0);

  // This effect only: collisions are off for good.
  void setPhysicsDisable();

  // What a collision of an effect of `root` at pos spawns; npc is the character hit (null: the
  // static world), other the caster.
  static void onCollide(World& world, const VisualFx* root, const Vantor::Vec3& pos, Npc* npc, Npc* other,
                        int32_t splId);

  // State, for owners and tests.
  const VisualFx::Key* activeKey() const { return key; }
  const PfxEmitter& emitter() const { return pfx; }
  const Sound& sound() const { return sfx; }
  const GlobalFx& globalEffect() const { return gfx; }
  const LightGroup::Light& lightSource() const { return light; }
  const Effect* child() const { return next.get(); }
  std::string_view nodeName() const { return nodeSlot; }
  size_t boundBone() const { return boneId; }
  const Vantor::Matrix4x4& objMatrix() const { return pos; }
  bool isActive() const { return active; }
  bool isLooped() const { return looped; }
  bool isPhysicsDisabled() const { return noPhysics; }
  Npc* originNpc() const { return origin; }
  const Npc* targetNpc() const { return target; }
  const Bullet* boundBullet() const { return bullet; }
  int32_t spellId() const { return splId; }
  // The time its owner has ticked it, ms.
  uint64_t timeRun() const { return runTime; }

 private:
  void syncAttachesSingle(const Vantor::Matrix4x4& inPos);
  void setupPfx(World& world);
  void setupLight(World& world);
  void setupSfx(World& world);
  void setupCollision(World& world);

  const VisualFx::Key* key = nullptr;
  const VisualFx* root     = nullptr;
  PfxEmitter pfx;
  Sound sfx;
  GlobalFx gfx;
  LightGroup::Light light;
  Npc* origin       = nullptr;
  const Npc* target = nullptr;
  Bullet* bullet    = nullptr;
  int32_t splId     = 0;
  std::string nodeSlot;
  size_t boneId                       = size_t(-1);
  const Skeleton* skeleton            = nullptr;
  const Pose* pose                    = nullptr;
  const MeshObjects::Mesh* meshEmitter = nullptr;
  Vantor::Matrix4x4 pos               = zeroMatrix();
  bool active    = false;
  bool looped    = false;
  bool noPhysics = false;
  std::unique_ptr<Effect> next;
  uint64_t runTime = 0;

  static Vantor::Matrix4x4 zeroMatrix();
};
