#pragma once

#include "world/vob.h"

#include <memory>
#include <string_view>

namespace skarda {
class VFire;
class VMovableObject;
}  // namespace skarda

class FirePlace;
class Interactive;

// A usable object's place in a level's object tree. The object itself keeps no vtable (see
// Interactive), so the tree holds it through this node: the node's matrix, its save entry and the
// routine states that walk the tree reach the object here. Made by the object factory for the
// usable-object and fire records.
class InteractiveVob : public Vob {
 public:
  InteractiveVob(Vob* parent, World& owner, const skarda::VMovableObject& rec, Flags flags);
  InteractiveVob(Vob* parent, World& owner, const skarda::VFire& rec, Flags flags);
  ~InteractiveVob() override;

  // The node's fields, then the object's, in one entry.
  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;
  bool setMobState(std::string_view scheme, int32_t state) override;
  float extendedSearchRadius() const override;
  void moveEvent() override;

  Interactive& object() { return *mob; }
  const Interactive& object() const { return *mob; }
  // The object as a fire place; null for every other kind.
  FirePlace* firePlace() const { return fire.get(); }

 private:
  // One of the two holds the object: without a vtable, a fire place must be destroyed as one.
  std::unique_ptr<Interactive> plain;
  std::unique_ptr<FirePlace> fire;
  Interactive* mob = nullptr;
};
