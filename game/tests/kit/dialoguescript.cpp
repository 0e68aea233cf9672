/*
 * Turns dialogue entries into script symbols and the bytecode that fills them in. A first pass
 * declares each entry's description constant and instance and records the index; a second emits
 * one initialiser per entry, looking names up in the shared symbol map.
 */
#include "dialoguescript.h"

#include <skarda/script_types.h>

namespace game_kit {

using Op = skarda::DaedalusOpcode;

void addDialogueEntries(skarda_kit::ScriptBuilder& s, const std::vector<DialogueEntry>& entries,
                        SymbolIndexes& symbols) {
  bool proto = false;
  for (const auto& e : entries) {
    // The prototype is emitted once, on the first entry that needs it, and its body only returns.
    if (e.viaPrototype && !proto) {
      s.prototype("PROTO_INFO", "C_INFO", "PROTO_INFO");
      s.code().label("PROTO_INFO").op(Op::RSR);
      proto = true;
    }
    s.string_const(e.name + "_DESC", {e.description});
    symbols[e.name] = s.instance(e.name, e.viaPrototype ? "PROTO_INFO" : "C_INFO", e.name);
  }
  const auto fnIndex = [&s, &symbols](const std::string& fn) -> int32_t {
    if (fn.empty()) return 0;
    if (fn == "-") return int32_t(s.size() + 100);
    // A name missing from the map throws std::out_of_range here.
    return int32_t(symbols.at(fn));
  };
  for (const auto& e : entries) {
    auto& c = s.code().label(e.name);
    // Each assignment pushes the value, then the target member, then the move.
    c.pushi(int32_t(symbols.at(e.npc))).pushv("C_INFO.NPC").op(Op::MOVI);
    c.pushi(e.nr).pushv("C_INFO.NR").op(Op::MOVI);
    c.pushi(e.important).pushv("C_INFO.IMPORTANT").op(Op::MOVI);
    c.pushi(e.permanent).pushv("C_INFO.PERMANENT").op(Op::MOVI);
    c.pushi(e.trade).pushv("C_INFO.TRADE").op(Op::MOVI);
    c.pushi(fnIndex(e.condition)).pushv("C_INFO.CONDITION").op(Op::MOVI);
    c.pushi(fnIndex(e.information)).pushv("C_INFO.INFORMATION").op(Op::MOVI);
    c.pushv(e.name + "_DESC").pushv("C_INFO.DESCRIPTION").op(Op::MOVS);
    // A division by zero: the lenient handler reports it and the initialiser goes on.
    if (e.faults) c.pushi(0).pushi(0).op(Op::DIV);
    c.op(Op::RSR);
  }
}

}  // namespace game_kit
