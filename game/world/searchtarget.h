#pragma once

#include <cstdint>

// How a spell or the focus gathers its targets, as the script's spell records number it.
enum TargetCollect : int32_t {
  TARGET_COLLECT_NONE                  = 0,
  TARGET_COLLECT_CASTER                = 1,
  TARGET_COLLECT_FOCUS                 = 2,
  TARGET_COLLECT_ALL                   = 3,
  TARGET_COLLECT_FOCUS_FALLBACK_NONE   = 4,
  TARGET_COLLECT_FOCUS_FALLBACK_CASTER = 5,
  TARGET_COLLECT_ALL_FALLBACK_NONE     = 6,
  TARGET_COLLECT_ALL_FALLBACK_CASTER   = 7,
};

// Which kinds of thing a spell or a search may pick; a bit set.
enum TargetType : int32_t {
  TARGET_TYPE_ALL    = 1,
  TARGET_TYPE_ITEMS  = 2,
  TARGET_TYPE_NPCS   = 4,
  TARGET_TYPE_ORCS   = 8,
  TARGET_TYPE_HUMANS = 16,
  TARGET_TYPE_UNDEAD = 32,
};
