#include "gamescripts.h"

#include "packagescript.h"

#include <skarda_kit/addon_classes.h>

namespace game_kit {

using Type = skarda::DaedalusDataType;

skarda_kit::ScriptBuilder gameScript(const std::string& without) {
  skarda_kit::ScriptBuilder s;
  skarda_kit::declare_all_addon_classes(s);
  // Instances are indexed by code address too: far-off addresses keep them off the functions.
  std::int32_t address = 0x7FFF0000;
  for (const char* name : {"SELF", "OTHER", "ITEM", "VICTIM", "HERO"}) {
    if (without == name) continue;
    const auto i              = s.instance(name, std::string(name) == "ITEM" ? "C_ITEM" : "C_NPC", {}, false);
    s.record(i).address_label = {};
    s.record(i).word          = address++;
  }
  // The spell tables every game script must have (the ids of the tests' spells: 0 and 1).
  if (without != "spellFxInstanceNames") s.string_const("SPELLFXINSTANCENAMES", {"LIGHT", "FIREBOLT"});
  if (without != "spellFxAniLetters") s.string_const("SPELLFXANILETTERS", {"SLE", "FBT"});
  return s;
}

void addEngineMemoryMarkers(skarda_kit::ScriptBuilder& s) {
  addEnginePackages(s);
}

std::map<std::string, uint32_t> addCharacters(skarda_kit::ScriptBuilder& s, int count) {
  std::map<std::string, uint32_t> idx;
  for (int id = 1; id <= count; ++id) {
    const std::string name = "NPC_" + std::to_string(id);
    idx[name]              = s.instance(name, "C_NPC", name);
    s.code().label(name).op(skarda::DaedalusOpcode::RSR);
  }
  return idx;
}

}  // namespace game_kit
