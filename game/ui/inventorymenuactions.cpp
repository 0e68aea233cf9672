/*
 * Fills the table of callbacks through which the inventory window acts on a character: one moves
 * items in a given direction, one takes worn gear off and one uses an item.
 */
#include "inventorymenu.h"

#include "world/objects/interactive.h"
#include "world/objects/npc.h"

// The window only chooses what moves where; the character's own item transactions move it, with
// their price, gold and refusal rules.
InventoryMenu::Actions InventoryMenu::defaultActions() {
  Actions a;
  a.transfer = [](Npc& pl, Transfer how, Npc* other, Interactive* chest, size_t cls, size_t amount) {
    switch (how) {
      // Each direction needs at most one counterpart, so the other pointer may be null; a chest,
      // trade or victim move whose counterpart is null does nothing.
      case Transfer::PutIntoChest:
        if (chest != nullptr) pl.moveItem(cls, *chest, amount);
        break;
      case Transfer::TakeFromChest:
        if (chest != nullptr) pl.addItem(cls, *chest, amount);
        break;
      case Transfer::Sell:
        if (other != nullptr) pl.sellItem(cls, *other, amount);
        break;
      case Transfer::Buy:
        if (other != nullptr) pl.buyItem(cls, *other, amount);
        break;
      case Transfer::TakeFromVictim:
        if (other != nullptr) pl.addItem(cls, *other, amount);
        break;
      case Transfer::Drop:
        pl.dropItem(cls, amount);
        break;
    }
  };
  a.unequip = [](Npc& pl, size_t cls) { pl.unequipItem(cls); };
  a.use     = [](Npc& pl, size_t cls, uint8_t slotHint) { pl.useItem(cls, slotHint, false); };
  return a;
}
