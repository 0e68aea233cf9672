/*
 * Holds one script character as plain public data, which the script binding reaches by member
 * name. Array lengths come partly from the constants at the top of the class and partly from the
 * `count` constants in npc_enums.h, so a change there resizes the fields here. `type` and `flags`
 * are enums and bind as script integers through the specialisations in that same header.
 */
#pragma once
#include <skarda/addon/npc_enums.h>
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A character: its names, attributes, fight values, daily routine and script variables.
class INpc : public DaedalusInstance {
 public:
  static constexpr std::uint32_t name_count      = 5;
  static constexpr std::uint32_t hitchance_count = 5;
  static constexpr std::uint32_t mission_count   = 5;
  static constexpr std::uint32_t aivar_count     = 100;

  std::int32_t id{};
  std::string name[name_count]{};
  std::string slot;
  std::string effect;
  NpcType type{};
  NpcFlag flags{};
  // Indexed by the NpcAttribute constants: attribute[NpcAttribute::HITPOINTS_MAX] is element 1 of
  // 8.
  std::int32_t attribute[NpcAttribute::count]{};
  std::int32_t hitchance[hitchance_count]{};
  // Shares its indices with `damage`, so element DamageType::FIRE (3) stands for fire in both
  // arrays.
  std::int32_t protection[DamageType::count]{};
  std::int32_t damage[DamageType::count]{};
  std::int32_t damage_type{};
  std::int32_t guild{};
  std::int32_t level{};
  std::int32_t mission[mission_count]{};
  std::int32_t fight_tactic{};
  std::int32_t weapon{};
  std::int32_t voice{};
  std::int32_t voice_pitch{};
  std::int32_t body_mass{};
  std::int32_t daily_routine{};
  std::int32_t start_aistate{};
  std::string spawnpoint;
  std::int32_t spawn_delay{};
  std::int32_t senses{};
  std::int32_t senses_range{};
  std::int32_t aivar[aivar_count]{};
  std::string wp;
  std::int32_t exp{};
  std::int32_t exp_next{};
  std::int32_t lp{};
  std::int32_t bodystate_interruptable_override{};
  std::int32_t no_focus{};

  /// Binds the script class "C_NPC" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
