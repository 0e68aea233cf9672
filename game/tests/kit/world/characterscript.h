#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace game_kit {

// A character instance of the kit script: its constructor sets these members of C_NPC.
struct CharacterSpec {
  std::string name;
  int32_t guild      = 0;
  int32_t level      = 0;
  int32_t damageType = 0;
  int32_t type       = 0;
};

// The least game script with the character instances, the talk and death states ("ZS_TALK",
// "ZS_DEAD") and a state function "ZS_STAND". symbols, when given, gets their symbol indices by name.
skarda_kit::ScriptBuilder characterScript(const std::vector<CharacterSpec>& characters,
                                          std::map<std::string, uint32_t>* symbols = nullptr);

}  // namespace game_kit
