#pragma once
#include <skarda/script_types.h>
#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// One member of a script class as the game's scripts declare it.
struct AddonMember {
  /// The part after "CLASS.".
  std::string name;
  skarda::DaedalusDataType type = skarda::DaedalusDataType::INT;
  std::uint32_t count           = 1;
  /// The first member of the optional group it belongs to; empty when always bound.
  std::string group;
};

/// A script class the library keeps a native record for, with every member it binds.
struct AddonClass {
  std::string name;    // "C_NPC"
  std::string native;  // "INpc", the name the registration line gives
  std::vector<AddonMember> members;

  /// The member of that name; throws std::invalid_argument when there is none.
  [[nodiscard]] const AddonMember& member(std::string_view name) const;
  /// Members outside the optional groups.
  [[nodiscard]] std::size_t always_bound() const;
};

/// The 21 instance classes, written from the member tables of the class descriptions (not from
/// the library), so the two check each other. Characters and items come first, then effects,
/// sounds, music and camera, then menus and the voice table.
const std::vector<AddonClass>& addon_classes();
/// The class of that script name; throws std::invalid_argument when there is none.
const AddonClass& addon_class(std::string_view name);

/// Changes to a class declaration, for scripts that differ from the game's.
struct AddonClassOptions {
  /// Members left out, by name.
  std::set<std::string, std::less<>> omit;
  /// Optional groups left out, by the name of their first member.
  std::set<std::string, std::less<>> omit_groups;
  /// Members declared with another type or count.
  std::map<std::string, skarda::DaedalusDataType, std::less<>> types;
  std::map<std::string, std::uint32_t, std::less<>> counts;
  /// Declared after the table's members.
  std::vector<AddonMember> extra;
  /// False declares the members without the class symbol (their parent word is -1).
  bool class_symbol = true;
};

/// Declares the class and then its members as "CLASS.MEMBER" in table order. Returns the full
/// names of the members declared.
std::vector<std::string> declare_addon_class(ScriptBuilder& s, const AddonClass& cls,
                                             const AddonClassOptions& options = {});
/// Every class of `addon_classes()`, unchanged.
void declare_all_addon_classes(ScriptBuilder& s);
}  // namespace skarda_kit
