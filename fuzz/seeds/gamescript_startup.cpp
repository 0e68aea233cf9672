// Writes the first corpus of fuzz_gamescript_startup: a complete second-edition script with its side
// scripts, the first edition's, one with a 4 x 4 attitude table inside a wider guild count, one with
// counts out of range and constants of the wrong type, and one lacking its spell tables.
#include "seedfolder.h"

#include "../gamescript_startup_input.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace gamescript_fuzz;

// Takes the input by value, so running io on it leaves the caller's object alone. The byte layout
// comes from io, not from this function.
void save(const std::filesystem::path& dir, const char* name, StartupInput in) {
  Writer w;
  in.io(w);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(w.bytes.data()), std::streamsize(w.bytes.size()));
}

// The base for every seed here. Its parts depend on each other: 16 attitudes fill a 4 x 4 table
// for gilMax 4, and tabAnzahl is 16 to match.
StartupInput complete() {
  StartupInput in;
  in.present = ~0u & ~(FaultingFocus | FaultingSpell | FirstEditionSet);
  in.gilMax  = 4;
  in.tabAnzahl = 16;
  in.attitudes = {3, 2, 0, 1, 2, 3, 1, 0, 0, 1, 3, 2, 1, 0, 2, 3};
  in.spellNames = {"LIGHT", "FIREBOLT", "HEAL", std::string(200, 'Q')};
  in.aniLetters = {"SLE", "FBT", "HEA", "XXX"};
  in.spellInstances = {0, 1, 3};
  in.currency   = "ITMI_GOLD";
  in.tradeMult  = 0.5f;
  in.viewTime   = 80.f;
  in.critMult   = 3;
  // The list has an empty field between two commas and another after the last one.
  in.mobList    = "BENCH,CHAIR,,THRONE,";
  in.voices     = {1, 12, 65535};
  in.svmText    = "$SmallTalk01";
  in.maxFightAi = 4;
  in.fightAiIds = {3, 4, 5, 9, 10};
  in.cameras    = {"CAMMODNORMAL", "CAMMODMOBBENCH", "CAMMODMOBDEFAULT"};
  in.sounds     = {"SFX_DOOR", "sfx_door"};
  in.themes     = {"SYS_MENU", "OW_DAY_STD"};
  in.particles  = {"FIRE", "FIRE_PFX", "SMOKE"};
  in.effects    = {"SPELLFX_LIGHT", "SPELLFX_FIREBOLT", "SELF_VFX"};
  in.effectCreates = {1, 0xFF, 2};
  in.spellIds   = {0, 1, 2, 3, 4, -1};
  // The first speech is svmText in capitals; the others lack the dollar sign, lack the name, are
  // empty or name another line. The five speechVoices below match them in number.
  in.speeches   = {"$SMALLTALK01", "SMALLTALK01", "$", "", "$NOSUCHLINE"};
  in.speechVoices = {12, 12, 12, -1, 1};
  in.names      = {"BENCH", "FIRE.PFX", ".PFX", "firebolt", "SFX_DOOR", "SYS_MENU", "THRONE"};
  // Clears one more flag from the mask set at the top; the wide-guilds seed turns it on again.
  in.present &= ~EngineMemory;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  save(dir, "complete", complete());

  // Each variant starts from a new complete(), so its changes do not reach the next one.
  StartupInput first = complete();
  first.firstEdition = 1;
  first.present |= FirstEditionSet;
  save(dir, "first-edition", first);

  StartupInput wide = complete();
  // Only the guild count grows: tabAnzahl stays 16, so the table is still 4 x 4 although 66 * 66
  // would be 4356 values.
  wide.gilMax       = 66;
  wide.present |= EngineMemory | FaultingFocus;
  save(dir, "wide-guilds", wide);

  StartupInput odd = complete();
  // 1 << 30 still fits a signed 32-bit integer, but its square, 2 to the 60th, does not.
  odd.gilMax       = 1 << 30;
  odd.tabAnzahl    = -5;
  odd.maxFightAi   = 1 << 30;
  odd.retyped      = TradeMult | ViewTime | CritMult | MobLists | MaxFightAi;
  // Keeps the first three values, 3, 2 and 0, which is less than one row of four.
  odd.attitudes.resize(3);
  save(dir, "out-of-range", odd);

  StartupInput broken = complete();
  // Clears two flags and then sets one that complete() leaves out; the rest of the script stays as
  // it was.
  broken.present &= ~(SpellLetters | Globals);
  broken.present |= FaultingSpell;
  save(dir, "broken", broken);
  return 0;
}
