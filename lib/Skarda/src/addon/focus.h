#pragma once
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// Ranges and angles within which characters, items and interactive objects can be focused.
class IFocus : public DaedalusInstance {
 public:
  float npc_longrange{};
  float npc_range1{};
  float npc_range2{};
  float npc_azi{};
  float npc_elevdo{};
  float npc_elevup{};
  std::int32_t npc_prio{};
  float item_range1{};
  float item_range2{};
  float item_azi{};
  float item_elevdo{};
  float item_elevup{};
  std::int32_t item_prio{};
  float mob_range1{};
  float mob_range2{};
  float mob_azi{};
  float mob_elevdo{};
  float mob_elevup{};
  std::int32_t mob_prio{};

  /// Binds the script class "C_FOCUS" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
