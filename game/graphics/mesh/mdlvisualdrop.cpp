/*
 * Moves a fighting character's weapon or shield from the inventory into the world, and plays the
 * sound and effect of a blocked blow. The fight mode decides what may be dropped, and each of
 * these actions takes its place from the sword's bone.
 */
#include "mdlvisual.h"

#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

namespace {

// The item lands where the sword's bone is, whatever is dropped: the hand that holds it in a fight.
void dropAt(Npc& npc, const Item* itm, const Vantor::Matrix4x4& at) {
  if (itm == nullptr) return;
  // Read before the item leaves the inventory, so that nothing after delItem depends on itm.
  const size_t cls = itm->clsId();
  if (Item* dropped = npc.world().addItemDyn(cls, at, npc.instanceSymbol())) dropped->setCount(1);
  npc.delItem(cls, 1);
}

}  // namespace

void MdlVisual::dropWeapon(Npc& npc) {
  const Item* itm = nullptr;
  switch (fgtMode) {
    case WeaponState::W1H:
    case WeaponState::W2H:
      itm = npc.currentMeleeWeapon();
      break;
    case WeaponState::Bow:
    case WeaponState::CBow:
      itm = npc.currentRangedWeapon();
      break;
    default:
      // With no weapon drawn, with fists or in Mage mode there is nothing in hand to drop.
      return;
  }
  dropAt(npc, itm, boneMatrix(sword.boneId));
}

void MdlVisual::dropShield(Npc& npc) {
  if (fgtMode != WeaponState::W1H && fgtMode != WeaponState::W2H) return;
  dropAt(npc, npc.currentShield(), boneMatrix(sword.boneId));
}

void MdlVisual::emitBlockEffect(Npc& dest, Npc& source) {
  const Item* blocker = dest.activeWeapon();
  const Item* weapon  = source.activeWeapon();
  // Both materials are needed to choose the effect, so an unarmed side means none.
  if (blocker == nullptr || weapon == nullptr) return;
  Sound snd = source.world().addWeaponBlkEffect(ItemMaterial(weapon->handle().material),
                                                ItemMaterial(blocker->handle().material), boneMatrix(sword.boneId));
  snd.play();
}
