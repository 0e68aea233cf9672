/*
 * Gives names to the integers that menu scripts store in menus and menu items. The two flag enums
 * are bit sets tested with the operators defined here, while the others hold one value at a time.
 * The specialisations at the end describe to the script binding those enums that are used directly
 * as member types. The select action and event enums have none, because the members they relate to
 * are int32_t arrays.
 */
#pragma once
#include <skarda/script_binding.h>

#include <cstddef>
#include <cstdint>

namespace skarda {
/// Bits of `IMenu::flags`.
enum class MenuFlag : std::uint32_t {
  // Powers of two, so values add up without overlap: 66 is EXCLUSIVE (2) plus SHOW_INFO (64).
  OVERTOP              = 1,
  EXCLUSIVE            = 2,
  NO_ANIMATION         = 4,
  DONT_SCALE_DIMENSION = 8,
  DONT_SCALE_POSITION  = 16,
  ALIGN_CENTER         = 32,
  SHOW_INFO            = 64,

  overtop              = OVERTOP,
  exclusive            = EXCLUSIVE,
  no_animation         = NO_ANIMATION,
  dont_scale_dimension = DONT_SCALE_DIMENSION,
  dont_scale_position  = DONT_SCALE_POSITION,
  align_center         = ALIGN_CENTER,
  show_info            = SHOW_INFO,
};

/// Bits of `IMenuItem::flags`.
enum class MenuItemFlag : std::uint32_t {
  // These bits overlap in value with MenuFlag but differ in meaning; the separate enum types keep
  // the two from being mixed. A value of 20 is SELECTABLE (4) plus CENTERED (16).
  CHROMAKEYED    = 1,
  TRANSPARENT    = 2,
  SELECTABLE     = 4,
  MOVABLE        = 8,
  CENTERED       = 16,
  DISABLED       = 32,
  FADE           = 64,
  EFFECTS        = 128,
  ONLY_OUTGAME   = 256,
  ONLY_INGAME    = 512,
  PERF_OPTION    = 1024,
  MULTILINE      = 2048,
  NEEDS_APPLY    = 4096,
  NEEDS_RESTART  = 8192,
  EXTENDED_MENU  = 16384,
  HOR_SELECTABLE = 32768,

  chromakeyed    = CHROMAKEYED,
  transparent    = TRANSPARENT,
  selectable     = SELECTABLE,
  movable        = MOVABLE,
  centered       = CENTERED,
  disabled       = DISABLED,
  fade           = FADE,
  effects        = EFFECTS,
  only_outgame   = ONLY_OUTGAME,
  only_ingame    = ONLY_INGAME,
  perf_option    = PERF_OPTION,
  multiline      = MULTILINE,
  needs_apply    = NEEDS_APPLY,
  needs_restart  = NEEDS_RESTART,
  extended_menu  = EXTENDED_MENU,
  hor_selectable = HOR_SELECTABLE,
};

/// Whether the two values share a set bit.
[[nodiscard]] constexpr bool operator&(MenuFlag a, MenuFlag b) noexcept {
  // Gives a bool, not a mask, so the result cannot be combined with a further flag. For flags of
  // 66, testing SHOW_INFO gives 64 and so true, and testing OVERTOP gives 0 and so false. If b has
  // several bits, one match is enough.
  return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

// Same test for item flags, needed because a scoped enum has no built-in bitwise operators.
[[nodiscard]] constexpr bool operator&(MenuItemFlag a, MenuItemFlag b) noexcept {
  return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

/// What selecting a menu item does: the low 8 bits of an entry of `IMenuItem::on_sel_action`.
enum class MenuItemSelectAction : std::uint8_t {
  // The 8-bit underlying type means that casting an entry to this enum keeps just its low 8 bits:
  // 0x0102 becomes 2, START_MENU.
  UNKNOWN          = 0,
  BACK             = 1,
  START_MENU       = 2,
  START_ITEM       = 3,
  CLOSE            = 4,
  CON_COMMANDS     = 5,
  PLAY_SOUND       = 6,
  EXECUTE_COMMANDS = 7,

  unknown          = UNKNOWN,
  back             = BACK,
  start_menu       = START_MENU,
  start_item       = START_ITEM,
  close            = CLOSE,
  con_commands     = CON_COMMANDS,
  play_sound       = PLAY_SOUND,
  execute_commands = EXECUTE_COMMANDS,
};

/// Events of a menu item; each is an index into `IMenuItem::on_event_action`.
enum class MenuItemSelectEvent : std::uint8_t {
  // Numbering starts at 1, so slot 0 of the ten-entry action array matches no event here, and
  // neither does slot 9.
  EXECUTE         = 1,
  CHANGED         = 2,
  LEAVE           = 3,
  TIMER           = 4,
  CLOSE           = 5,
  INIT            = 6,
  SELECT_PREVIOUS = 7,
  SELECT_NEXT     = 8,

  execute         = EXECUTE,
  changed         = CHANGED,
  leave           = LEAVE,
  timer           = TIMER,
  close           = CLOSE,
  init            = INIT,
  select_previous = SELECT_PREVIOUS,
  select_next     = SELECT_NEXT,
};

/// Kind of a menu item (`IMenuItem::type`).
enum class MenuItemType : std::uint32_t {
  // Zero is also what a new IMenuItem holds until its type is set.
  UNKNOWN   = 0,
  TEXT      = 1,
  SLIDER    = 2,
  INPUT     = 3,
  CURSOR    = 4,
  CHOICEBOX = 5,
  BUTTON    = 6,
  LISTBOX   = 7,

  unknown   = UNKNOWN,
  text      = TEXT,
  slider    = SLIDER,
  input     = INPUT,
  cursor    = CURSOR,
  choicebox = CHOICEBOX,
  button    = BUTTON,
  listbox   = LISTBOX,
};

// Lets IMenu::flags be bound: the enum counts as a script INT and the member as a single value.
template <>
struct DaedalusMemberElement<MenuFlag> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};

template <>
struct DaedalusMemberElement<MenuItemFlag> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};

template <>
struct DaedalusMemberElement<MenuItemType> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};
}  // namespace skarda
