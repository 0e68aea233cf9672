#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace game_kit {

// One C_INFO entry of a kit script. Function fields name functions of the script; an empty name
// leaves the member 0, "-" gives an index that names no symbol.
struct DialogueEntry {
  std::string name;
  std::string npc;  // the offering character's instance
  int32_t nr        = 0;
  int32_t important = 0;
  int32_t permanent = 0;
  int32_t trade     = 0;
  std::string condition;
  std::string information;
  std::string description;
  // Made through a prototype of C_INFO instead of the class itself.
  bool viaPrototype = false;
  // The initialiser faults after it set the members above.
  bool faults = false;
};

// Symbol indexes by name, as the builder handed them out.
using SymbolIndexes = std::map<std::string, uint32_t>;

// Declares the entries with their initialisers, adding their indexes to `symbols`. Every
// character and function they name must be in `symbols` already.
void addDialogueEntries(skarda_kit::ScriptBuilder& s, const std::vector<DialogueEntry>& entries,
                        SymbolIndexes& symbols);

}  // namespace game_kit
