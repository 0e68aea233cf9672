#pragma once

#include "game/damagecalculator.h"
#include "graphics/effect.h"
#include "graphics/meshobjects.h"
#include "physics/dynamicworld.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <cstdint>

class Item;
class Npc;
class World;

// A flying arrow, bolt or spell. The physics layer moves its body and reports what the body meets;
// a character hit hands the damage over to the character. The world destroys a bullet on the tick
// after it stopped.
class Bullet final : public DynamicWorld::BulletCallback {
 public:
  enum Flg : uint8_t {
    NoFlags = 0,
    Stopped = 1,
  };

  // The material a spell carries: past every item material.
  static constexpr uint8_t spellMaterial = 6;

  Bullet(World& owner, const Item& itm, const Vantor::Vec3& pos);
  Bullet(const Bullet&)            = delete;
  Bullet& operator=(const Bullet&) = delete;
  ~Bullet() override;

  World& world() const { return *wrld; }

  void setPosition(const Vantor::Vec3& p);
  void setPosition(float x, float y, float z);
  Vantor::Vec3 position() const;
  // The length of the vector is the speed in cm/ms.
  void setDirection(const Vantor::Vec3& dir);
  Vantor::Vec3 direction() const;
  void setTargetRange(float t);

  void setView(MeshObjects::Mesh&& m);
  void setView(Effect&& e);
  const MeshObjects::Mesh& meshView() const { return view; }
  const Effect& effectView() const { return vfx; }

  void setOrigin(Npc* n);
  Npc* origin() const { return ow; }
  // Whom a homing spell flies at.
  void setTarget(const Npc* n);

  bool isSpell() const;
  int32_t spellId() const;
  // A spell reads as wood.
  uint8_t itemMaterial() const;

  const DamageCalculator::Damage& damage() const { return dmg; }
  void setDamage(const DamageCalculator::Damage& d) { dmg = d; }
  float hitChance() const { return hitCh; }
  void setHitChance(float h) { hitCh = h; }
  float critChance() const { return critCh; }
  void setCritChance(float c) { critCh = c; }

  Flg flags() const { return flg; }
  bool isFinished() const { return (flg & Stopped) != 0; }
  float pathLength() const;
  // The flying body, as the physics layer moves it.
  DynamicWorld::BulletBody& body() { return *obj; }

  // The bullet's effect touched a character.
  void onEffectCollide(Npc& npc);

  void onStop() override;
  void onMove() override;
  void onCollide(skarda::MaterialGroup group) override;
  bool onCollide(Npc& npc) override;

 private:
  void updateMatrix();
  // Ends the bullet's own effect: it plays out in the world.
  void releaseEffect();

  DynamicWorld::BulletBody* obj = nullptr;
  World* wrld                   = nullptr;
  Npc* ow                       = nullptr;
  DamageCalculator::Damage dmg;
  float hitCh = 1.f;
  float critCh = 0.f;
  MeshObjects::Mesh view;
  Effect vfx;
  uint8_t material = 0;
  Flg flg          = NoFlags;
  // Kept for the body a level without physics cannot give: where such a bullet stands and heads.
  DynamicWorld::BulletBody detached{nullptr, nullptr};
};
