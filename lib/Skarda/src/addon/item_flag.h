/*
 * Names the bits of an item's flags and describes the enum to the script binding, so that a member
 * of this type can be bound like an integer.
 */
#pragma once
#include <skarda/script_binding.h>

#include <cstddef>
#include <cstdint>

namespace skarda {
/// Bits of `IItem::flags`.
enum class ItemFlag : std::uint32_t {
  // Each value is a single bit, so flags combine: 0x5000 is SWORD (0x4000) plus MISSION (0x1000).
  DAGGER           = 0x2000,
  SWORD            = 0x4000,
  AXE              = 0x8000,
  TWO_HANDED_SWORD = 0x10000,
  TWO_HANDED_AXE   = 0x20000,
  BOW              = 0x80000,
  CROSSBOW         = 0x100000,
  AMULET           = 0x400000,
  RING             = 0x800,
  BELT             = 0x1000000,
  MISSION          = 0x1000,

  // Second spellings of the same values; a switch cannot list both forms.
  dagger           = DAGGER,
  sword            = SWORD,
  axe              = AXE,
  two_handed_sword = TWO_HANDED_SWORD,
  two_handed_axe   = TWO_HANDED_AXE,
  bow              = BOW,
  crossbow         = CROSSBOW,
  amulet           = AMULET,
  ring             = RING,
  belt             = BELT,
  mission          = MISSION,
};

template <>
struct DaedalusMemberElement<ItemFlag> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};
}  // namespace skarda
