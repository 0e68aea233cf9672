// The packages' loop statements (REPEAT/WHILE ... END) and numbered labels, which the script
// compiler knows nothing about: the compiled code is analysed once and the machine jumps directly.
#include "directmemory.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <vector>

using skarda::DaedalusDataType;
using skarda::DaedalusNakedCall;
using skarda::DaedalusOpcode;
using skarda::DaedalusSymbol;
using skarda::DaedalusVm;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

bool isOperator(DaedalusOpcode op) {
  return uint32_t(op) <= 22;
}

}  // namespace

// Hooks the loop words, then scans the compiled code once, closing the innermost open loop at each
// END. loopBacktrack holds two kinds of key: a loop call's address leads behind its END, an END's
// address leads to where the next round starts.
void DirectMemory::setupIkarusLoops() {
  for (const char* name : {"END", "BREAK", "CONTINUE"})
    if (DaedalusSymbol* s = vm.find_symbol_by_name(name)) s->set_access_trap_enable(true);
  if (const DaedalusSymbol* s = vm.find_symbol_by_name("END")) endSymbol = s->index();
  if (const DaedalusSymbol* s = vm.find_symbol_by_name("CONTINUE")) continueSymbol = s->index();
  if (const DaedalusSymbol* s = vm.find_symbol_by_name("REPEAT");
      s != nullptr && s->type() == DaedalusDataType::FUNCTION)
    repeatAddress = s->address();
  if (const DaedalusSymbol* s = vm.find_symbol_by_name("WHILE");
      s != nullptr && s->type() == DaedalusDataType::FUNCTION)
    whileAddress = s->address();

  vm.override_function("repeat", [this](DaedalusVm& m) {
    repeat(m);
    return DaedalusNakedCall{};
  });
  vm.override_function("while", [this](DaedalusVm& m) {
    while_(m);
    return DaedalusNakedCall{};
  });
  vm.override_function("mem_goto", [this](DaedalusVm& m) {
    mem_goto(m);
    return DaedalusNakedCall{};
  });
  vm.register_access_trap([this](DaedalusSymbol& sym) { loop_trap(sym); });

  struct Open {
    uint32_t call;
    uint32_t restart;
  };
  std::vector<Open> open;
  const uint32_t size = vm.size();
  for (uint32_t at = 0; at < size;) {
    const skarda::DaedalusInstruction in = vm.decoded_at(at);
    const uint32_t next                  = at + in.size;
    if (in.op == DaedalusOpcode::BL && in.address == repeatAddress) {
      open.push_back({at, at});
    } else if (in.op == DaedalusOpcode::BL && in.address == whileAddress) {
      // A WHILE must evaluate its condition again in each round, so it restarts at the first
      // instruction of that expression, not at the call.
      open.push_back({at, traceBackExpression(vm, at)});
    } else if (in.op == DaedalusOpcode::PUSHV && in.symbol == endSymbol && !open.empty()) {
      const Open loop = open.back();
      open.pop_back();
      // With a REPEAT call at 100 and an END push that runs from 180 to 185, the map gets 100 to
      // 185 and 180 to 100.
      loopBacktrack[loop.call] = next;
      loopBacktrack[at]        = loop.restart;
    } else if (in.op == DaedalusOpcode::PUSHV && in.symbol == continueSymbol && !open.empty()) {
      loopBacktrack[at] = open.back().call;
    }
    at = next;
  }
}

// Finds where a WHILE condition begins by walking back from the call until its one value is
// accounted for. For x < 10, compiled as push 10, push x, compare, the need rises from 1 to 2 at
// the comparison, falls to 1 at x and to 0 at 10, whose address is the result.
uint32_t DirectMemory::traceBackExpression(DaedalusVm& m, uint32_t address) const {
  const DaedalusSymbol* fn = findSymbolByAddress(address);
  if (fn == nullptr || fn->address() >= address) return kNone;

  struct Decoded {
    uint32_t at;
    skarda::DaedalusInstruction in;
  };
  // Instructions vary in length and decode only forwards, so they are listed first and then read
  // in reverse.
  std::vector<Decoded> code;
  for (uint32_t at = fn->address(); at < address;) {
    const skarda::DaedalusInstruction in = m.decoded_at(at);
    code.push_back({at, in});
    at += in.size;
  }

  int64_t need  = 1;
  bool instance = false;
  for (auto it = code.rbegin(); it != code.rend(); ++it) {
    const skarda::DaedalusInstruction& in = it->in;
    if (isOperator(in.op)) {
      need += 1;
    } else if (in.op == DaedalusOpcode::BL) {
      const DaedalusSymbol* callee = m.find_symbol_by_address(in.address);
      if (callee == nullptr || callee->type() != DaedalusDataType::FUNCTION) return kNone;
      // A call takes its arguments and may leave one value: two parameters and a result raise the
      // need by 1, no parameters and a result lower it by 1 like a push.
      need += int64_t(m.find_parameters_for_function(callee).size()) + (callee->has_return() ? 0 : 1) - 1;
    } else if (in.op == DaedalusOpcode::PUSHV || in.op == DaedalusOpcode::PUSHVI) {
      need -= 1;
      const DaedalusSymbol* s = m.find_symbol_by_index(in.symbol);
      // A member push depends on the GMOVI before it that selects the instance, so the walk goes
      // on to that instruction even when the need is already 0.
      if (s != nullptr && s->is_member()) instance = true;
    } else if (in.op == DaedalusOpcode::PUSHI) {
      need -= 1;
    } else if (in.op == DaedalusOpcode::GMOVI) {
      instance = false;
    } else {
      return kNone;
    }
    if (need < 1 && !instance) return need == 0 ? it->at : kNone;
  }
  return kNone;
}

