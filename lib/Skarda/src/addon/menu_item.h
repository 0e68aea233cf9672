#pragma once
#include <skarda/addon/menu_enums.h>
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// One item of a menu: its texts, look, placement and what it does when selected or changed.
class IMenuItem : public DaedalusInstance {
 public:
  static constexpr std::uint32_t text_count          = 10;
  static constexpr std::uint32_t select_action_count = 5;
  static constexpr std::uint32_t event_action_count  = 10;
  static constexpr std::uint32_t user_item_count     = 4;

  std::string fontname;
  std::string text[text_count]{};
  std::string backpic;
  std::string alphamode;
  std::int32_t alpha{};
  MenuItemType type{};
  /// Each entry's low 8 bits are a `MenuItemSelectAction`, whose argument is the string of the
  /// same index in `on_sel_action_s`.
  std::int32_t on_sel_action[select_action_count]{};
  std::string on_sel_action_s[select_action_count]{};
  std::string on_chg_set_option;
  std::string on_chg_set_option_section;
  /// Script function symbols, indexed by `MenuItemSelectEvent`.
  std::int32_t on_event_action[event_action_count]{};
  std::int32_t pos_x{};
  std::int32_t pos_y{};
  std::int32_t dim_x{};
  std::int32_t dim_y{};
  float size_start_scale{};
  MenuItemFlag flags{};
  float open_delay_time{};
  float open_duration{};
  float user_float[user_item_count]{};
  std::string user_string[user_item_count]{};
  std::int32_t frame_posx{};
  std::int32_t frame_posy{};
  std::int32_t frame_sizex{};
  std::int32_t frame_sizey{};
  std::string hide_if_option_section_set;
  std::string hide_if_option_set;
  std::int32_t hide_on_value{};

  /// Binds the script class "C_MENU_ITEM" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
