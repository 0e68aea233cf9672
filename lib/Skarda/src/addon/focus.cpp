/*
 * Connects the members of the script class C_FOCUS to the fields of IFocus. Characters, items and
 * interactive objects each have their own group with two ranges, an azimuth, two elevation limits
 * and a priority, so one kind can be tuned without touching the others.
 */
#include <skarda/addon/focus.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IFocus::register_(DaedalusScript& script) {
  log_script_class_registration("C_FOCUS", "IFocus");
  // Only the NPC group has this extra range; the item and mob groups start at RANGE1.
  script.register_member("C_FOCUS.NPC_LONGRANGE", &IFocus::npc_longrange);
  script.register_member("C_FOCUS.NPC_RANGE1", &IFocus::npc_range1);
  script.register_member("C_FOCUS.NPC_RANGE2", &IFocus::npc_range2);
  script.register_member("C_FOCUS.NPC_AZI", &IFocus::npc_azi);
  script.register_member("C_FOCUS.NPC_ELEVDO", &IFocus::npc_elevdo);
  script.register_member("C_FOCUS.NPC_ELEVUP", &IFocus::npc_elevup);
  // The priorities are 32-bit integers, unlike the float ranges and angles around them.
  script.register_member("C_FOCUS.NPC_PRIO", &IFocus::npc_prio);
  script.register_member("C_FOCUS.ITEM_RANGE1", &IFocus::item_range1);
  script.register_member("C_FOCUS.ITEM_RANGE2", &IFocus::item_range2);
  script.register_member("C_FOCUS.ITEM_AZI", &IFocus::item_azi);
  script.register_member("C_FOCUS.ITEM_ELEVDO", &IFocus::item_elevdo);
  script.register_member("C_FOCUS.ITEM_ELEVUP", &IFocus::item_elevup);
  script.register_member("C_FOCUS.ITEM_PRIO", &IFocus::item_prio);
  script.register_member("C_FOCUS.MOB_RANGE1", &IFocus::mob_range1);
  script.register_member("C_FOCUS.MOB_RANGE2", &IFocus::mob_range2);
  script.register_member("C_FOCUS.MOB_AZI", &IFocus::mob_azi);
  script.register_member("C_FOCUS.MOB_ELEVDO", &IFocus::mob_elevdo);
  script.register_member("C_FOCUS.MOB_ELEVUP", &IFocus::mob_elevup);
  script.register_member("C_FOCUS.MOB_PRIO", &IFocus::mob_prio);
}
}  // namespace skarda
