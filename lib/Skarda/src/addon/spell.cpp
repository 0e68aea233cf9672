/*
 * Connects the twelve members of the script class C_SPELL to the fields of ISpell, after logging
 * the class. All of them are bound without a presence test, and apart from the time per mana they
 * are 32-bit integers, so a mix-up between two fields would compile unnoticed.
 */
#include <skarda/addon/registration.h>
#include <skarda/addon/spell.h>
#include <skarda/script.h>

namespace skarda {
void ISpell::register_(DaedalusScript& script) {
  log_script_class_registration("C_SPELL", "ISpell");
  script.register_member("C_SPELL.TIME_PER_MANA", &ISpell::time_per_mana);
  script.register_member("C_SPELL.DAMAGE_PER_LEVEL", &ISpell::damage_per_level);
  // Kept as a raw integer and not converted to one of the DamageType indices.
  script.register_member("C_SPELL.DAMAGETYPE", &ISpell::damage_type);
  script.register_member("C_SPELL.SPELLTYPE", &ISpell::spell_type);
  script.register_member("C_SPELL.CANTURNDURINGINVEST", &ISpell::can_turn_during_invest);
  script.register_member("C_SPELL.CANCHANGETARGETDURINGINVEST", &ISpell::can_change_target_during_invest);
  script.register_member("C_SPELL.ISMULTIEFFECT", &ISpell::is_multi_effect);
  // The TARGETCOLLECT members are stored just as the script gives them, with range and angles as
  // whole numbers and no limits applied.
  script.register_member("C_SPELL.TARGETCOLLECTALGO", &ISpell::target_collect_algo);
  script.register_member("C_SPELL.TARGETCOLLECTTYPE", &ISpell::target_collect_type);
  script.register_member("C_SPELL.TARGETCOLLECTRANGE", &ISpell::target_collect_range);
  script.register_member("C_SPELL.TARGETCOLLECTAZI", &ISpell::target_collect_azi);
  script.register_member("C_SPELL.TARGETCOLLECTELEV", &ISpell::target_collect_elev);
}
}  // namespace skarda
