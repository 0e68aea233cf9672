#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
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
// "ZS_DEAD") and a state function "ZS_STAND".
skarda_kit::ScriptBuilder characterScript(const std::vector<CharacterSpec>& characters);

}  // namespace game_kit
