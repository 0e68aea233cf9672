#pragma once
#include <skarda/script_types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace skarda {
/// Which script types a native element type binds to.
enum class DaedalusMemberKind : std::uint8_t {
  INT,     // INT and FUNCTION members, named "int" in messages
  FLOAT,   // FLOAT members, "float"
  STRING,  // STRING members, "string"
};

/// The element-type table of member registration. A native element type T is bindable for the
/// array lengths listed in `counts`; anything else does not compile. Record headers add their
/// 32-bit enumerations by specialising this template:
///
///     template <> struct DaedalusMemberElement<FightAiMove> {
///       static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
///       static constexpr std::size_t counts[]    = {6};
///     };
template <typename T>
struct DaedalusMemberElement;

template <>
struct DaedalusMemberElement<std::int32_t> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1, 3, 4, 5, 6, 8, 10, 66, 100};
};

template <>
struct DaedalusMemberElement<float> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::FLOAT;
  static constexpr std::size_t counts[]    = {1, 4};
};

template <>
struct DaedalusMemberElement<std::string> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::STRING;
  static constexpr std::size_t counts[]    = {1, 4, 5, 6, 10, 66, 150};
};

/// A native field of N elements of T can be bound to a script member. Integer kinds must be
/// stored in 32 bits, as members read and write them.
template <typename T, std::size_t N>
concept DaedalusBindable = requires {
  DaedalusMemberElement<T>::kind;
  DaedalusMemberElement<T>::counts;
}
&&(std::ranges::find(DaedalusMemberElement<T>::counts, N) != std::end(DaedalusMemberElement<T>::counts)) &&
    (DaedalusMemberElement<T>::kind != DaedalusMemberKind::INT || sizeof(T) == 4);
}  // namespace skarda
