/*
 * Names the values that decide how and when the music changes into a theme, and describes both
 * enums to the script binding as single integers.
 */
#pragma once
#include <skarda/script_binding.h>

#include <cstddef>
#include <cstdint>

namespace skarda {
/// How a music theme is entered (`IMusicTheme::transtype`).
enum class MusicTransitionEffect : std::uint32_t {
  // Zero is the unset state of a new theme and differs from NONE, which is 1.
  UNKNOWN      = 0,
  NONE         = 1,
  GROOVE       = 2,
  FILL         = 3,
  BREAK        = 4,
  INTRO        = 5,
  END          = 6,
  END_AND_INTO = 7,

  unknown      = UNKNOWN,
  none         = NONE,
  groove       = GROOVE,
  fill         = FILL,
  // The underscore is needed because break is a C++ keyword.
  break_       = BREAK,
  intro        = INTRO,
  end          = END,
  end_and_into = END_AND_INTO,
};

/// When a music transition starts (`IMusicTheme::transsubtype`).
enum class MusicTransitionType : std::uint32_t {
  UNKNOWN   = 0,
  IMMEDIATE = 1,
  BEAT      = 2,
  MEASURE   = 3,

  unknown   = UNKNOWN,
  immediate = IMMEDIATE,
  beat      = BEAT,
  measure   = MEASURE,
};

// Needed for IMusicTheme::transtype, which is declared with the enum type itself.
template <>
struct DaedalusMemberElement<MusicTransitionEffect> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};

template <>
struct DaedalusMemberElement<MusicTransitionType> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};
}  // namespace skarda
