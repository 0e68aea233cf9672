#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <functional>
#include <vector>

class DbgPainter;
class Npc;
class ParticleFx;
class Serialize;
class World;

// A volume that notices characters entering it: each is reported once, until it leaves. The world
// tests every switched-on zone against the characters near the player; the physics library is not
// involved. An empty zone (no world) is switched off.
class CollisionZone {
 public:
  enum Type : uint8_t {
    T_BBox    = 0,
    T_Capsule = 1,
  };

  CollisionZone();
  // An upright zone whose size follows the effect's emitter shape from the first tick.
  CollisionZone(World& owner, const Vantor::Vec3& pos, const ParticleFx& pfx);
  // A box of half extents size around pos.
  CollisionZone(World& owner, const Vantor::Vec3& pos, const Vantor::Vec3& size);
  CollisionZone(CollisionZone&& other) noexcept;
  CollisionZone& operator=(CollisionZone&& other) noexcept;
  CollisionZone(const CollisionZone&)            = delete;
  CollisionZone& operator=(const CollisionZone&) = delete;
  ~CollisionZone();

  void setCallback(std::function<void(Npc&)> f);
  void setPosition(const Vantor::Vec3& p) { pos = p; }
  const Vantor::Vec3& position() const { return pos; }
  const Vantor::Vec3& halfSize() const { return size; }
  Type type() const { return ztype; }
  const std::vector<Npc*>& intersections() const { return intersect; }

  bool checkPos(const Npc& npc) const;
  // bbox, when given, is the character's box (min, max) relative to pos.
  bool checkPos(const Vantor::Vec3& pos, const Vantor::Vec3* bbox) const;
  void onIntersect(Npc& npc);
  void tick(uint64_t dt);

  void save(Serialize& fout) const;
  void load(Serialize& fin);
  void drawVobBox(DbgPainter& p) const;

 private:
  void registerZone();
  void unregisterZone();

  World* owner = nullptr;
  std::function<void(Npc&)> cb;
  uint64_t time0 = 0;
  Type ztype     = T_BBox;
  Vantor::Vec3 pos;
  Vantor::Vec3 size;
  const ParticleFx* pfx = nullptr;
  std::vector<Npc*> intersect;
};
