// The script's three save entries through their readers, into a binding over the fixture script
// and level; then the guild lookups between characters of every guild, and a save. What loaded
// must save again to bytes a binding back at its start loads and saves unchanged.
// Read failures and the script library's access errors are expected outcomes; crashes, leaks,
// hangs and huge allocations are not.
#include "default_flags.h"
#include "script_state_shell.h"

#include "world/objects/npc.h"

#include <skarda/addon/npc.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

ScriptStateFuzz::Shell* shell = nullptr;

// A binding over the fixture level kept for the whole run, and its state as it was made: setting
// up a binding costs twenty times the input's own work. Loading that state again is the binding's
// reset.
struct Kept {
  ScriptStateFuzz::Game game;
  game_kit::ScriptStateEntries fresh = game_kit::saveScriptState(*game.script);

  GameScript& reset() {
    game_kit::loadScriptState(*game.script, fresh);
    return *game.script;
  }
};

Kept* first = nullptr;
Kept* again = nullptr;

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
  FuzzFlags::defaults(argc, argv);
  shell = new ScriptStateFuzz::Shell();
  first = new Kept();
  again = new Kept();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const game_kit::ScriptStateEntries in = ScriptStateFuzz::split(data, size);
  // The reset is checked where a state it missed would pass unseen: in the first binding, whose
  // save the second only repeats.
  GameScript& gs = first->reset();
  if (game_kit::saveScriptState(gs) != first->fresh) std::abort();
  try {
    game_kit::loadScriptState(gs, in);
  } catch (const std::exception&) {
    // What was read before the failure stays; the game is still whole.
  }
  if (gs.guildAttitudes().size() != gs.guildCount() * gs.guildCount()) std::abort();
  askGuilds(first->game);
  const game_kit::ScriptStateEntries saved = game_kit::saveScriptState(gs);

  GameScript& back = again->reset();
  game_kit::loadScriptState(back, saved);
  if (game_kit::saveScriptState(back) != saved) std::abort();
  return 0;
}
