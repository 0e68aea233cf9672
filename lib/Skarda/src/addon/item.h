/*
 * Defines the C++ side of a script item as plain public data, which register_ ties to the script
 * class. Fields with several slots are fixed arrays whose lengths come from the constants at the
 * top or from DamageType::count. All numbers start at zero and all strings empty, so a field the
 * script does not set has a defined value.
 */
#pragma once
#include <skarda/addon/item_flag.h>
#include <skarda/addon/npc_enums.h>
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// An item: its names, value, damage and protection, the conditions and changes of wearing it, and
/// how it shows in the world and the inventory.
class IItem : public DaedalusInstance {
 public:
  // Shared length of the cond_ and change_ arrays, so an index from 0 to 2 is valid in all four.
  static constexpr std::uint32_t condition_count = 3;
  static constexpr std::uint32_t state_count     = 4;
  // Length of both text and count, which gives each text line, 0 to 5, a number of its own.
  static constexpr std::uint32_t text_count      = 6;

  std::int32_t id{};
  std::string name;
  std::string name_id;
  std::int32_t hp{};
  std::int32_t hp_max{};
  std::int32_t main_flag{};
  ItemFlag flags{};
  std::int32_t weight{};
  std::int32_t value{};
  std::int32_t damage_type{};
  std::int32_t damage_total{};
  std::int32_t damage[DamageType::count]{};
  std::int32_t wear{};
  std::int32_t protection[DamageType::count]{};
  std::int32_t nutrition{};
  std::int32_t cond_atr[condition_count]{};
  std::int32_t cond_value[condition_count]{};
  std::int32_t change_atr[condition_count]{};
  std::int32_t change_value[condition_count]{};
  std::int32_t magic{};
  std::int32_t on_equip{};
  std::int32_t on_unequip{};
  std::int32_t on_state[state_count]{};
  std::int32_t owner{};
  std::int32_t owner_guild{};
  std::int32_t disguise_guild{};
  std::string visual;
  std::string visual_change;
  // Bound only if the script declares C_ITEM.EFFECT.
  std::string effect;
  std::int32_t visual_skin{};
  std::string scheme_name;
  std::int32_t material{};
  std::int32_t munition{};
  std::int32_t spell{};
  std::int32_t range{};
  std::int32_t mag_circle{};
  std::string description;
  std::string text[text_count]{};
  std::int32_t count[text_count]{};
  // This field and the four after it are bound as a group, only if the script declares
  // C_ITEM.INV_ZBIAS.
  std::int32_t inv_zbias{};
  std::int32_t inv_rot_x{};
  std::int32_t inv_rot_y{};
  std::int32_t inv_rot_z{};
  std::int32_t inv_animate{};

  /// Binds the script class "C_ITEM" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
