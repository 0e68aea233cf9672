#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <string>

namespace game_kit {

// One C_FOCUS record: ranges in centimetres, cones in degrees, a negative priority switches that
// kind off.
struct FocusRecord {
  std::string name;  // Focus_Normal, Focus_Melee, Focus_Ranged or Focus_Magic
  float npcRange1 = 0, npcRange2 = 0, npcAzi = 0, npcLongRange = 0;
  int32_t npcPrio  = 0;
  float itemRange1 = 0, itemRange2 = 0, itemAzi = 0;
  int32_t itemPrio = 0;
  float mobRange1 = 0, mobRange2 = 0, mobAzi = 0;
  int32_t mobPrio = 0;
};
void addFocus(skarda_kit::ScriptBuilder& s, const FocusRecord& f);

// A C_SPELL instance named "SPELL_" + the name its id has in SPELLFXINSTANCENAMES.
void addSpell(skarda_kit::ScriptBuilder& s, const std::string& name, int32_t spellType, int32_t collectAlgo = 0,
              int32_t collectType = 0);

// A void function that adds 1 to the int variable of the same name + "_RUNS" each time it runs;
// its symbol index.
uint32_t addCountingFunction(skarda_kit::ScriptBuilder& s, const std::string& name);

}  // namespace game_kit
