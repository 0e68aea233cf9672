#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameScript;
class GameSession;
class Item;
class Npc;
class World;

namespace game_kit {

// A game script with state worth saving: three guilds with the attitude table GIL_ATTITUDES,
// variables VAR_INT[3], VAR_FLOAT[2], VAR_STRING[2], the constant CONST_INT, the instance variables
// VAR_NPC, VAR_HERO, VAR_WORLDITEM, VAR_HELD, VAR_EMPTY and VAR_LOSTITEM, characters NPC_A, NPC_B
// and NPC_C, items IT_APPLE and IT_SWORD, and "initPerceptions", which stores 4242 in VAR_INT[0].
skarda_kit::ScriptBuilder scriptStateScript();

// A level made in code for that script, put into the session: NPC_A at the origin, the player
// NPC_B, NPC_C carrying three IT_APPLE and one IT_SWORD, and an IT_APPLE lying in the level.
struct ScriptStateLevel {
  ScriptStateLevel(GameSession& session, GameScript& gs);
  World& world;
  Npc* a      = nullptr;
  Npc* hero   = nullptr;
  Npc* holder = nullptr;
  Item* lying = nullptr;
};

// Gives the script's variables values and binds its instance variables: VAR_NPC to NPC_A,
// VAR_HERO to the player, VAR_WORLDITEM to the lying apple, VAR_HELD to NPC_C's sword; VAR_EMPTY
// and VAR_LOSTITEM stay null.
void fillScriptState(GameScript& gs, ScriptStateLevel& level);

// The three entries of the script's state as a save writes them.
struct ScriptStateEntries {
  std::vector<uint8_t> perc, quests, daedalus;
  bool operator==(const ScriptStateEntries&) const = default;
};
ScriptStateEntries saveScriptState(GameScript& gs);
// Reads them back in the session's order; the readers' errors reach the caller.
void loadScriptState(GameScript& gs, const ScriptStateEntries& e);

}  // namespace game_kit
