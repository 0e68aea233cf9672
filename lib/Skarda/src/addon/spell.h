#pragma once
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// How a spell is invested, whom it targets and what damage it deals.
class ISpell : public DaedalusInstance {
 public:
  float time_per_mana{};
  std::int32_t damage_per_level{};
  std::int32_t damage_type{};
  std::int32_t spell_type{};
  std::int32_t can_turn_during_invest{};
  std::int32_t can_change_target_during_invest{};
  std::int32_t is_multi_effect{};
  std::int32_t target_collect_algo{};
  std::int32_t target_collect_type{};
  std::int32_t target_collect_range{};
  std::int32_t target_collect_azi{};
  std::int32_t target_collect_elev{};

  /// Binds the script class "C_SPELL" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
