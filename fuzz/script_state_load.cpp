// The script's three save entries through their readers, into a binding over the fixture script
// and level; then the guild lookups between characters of every guild, and a save. What loaded
// must save again to bytes a fresh binding loads and saves unchanged.
// Read failures and the script library's access errors are expected outcomes; crashes, leaks,
// hangs and huge allocations are not.
#include "quiet_console.h"
#include "script_state_shell.h"

#include "world/objects/npc.h"

#include <skarda/addon/npc.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

ScriptStateFuzz::Shell* shell = nullptr;

void askGuilds(ScriptStateFuzz::Game& g) {
  Npc& a = *g.level.a;
  Npc& b = *g.level.holder;
  for (int32_t ga : {-1, 0, 1, 2, 3, 1 << 20}) {
    for (int32_t gb : {-1, 0, 2, 7}) {
      a.hnpc->guild = ga;
      b.hnpc->guild = gb;
      (void)g.script->guildAttitude(a, b);
      (void)g.script->personAttitude(a, b);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzConsole::quiet(argc, argv);
  shell = new ScriptStateFuzz::Shell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const game_kit::ScriptStateEntries in = ScriptStateFuzz::split(data, size);
  ScriptStateFuzz::Game g;
  try {
    game_kit::loadScriptState(*g.script, in);
  } catch (const std::exception&) {
    // What was read before the failure stays; the game is still whole.
  }
  if (g.script->guildAttitudes().size() != g.script->guildCount() * g.script->guildCount()) std::abort();
  askGuilds(g);
  const game_kit::ScriptStateEntries saved = game_kit::saveScriptState(*g.script);

  ScriptStateFuzz::Game again;
  game_kit::loadScriptState(*again.script, saved);
  if (game_kit::saveScriptState(*again.script) != saved) std::abort();
  return 0;
}
