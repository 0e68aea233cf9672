#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>

class Npc;

// One perception a character sends, queued until the world's next tick.
struct PerceptionMsg {
  int32_t what = 0;
  Vantor::Vec3 pos;
  Npc* self     = nullptr;
  Npc* other    = nullptr;
  Npc* victim   = nullptr;
  uint64_t item = uint64_t(-1);
};
