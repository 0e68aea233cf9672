/*
 * Builds the script that the other character scripts start from: state functions that return at
 * once, and one C_NPC instance per spec whose constructor stores its four numbers. Symbol indices
 * are gathered along the way for callers that need them.
 */
#include "characterscript.h"

#include "../gamescripts.h"

#include <skarda/script_types.h>

#include <utility>

namespace game_kit {

using Op = skarda::DaedalusOpcode;

skarda_kit::ScriptBuilder characterScript(const std::vector<CharacterSpec>& characters,
                                          std::map<std::string, uint32_t>* symbols) {
  skarda_kit::ScriptBuilder s = gameScript();
  std::map<std::string, uint32_t> made;
  for (const char* fn : {"ZS_TALK", "ZS_DEAD", "ZS_STAND"}) {
    made[fn] = s.function(fn);
    s.code().label(fn).op(Op::RSR);
  }
  for (const auto& c : characters) {
    made[c.name] = s.instance(c.name, "C_NPC", c.name);
    auto& code = s.code().label(c.name);
    code.pushi(c.guild).pushv("C_NPC.GUILD").op(Op::MOVI);
    code.pushi(c.level).pushv("C_NPC.LEVEL").op(Op::MOVI);
    code.pushi(c.damageType).pushv("C_NPC.DAMAGETYPE").op(Op::MOVI);
    code.pushi(c.type).pushv("C_NPC.NPCTYPE").op(Op::MOVI);
    code.op(Op::RSR);
  }
  // Replaces the caller's map whole, so entries it held before are gone.
  if (symbols != nullptr) *symbols = std::move(made);
  return s;
}

}  // namespace game_kit
