/*
 * Turns a list of instances into the bytes of a compiled script. For each instance it first
 * declares the text constants, then writes an initialiser that pushes a value, pushes the member
 * and assigns with the opcode of the value's type.
 */
#include "effectscript.h"

#include <skarda_kit/addon_classes.h>

#include <bit>

namespace game_kit {

using Op = skarda::DaedalusOpcode;

std::vector<std::byte> effectScript(const std::vector<EffectInstance>& instances) {
  skarda_kit::ScriptBuilder s;
  skarda_kit::declare_all_addon_classes(s);
  // Counts across all instances, so that no two text constants share a name.
  size_t texts = 0;
  for (const EffectInstance& in : instances) {
    // Text values live in constants of their own, declared before the code that reads them.
    std::vector<std::string> names;
    for (const ScriptValue& v : in.values)
      if (auto* t = std::get_if<std::string>(&v.value)) {
        names.push_back("KIT_TEXT_" + std::to_string(texts++));
        s.string_const(names.back(), {*t});
      }
    s.instance(in.name, in.cls, in.name);
    auto& c      = s.code().label(in.name);
    size_t named = 0;
    for (const ScriptValue& v : in.values) {
      const std::string member = in.cls + "." + v.member;
      // An integer push carries the float's bit pattern unchanged; MOVF then stores it as a float.
      if (auto* i = std::get_if<int32_t>(&v.value))
        c.pushi(*i).pushv(member).op(Op::MOVI);
      else if (auto* f = std::get_if<float>(&v.value))
        c.pushi(std::bit_cast<int32_t>(*f)).pushv(member).op(Op::MOVF);
      else
        c.pushv(names[named++]).pushv(member).op(Op::MOVS);
    }
    c.op(Op::RSR);
  }
  return s.build();
}

}  // namespace game_kit
