#pragma once

#include <cstdint>

class GameScript;

// Whether a spell id indexes the game script's table of spell names. A rune or scroll of a mod's
// inconsistent data may name any id; every lookup by id asks here first, and an id outside the
// table is logged once per binding, not on each of the frames that ask about it.
class SpellIdCheck final {
 public:
  static bool known(GameScript& script, int32_t id);
  // Drops what was logged for a binding that goes away.
  static void forget(const GameScript& script);
};