// With a five-byte current instruction, a target of 300 sets the program counter to 295. A refused
// target leaves the counter alone, and execution runs on to the next instruction.
void DirectMemory::continueAt(uint32_t address) {
  const uint32_t s = vm.decoded_at(vm.pc()).size;
  // The machine adds the current instruction's size once it completes.
  if (address == kNone || address < s || address - s >= vm.size()) {
    Vantor::Log::e("bad loop end");
    return;
  }
  vm.unsafe_jump(address - s);
}

void DirectMemory::repeat(DaedalusVm& m) {
  const uint32_t pc = m.pc();
  const int32_t n   = m.pop_int();
  DaedalusSymbol* i = nullptr;
  if (m.top_is_reference()) {
    auto [sym, index, context] = m.pop_reference();
    if (sym != nullptr && sym->type() == DaedalusDataType::INT && !sym->is_member() && sym->count() > 0)
      i = sym;
  } else {
    // A value where the variable belongs: taken off all the same, so the stack stays balanced.
    static_cast<void>(m.pop_int());
  }
  if (n == 0 || i == nullptr) {
    auto it = loopBacktrack.find(pc);
    if (it == loopBacktrack.end()) {
      Vantor::Log::e("bad loop end");
      return;
    }
    continueAt(it->second);
    return;
  }
  // Keyed by the call's address, so nested loops count separately and entering the loop again
  // replaces what an earlier run left.
  loopPayload[pc] = LPayload{i, n};
  i->set_int(0, 0);
}

void DirectMemory::while_(DaedalusVm& m) {
  const uint32_t pc = m.pc();
  if (m.pop_int() != 0) return;
  auto it = loopBacktrack.find(pc);
  if (it == loopBacktrack.end()) {
    Vantor::Log::e("bad loop end");
    return;
  }
  continueAt(it->second);
}

void DirectMemory::loop_trap(DaedalusSymbol& sym) {
  const uint32_t pc                    = vm.pc();
  const skarda::DaedalusInstruction in = vm.decoded_at(pc);
  if (in.op != DaedalusOpcode::PUSHV) return;
  const auto entry = loopBacktrack.find(pc);
  if (sym.index() == endSymbol) {
    if (entry == loopBacktrack.end()) {
      Vantor::Log::e("bad loop end");
      return;
    }
    const uint32_t b = entry->second;
    auto payload     = loopPayload.find(b);
    // REPEAT stores a payload under its call address; with none there, the END closes a WHILE and
    // the jump leads back to its condition.
    if (payload == loopPayload.end()) {
      continueAt(b);
      return;
    }
    DaedalusSymbol* var = payload->second.i;
    if (var == nullptr) {
      Vantor::Log::e("bad loop end");
      return;
    }
    // With a length of 3 the body sees 0, 1 and 2; the END that makes the variable 3 drops the
    // payload and lets execution run on. The unsigned sum wraps at the largest integer without
    // undefined behaviour.
    const int32_t value = int32_t(uint32_t(var->get_int(0)) + 1u);
    var->set_int(value, 0);
    if (value < payload->second.len) {
      // b is the address of the five-byte REPEAT call; stepping over it enters the body without
      // resetting the variable.
      continueAt(b + 5);
    } else {
      loopPayload.erase(payload);
    }
    return;
  }
  if (entry != loopBacktrack.end()) Vantor::Log::e("bad loop trap");
}

// Searches from the start of the running function for a mem_label call whose pushed argument
// equals the label, and goes on behind the first match.
void DirectMemory::mem_goto(DaedalusVm& m) {
  const int32_t label      = m.pop_int();
  const uint32_t pc        = m.pc();
  const DaedalusSymbol* fn = findSymbolByAddress(pc);
  if (fn == nullptr) {
    Vantor::Log::e("Ikarus: invalid vm state");
    return;
  }
  const DaedalusSymbol* target = m.find_symbol_by_name("mem_label");
  if (target != nullptr && target->type() == DaedalusDataType::FUNCTION) {
    const uint32_t l = target->address();
    uint32_t prev    = kNone;
    uint32_t at      = fn->address();
    for (uint32_t k = 0; k < pc && at < m.size(); ++k) {
      const skarda::DaedalusInstruction in = m.decoded_at(at);
      if (in.op == DaedalusOpcode::BL && in.address == l && prev != kNone &&
          m.decoded_at(prev).immediate == label) {
        continueAt(at + in.size);
        return;
      }
      prev = at;
      at += in.size;
    }
  }
  Vantor::Log::e("Ikarus: invalid goto");
}
