#pragma once
#include <skarda/addon/info_choice.h>
#include <skarda/script_instance.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
class DaedalusScript;

/// A dialogue entry and the sub-choices it currently offers.
class IInfo : public DaedalusInstance {
 public:
  /// Symbol index of the character that offers the entry.
  std::int32_t npc{};
  std::int32_t nr{};
  std::int32_t important{};
  /// Symbol indices of the functions that decide whether the entry is offered (0: none) and
  /// that run when it is chosen.
  std::int32_t condition{};
  std::int32_t information{};
  std::string description;
  std::int32_t trade{};
  std::int32_t permanent{};
  /// Sub-choices offered after the entry was chosen; no script member is bound to it.
  std::vector<IInfoChoice> choices;

  /// Binds the script class "C_INFO" member by member.
  static void register_(DaedalusScript& script);

  /// Puts a copy of `choice` first; the choices already offered move back one place.
  void add_choice(const IInfoChoice& choice);
  /// Removes the choice at `index`; the ones behind it move forward. An index at or past the end
  /// changes nothing.
  void remove_choice(std::size_t index);
};
}  // namespace skarda
