#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game_kit {

// One C_ITEM instance of the kit: its constructor sets these members.
struct ItemSpec {
  std::string name;
  uint32_t mainFlag   = 0;
  uint32_t flags      = 0;
  int32_t value       = 0;
  int32_t damageTotal = 0;
  int32_t damageType  = 0;
  int32_t spell       = 0;
  int32_t magCircle   = 0;
  // An attribute minimum: index and value (0: none).
  int32_t condAtr   = 0;
  int32_t condValue = 0;
  // Edge protection, for the armour sums.
  int32_t protEdge = 0;
  std::string munition = {};
  std::string scheme   = {};
  std::string visual   = {};
  // The script material: 2 is metal, anything else sounds as wood.
  int32_t material = 0;
};

// The kit's items: swords one- and two-handed ("ITMW_SWORD", "ITMW_2H", "ITMW_AXE"), a strong
// sword needing strength 50 ("ITMW_HEAVY"), bow and arrows ("ITRW_BOW", "ITRW_ARROW"), crossbow
// and bolts ("ITRW_CROSSBOW", "ITRW_BOLT"), a bow without its arrows ("ITRW_LONGBOW", needs
// "ITRW_LONGARROW" that nobody carries), armour ("ITAR_LEATHER", edge protection 10), two rings
// "ITRI_ONE" "ITRI_TWO" and a third "ITRI_THREE", amulet, belt, shield, torch ("ITLSTORCH"),
// a rune of circle 2 ("ITRU_FIRE", spell 1 FIREBOLT, which flies) and a scroll ("ITSC_LIGHT", spell 0
// LIGHT, which does not), gold
// ("ITMI_GOLD", the trade currency), a mission item, a lock pick ("ITKE_LOCKPICK"), a key
// ("ITKE_DOOR"), food and a potion. Equipping, unequipping and using run the counting functions
// ON_EQUIP, ON_UNEQUIP and ON_STATE.
std::vector<ItemSpec> kitItems();

// The character script with the kit's items, TRADE_VALUE_MULTIPLIER 0.5, the refusal functions
// G_CanNotUse / G_CanNotCast (counting in G_CANNOTUSE_RUNS / G_CANNOTCAST_RUNS, the attribute and
// value of the last refusal in CANNOT_A and CANNOT_B) and player_trade_not_enough_gold (counting).
// The characters are "NPC_A" (guild 1) and "NPC_B" (guild 1).
// spells, when given, declares the spell instances in place of the kit's two.
skarda_kit::ScriptBuilder itemScript(const std::vector<ItemSpec>& items = kitItems(),
                                     const std::function<void(skarda_kit::ScriptBuilder&)>& spells = {});

}  // namespace game_kit
