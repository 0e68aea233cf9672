#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace skarda {
class VirtualObject;
enum class VirtualObjectType : int;
}  // namespace skarda

class Serialize;
class World;

// Base of every object a level's object tree makes at run time: its place in the tree, its
// global and local matrices, and the record it came from, which names its save entry.
class Vob {
 public:
  enum Flags : uint8_t {
    None = 0,
    // The level is entered for the first time: no stored state will be applied.
    Startup = 1,
    // The object belongs to the level's own object tree.
    Static = 2,
  };

  explicit Vob(World& owner);
  Vob(Vob* parent, World& owner, const skarda::VirtualObject& record, Flags flags);
  Vob(const Vob&)            = delete;
  Vob& operator=(const Vob&) = delete;
  virtual ~Vob();

  virtual void save(Serialize& fout) const;
  virtual void load(Serialize& fin);
  // Sets the routine state of the object's mobs; true when every child took it.
  virtual bool setMobState(std::string_view scheme, int32_t state);
  virtual bool isDynamic() const { return false; }
  virtual float extendedSearchRadius() const { return 0; }
  virtual void moveEvent() {}

  // The factory: the runtime object of a record with its whole subtree, or null for a record
  // of no known class. Builds without recursion, so a deep tree cannot exhaust the stack.
  static std::unique_ptr<Vob> load(Vob* parent, World& owner, const skarda::VirtualObject& record, Flags flags);

  Vantor::Vec3 position() const;
  const Vantor::Matrix4x4& transform() const { return pos; }
  const Vantor::Matrix4x4& localTransform() const { return local; }
  // Places this object alone: children stay and no move is reported.
  void setGlobalTransform(const Vantor::Matrix4x4& m);
  void setLocalTransform(const Vantor::Matrix4x4& m);
  void recalculateTransform();

  // Children first, then the object itself; plain decoration and objects without record are
  // not saved.
  void saveVobTree(Serialize& fout) const;
  void loadVobTree(Serialize& fin);

  World& world;
  const int32_t vobType;
  const uint32_t vobObjectID;
  std::vector<std::unique_ptr<Vob>> child;

 protected:
  Vantor::Matrix4x4 pos;
  Vantor::Matrix4x4 local;
  Vob* const parent = nullptr;

 private:
  bool savesItself() const;
  bool skippedByLoad(uint16_t worldVersion) const;
  void recalculateThis();
};

// The most runtime objects one object tree makes. Records shared by reference multiply when a
// tree is built, so a small damaged file could otherwise ask for millions.
inline constexpr size_t maxVobsPerTree = 250000;
