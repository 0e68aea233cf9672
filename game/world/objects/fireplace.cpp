#include "fireplace.h"

#include <skarda/vobs/mob.h>

FirePlace::FirePlace(World& owner, const skarda::VFire& rec, Vob::Flags flags)
    : Interactive(owner, rec, flags), fireVobtreeName(rec.vob_tree), fireSlot(rec.slot) {}

void FirePlace::load(Serialize& fin) {
  Interactive::load(fin);
  onStateChanged();
}

void FirePlace::moveEvent() {
  Interactive::moveEvent();
  fireVobtree.setObjMatrix(mapBone(fireSlot));
}

void FirePlace::onStateChanged() {
  if (state < 1 || world == nullptr) {
    fireVobtree = VobBundle();
    return;
  }
  // The old tree goes before the new one is built, so two trees never exist at once.
  fireVobtree = VobBundle();
  fireVobtree = VobBundle(*world, fireVobtreeName, Vob::Startup);
  fireVobtree.setObjMatrix(mapBone(fireSlot));
}
