#pragma once

#include "world/objects/interactive.h"
#include "world/objects/vobbundle.h"

#include <string>

namespace skarda {
class VFire;
}

// A usable object that shows a fire while its state is 1 or more: a tree of world objects from
// its own file, placed at a node of the object's model. The tree is never saved; a loaded
// burning fire place builds it anew.
class FirePlace : public Interactive {
 public:
  FirePlace(World& owner, const skarda::VFire& rec, Vob::Flags flags);

  void load(Serialize& fin);
  void moveEvent();
  void onStateChanged();

  const VobBundle& fireTree() const { return fireVobtree; }

 private:
  VobBundle fireVobtree;
  std::string fireVobtreeName;
  std::string fireSlot;
};
