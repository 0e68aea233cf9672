#pragma once

#include <skarda_kit/script_builder.h>

#include <string>
#include <vector>

namespace game_kit {

// One script function of the memory-access packages that the engine-memory layer replaces, with
// the signature the layer expects. `conditional` ones are replaced only when a script has them.
struct PackageFunction {
  std::string name;
  skarda::DaedalusDataType result;
  std::vector<skarda::DaedalusDataType> params;
  bool conditional = false;
};

// Every function the layer replaces, and the package functions it relies on without replacing
// (MEM_Label, MEM_InitAll).
const std::vector<PackageFunction>& packageFunctions();

// The packages as a script sees them: the six marker symbols, the loop markers END, BREAK and
// CONTINUE, and every function of the table with a body that only returns, each with a caller
// "CALL_" + name of the same signature that leaves its arguments on the stack for the function
// (called through BL, so replacements run).
// `without` leaves out one function or marker by name.
void addEnginePackages(skarda_kit::ScriptBuilder& s, const std::string& without = {});

}  // namespace game_kit
