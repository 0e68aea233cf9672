/*
 * Binds the script's character class to the C++ character, field by field. The fields up to LP are
 * bound unconditionally. What follows depends on the symbols found in the loaded script, so one
 * function serves scripts with and without these additions. The script therefore has to be loaded
 * before this runs, or the tests find nothing.
 */
#include <skarda/addon/npc.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void INpc::register_(DaedalusScript& script) {
  log_script_class_registration("C_NPC", "INpc");
  script.register_member("C_NPC.ID", &INpc::id);
  script.register_member("C_NPC.NAME", &INpc::name);
  script.register_member("C_NPC.SLOT", &INpc::slot);
  // The string has to match the script's name and the pointer the C++ name, and the two may
  // differ, as here.
  script.register_member("C_NPC.NPCTYPE", &INpc::type);
  script.register_member("C_NPC.FLAGS", &INpc::flags);
  script.register_member("C_NPC.ATTRIBUTE", &INpc::attribute);
  script.register_member("C_NPC.PROTECTION", &INpc::protection);
  script.register_member("C_NPC.DAMAGE", &INpc::damage);
  script.register_member("C_NPC.DAMAGETYPE", &INpc::damage_type);
  script.register_member("C_NPC.GUILD", &INpc::guild);
  script.register_member("C_NPC.LEVEL", &INpc::level);
  script.register_member("C_NPC.MISSION", &INpc::mission);
  script.register_member("C_NPC.FIGHT_TACTIC", &INpc::fight_tactic);
  script.register_member("C_NPC.WEAPON", &INpc::weapon);
  script.register_member("C_NPC.VOICE", &INpc::voice);
  script.register_member("C_NPC.VOICEPITCH", &INpc::voice_pitch);
  script.register_member("C_NPC.BODYMASS", &INpc::body_mass);
  script.register_member("C_NPC.DAILY_ROUTINE", &INpc::daily_routine);
  script.register_member("C_NPC.START_AISTATE", &INpc::start_aistate);
  script.register_member("C_NPC.SPAWNPOINT", &INpc::spawnpoint);
  script.register_member("C_NPC.SPAWNDELAY", &INpc::spawn_delay);
  script.register_member("C_NPC.SENSES", &INpc::senses);
  script.register_member("C_NPC.SENSES_RANGE", &INpc::senses_range);
  script.register_member("C_NPC.AIVAR", &INpc::aivar);
  script.register_member("C_NPC.WP", &INpc::wp);
  script.register_member("C_NPC.EXP", &INpc::exp);
  script.register_member("C_NPC.EXP_NEXT", &INpc::exp_next);
  script.register_member("C_NPC.LP", &INpc::lp);
  // HITCHANCE alone decides for the three fields; a new optional field that can occur without it
  // needs a test of its own.
  if (script.find_symbol_by_name("C_NPC.HITCHANCE") != nullptr) {
    script.register_member("C_NPC.HITCHANCE", &INpc::hitchance);
    script.register_member("C_NPC.BODYSTATEINTERRUPTABLEOVERRIDE", &INpc::bodystate_interruptable_override);
    script.register_member("C_NPC.NOFOCUS", &INpc::no_focus);
  }
  // Independent of the group above, so a script with only EFFECT still gets it bound.
  if (script.find_symbol_by_name("C_NPC.EFFECT") != nullptr) {
    script.register_member("C_NPC.EFFECT", &INpc::effect);
  }
}
}  // namespace skarda
