/*
 * Collects descriptions of menus and items and turns them into the bytes of a compiled script.
 * build() declares the classes and the fixed functions first, since instance bodies refer to the
 * functions by symbol index, then writes one initialiser for each menu and item from its lists of
 * assignments.
 */
#include "menuscript.h"

#include <skarda_kit/addon_classes.h>
#include <skarda_kit/script_builder.h>

namespace game_kit {

namespace {

using skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// "TEXT[2]" is element 2 of TEXT, "TEXT" element 0.
std::pair<std::string, uint8_t> element(const std::string& member) {
  const size_t open = member.find('[');
  if (open == std::string::npos) return {member, 0};
  // For "ITEMS[3]" the bracket is at 5, so the name is "ITEMS" and stoi reads "3]" as 3, stopping
  // at the bracket. It throws when no number follows the bracket, and the cast keeps only 8 bits.
  return {member.substr(0, open), uint8_t(std::stoi(member.substr(open + 1)))};
}

}  // namespace

MenuScript& MenuScript::menu(Instance m) {
  menus.push_back(std::move(m));
  return *this;
}

MenuScript& MenuScript::item(Instance it) {
  items.push_back(std::move(it));
  return *this;
}

std::vector<std::byte> MenuScript::build() const {
  skarda_kit::ScriptBuilder s;
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class("C_MENU"));
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class("C_MENU_ITEM"));
  s.int_var("MENU_RAN");
  s.external("APPLY_OPTIONS_VIDEO");
  const uint32_t fnOk  = s.function("MENU_FN_OK");
  const uint32_t fnArg = s.function("MENU_FN_ARG", Type::VOID, {{"X", Type::INT}});
  const uint32_t fnVideo = s.function("MENU_FN_VIDEO");
  s.code().label("MENU_FN_OK");
  // The value is pushed before its target, the order that the assignments in the instance bodies
  // keep too.
  s.code().pushi(1).pushv("MENU_RAN").op(DaedalusOpcode::MOVI).op(DaedalusOpcode::RSR);
  s.code().label("MENU_FN_ARG").op(DaedalusOpcode::RSR);
  s.code().label("MENU_FN_VIDEO").be("APPLY_OPTIONS_VIDEO").op(DaedalusOpcode::RSR);

  // Counts on across all instances, so that no two string constants share a symbol name.
  int nConst = 0;
  const auto body = [&](const Instance& in, const std::string& cls) {
    s.instance(in.name, cls, in.name);
    s.code().label(in.name);
    for (const auto& [member, v] : in.ints) {
      const auto [m, idx] = element(member);
      s.code().pushi(v).pushvv(cls + "." + m, idx).op(DaedalusOpcode::MOVI);
    }
    for (const auto& [member, fn] : in.functions) {
      const auto [m, idx] = element(member);
      // A name other than these three is not rejected but stored as -1.
      const int32_t sym   = fn == "MENU_FN_OK"    ? int32_t(fnOk)
                            : fn == "MENU_FN_ARG"   ? int32_t(fnArg)
                            : fn == "MENU_FN_VIDEO" ? int32_t(fnVideo)
                                                    : -1;
      s.code().pushi(sym).pushvv(cls + "." + m, idx).op(DaedalusOpcode::MOVI);
    }
    for (const auto& [member, v] : in.strings) {
      const auto [m, idx]     = element(member);
      const std::string cname = "MENU_STR_" + std::to_string(nConst++);
      s.string_const(cname, {v});
      s.code().pushv(cname).pushvv(cls + "." + m, idx).op(DaedalusOpcode::MOVS);
    }
    s.code().op(DaedalusOpcode::RSR);
  };
  for (const Instance& m : menus) body(m, "C_MENU");
  for (const Instance& it : items) body(it, "C_MENU_ITEM");
  return s.build();
}

std::vector<std::byte> windowMenus() {
  MenuScript s;
  for (const char* name : {"MENU_MAIN", "MENU_LOG", "MENU_STATUS", "MENU_X"}) s.menu({name, {}, {}, {}});
  return s.build();
}

}  // namespace game_kit
