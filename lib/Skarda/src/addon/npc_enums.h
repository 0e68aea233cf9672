/*
 * Names the integers that scripts store for a character's role and flags and the indices of its
 * damage and attribute arrays. Roles and flags are enum classes, so each has a
 * DaedalusMemberElement specialisation that lets it bind as an integer. The indices are plain
 * constants in namespaces and so subscript an array without a cast. The lower-case names are
 * defined from the upper-case ones and follow them when a value changes.
 */
#pragma once
#include <skarda/script_binding.h>

#include <cstddef>
#include <cstdint>

namespace skarda {
/// Role of a character (`INpc::type`). The two game editions number the roles differently: the
/// `Q1_` names hold the first edition's values, the `Q2_` names the second's, and the unprefixed
/// names repeat the second edition's.
enum class NpcType : std::uint32_t {
  // The editions overlap in value, so a stored role means nothing without knowing the edition: 2
  // is Q1_GUARD in the first and Q2_FRIEND in the second. Enumerators of equal value are the same
  // value to the compiler, so one switch cannot have a case for both.
  Q1_AMBIENT      = 0,
  Q1_MAIN         = 1,
  Q1_GUARD        = 2,
  Q1_FRIEND       = 3,
  Q1_MINE_AMBIENT = 4,
  Q1_MINE_GUARD   = 5,
  Q1_OW_AMBIENT   = 6,
  Q1_OW_GUARD     = 7,
  Q1_ROGUE        = 8,

  Q2_AMBIENT     = 0,
  Q2_MAIN        = 1,
  Q2_FRIEND      = 2,
  Q2_OC_AMBIENT  = 3,
  Q2_OC_MAIN     = 4,
  Q2_BL_AMBIENT  = 5,
  Q2_TAL_AMBIENT = 6,
  Q2_BL_MAIN     = 7,

  // These two hold for both editions, which agree on 0 and 1 and differ from 2 on.
  AMBIENT = 0,
  MAIN    = 1,

  q1_ambient      = Q1_AMBIENT,
  q1_main         = Q1_MAIN,
  q1_guard        = Q1_GUARD,
  q1_friend       = Q1_FRIEND,
  q1_mine_ambient = Q1_MINE_AMBIENT,
  q1_mine_guard   = Q1_MINE_GUARD,
  q1_ow_ambient   = Q1_OW_AMBIENT,
  q1_ow_guard     = Q1_OW_GUARD,
  q1_rogue        = Q1_ROGUE,

  q2_ambient     = Q2_AMBIENT,
  q2_main        = Q2_MAIN,
  q2_friend      = Q2_FRIEND,
  q2_oc_ambient  = Q2_OC_AMBIENT,
  q2_oc_main     = Q2_OC_MAIN,
  q2_bl_ambient  = Q2_BL_AMBIENT,
  q2_tal_ambient = Q2_TAL_AMBIENT,
  q2_bl_main     = Q2_BL_MAIN,

  ambient     = AMBIENT,
  main        = MAIN,
  // The trailing underscore is needed because `friend` is a C++ keyword; `protected_` in NpcFlag
  // has it for the same reason.
  friend_     = Q2_FRIEND,
  oc_ambient  = Q2_OC_AMBIENT,
  oc_main     = Q2_OC_MAIN,
  bl_ambient  = Q2_BL_AMBIENT,
  tal_ambient = Q2_TAL_AMBIENT,
  bl_main     = Q2_BL_MAIN,
};

/// Bits of `INpc::flags`.
enum class NpcFlag : std::uint32_t {
  NONE      = 0,
  // The nonzero values are single bits and can be combined: 6 is IMMORTAL and GHOST together.
  FRIENDS   = 1,
  IMMORTAL  = 2,
  GHOST     = 4,
  PROTECTED = 8,

  none       = NONE,
  friends    = FRIENDS,
  immortal   = IMMORTAL,
  ghost      = GHOST,
  protected_ = PROTECTED,
};

/// Whether the two values share a set bit.
[[nodiscard]] constexpr bool operator&(NpcFlag a, NpcFlag b) noexcept {
  return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

/// Indices of the damage and protection arrays of characters and items.
namespace DamageType {
inline constexpr std::uint32_t BARRIER = 0;
inline constexpr std::uint32_t BLUNT   = 1;
inline constexpr std::uint32_t EDGE    = 2;
inline constexpr std::uint32_t FIRE    = 3;
inline constexpr std::uint32_t FLY     = 4;
inline constexpr std::uint32_t MAGIC   = 5;
inline constexpr std::uint32_t POINT   = 6;
inline constexpr std::uint32_t FALL    = 7;
// One past the last index. Through `count` it is the length of INpc's damage and protection
// arrays, so it must grow with a new index.
inline constexpr std::uint32_t NUM     = 8;

inline constexpr std::uint32_t barrier = BARRIER;
inline constexpr std::uint32_t blunt   = BLUNT;
inline constexpr std::uint32_t edge    = EDGE;
inline constexpr std::uint32_t fire    = FIRE;
inline constexpr std::uint32_t fly     = FLY;
inline constexpr std::uint32_t magic   = MAGIC;
inline constexpr std::uint32_t point   = POINT;
inline constexpr std::uint32_t fall    = FALL;
inline constexpr std::uint32_t count   = NUM;
}  // namespace DamageType

/// Indices of `INpc::attribute`.
namespace NpcAttribute {
inline constexpr std::uint32_t HITPOINTS       = 0;
inline constexpr std::uint32_t HITPOINTS_MAX   = 1;
inline constexpr std::uint32_t MANA            = 2;
inline constexpr std::uint32_t MANA_MAX        = 3;
inline constexpr std::uint32_t STRENGTH        = 4;
inline constexpr std::uint32_t DEXTERITY       = 5;
inline constexpr std::uint32_t REGENERATE_HP   = 6;
inline constexpr std::uint32_t REGENERATE_MANA = 7;
// Length of INpc::attribute through `count`; the valid indices are 0 to 7.
inline constexpr std::uint32_t NUM             = 8;

inline constexpr std::uint32_t hitpoints       = HITPOINTS;
inline constexpr std::uint32_t hitpoints_max   = HITPOINTS_MAX;
inline constexpr std::uint32_t mana            = MANA;
inline constexpr std::uint32_t mana_max        = MANA_MAX;
inline constexpr std::uint32_t strength        = STRENGTH;
inline constexpr std::uint32_t dexterity       = DEXTERITY;
inline constexpr std::uint32_t regenerate_hp   = REGENERATE_HP;
inline constexpr std::uint32_t regenerate_mana = REGENERATE_MANA;
inline constexpr std::uint32_t count           = NUM;
}  // namespace NpcAttribute

// Makes an NpcType field bind as a script integer, with 1 as the sole entry of `counts`. C++
// requires the specialisation to be declared before any use that would instantiate the template
// for this type; next to the enum, it is visible wherever the enum is.
template <>
struct DaedalusMemberElement<NpcType> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};

// The same for the flags: the whole set of bits travels as one script integer.
template <>
struct DaedalusMemberElement<NpcFlag> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};
}  // namespace skarda
