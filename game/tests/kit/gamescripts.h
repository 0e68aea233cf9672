#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <map>
#include <string>

namespace game_kit {

// The least game script a session accepts: the script classes of the library and the five global
// instances (SELF, OTHER, VICTIM, HERO as characters, ITEM as an item) and the two spell tables;
// `without` leaves one of these out by name.
skarda_kit::ScriptBuilder gameScript(const std::string& without = {});

// The engine-memory script packages (their markers and every function the layer replaces), so
// the script gets that layer.
void addEngineMemoryMarkers(skarda_kit::ScriptBuilder& s);

// Character instances "NPC_1" to "NPC_<count>", each with an instance function that only returns;
// their symbol indexes by name.
std::map<std::string, uint32_t> addCharacters(skarda_kit::ScriptBuilder& s, int count);

}  // namespace game_kit
