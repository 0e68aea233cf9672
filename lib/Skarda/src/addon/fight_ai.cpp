/*
 * Binds the whole move array of IFightAi to one script member, C_FIGHTAI.MOVE.
 */
#include <skarda/addon/fight_ai.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IFightAi::register_(DaedalusScript& script) {
  log_script_class_registration("C_FIGHTAI", "IFightAi");
  script.register_member("C_FIGHTAI.MOVE", &IFightAi::move);
}
}  // namespace skarda
