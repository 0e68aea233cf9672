#pragma once
#include <skarda/addon/menu_enums.h>
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A menu: its background, placement and the names of its items.
class IMenu : public DaedalusInstance {
 public:
  static constexpr std::uint8_t item_count = 150;

  std::string back_pic;
  std::string back_world;
  std::int32_t pos_x{};
  std::int32_t pos_y{};
  std::int32_t dim_x{};
  std::int32_t dim_y{};
  std::int32_t alpha{};
  std::string music_theme;
  std::int32_t event_timer_msec{};
  std::string items[item_count]{};
  MenuFlag flags{};
  std::int32_t default_outgame{};
  std::int32_t default_ingame{};

  /// Binds the script class "C_MENU" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
