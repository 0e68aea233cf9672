// The least body and weapon members: what the record's construction, load and transformation
// need of them before the body and fight code give them their full form.
#include "npc.h"

#include <skarda/addon/npc.h>

bool Npc::closeWeapon(bool) {
  if (weaponSt == WeaponState::NoWeapon) return true;
  weaponSt         = WeaponState::NoWeapon;
  castLevel        = CS_NoCast;
  currentSpellCast = uint64_t(-1);
  castNextTime     = 0;
  if (hnpc != nullptr) hnpc->weapon = 0;
  return true;
}
