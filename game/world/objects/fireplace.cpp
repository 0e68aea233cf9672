#include "fireplace.h"

#include <skarda/vobs/mob.h>

FirePlace::FirePlace(World& owner, const skarda::VFire& rec, Vob::Flags flags)
    : Interactive(owner, rec, flags), fireVobtreeName(rec.vob_tree), fireSlot(rec.slot) {
  stateChangedHook = [](Interactive& self) { static_cast<FirePlace&>(self).onStateChanged(); };
  movedHook        = [](Interactive& self) { static_cast<FirePlace&>(self).fireVobtree.setObjMatrix(self.mapBone(static_cast<FirePlace&>(self).fireSlot)); };
}

void FirePlace::load(Serialize& fin) {
  Interactive::load(fin);
  onStateChanged();
}

void FirePlace::moveEvent() {
  // The base runs the move hook, which places the fire.
  Interactive::moveEvent();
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
