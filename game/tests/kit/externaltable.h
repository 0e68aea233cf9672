#pragma once

#include "scriptimages.h"

#include <skarda_kit/script_builder.h>

#include <cstddef>
#include <string>
#include <vector>

namespace game_kit {

// How a game-script external takes or gives a value. Bool is an int of the script that the game's
// body gives as true or false.
enum class Kind { Void, Int, Bool, Float, String, Npc, Item, Instance };

// One external of the game script as the game's own script declares it.
struct GameExternal {
  std::string name;  // lower case
  Kind result;
  std::vector<Kind> params;
};

// The game script's externals, every one the game binds, in the order it binds them.
const std::vector<GameExternal>& gameExternals();

// The kind's name as the binding describes its bodies ("void", "int", "bool", "C_NPC", ...).
std::string kindName(Kind k);

// The script declaration of an external: upper-case name, bool and int both as int, every
// instance class as an instance.
ExternalDecl declarationOf(const GameExternal& e);

// Declares every game external (with a caller "CALL_" + name for each), except those named in
// `skip` (upper or lower case).
void declareGameExternals(skarda_kit::ScriptBuilder& s, const std::vector<std::string>& skip = {});

// What an int or bool external gives the script when its character or item is missing (lower-case
// name): 0 but for the exceptions the character externals share.
int missingFallback(const std::string& name);

}  // namespace game_kit
