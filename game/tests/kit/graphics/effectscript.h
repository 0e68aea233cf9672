#pragma once

#include <skarda_kit/script_builder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace game_kit {

// One member an instance's initialiser sets: an int, a float or a text.
struct ScriptValue {
  std::string member;
  std::variant<int32_t, float, std::string> value;
};

// A script instance of a class of the effect scripts ("C_PARTICLEFX", "CFX_BASE",
// "C_PARTICLEFXEMITKEY"); members are named without the class ("VISNAME_S").
struct EffectInstance {
  std::string name;
  std::string cls;
  std::vector<ScriptValue> values;
};

// A compiled effect script with every class of the game's scripts and these instances, whose
// initialisers set the given members in order.
std::vector<std::byte> effectScript(const std::vector<EffectInstance>& instances);

}  // namespace game_kit
