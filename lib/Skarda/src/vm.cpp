// Construction, the interpreter loop and call frames.
#include <skarda/logger.h>
#include <skarda/vm.h>
#include <skarda/vm_arith.h>

#include <limits>

namespace skarda {
namespace {
using vm_detail::bits;
using vm_detail::divide;
using vm_detail::wrap;

constexpr const char* log_name = "DaedalusVm";
/// A table position no symbol has.
constexpr std::uint32_t no_symbol = static_cast<std::uint32_t>(-1);
/// Bytes of a BL.
constexpr std::uint32_t instruction_size_of_call = 5;

bool pushes_default(DaedalusDataType type) {
  switch (type) {
    case DaedalusDataType::FLOAT:
    case DaedalusDataType::INT:
    case DaedalusDataType::FUNCTION:
    case DaedalusDataType::STRING:
    case DaedalusDataType::INSTANCE:
      return true;
    default:
      return false;
  }
}
}  // namespace

void StackGuard::stand_in() noexcept {
  try {
    fix(_m_machine, _m_type);
  } catch (...) {
    // A full stack has no room for the stand-in; the error already under way is the one to report.
  }
}

void StackGuard::fix(DaedalusVm* machine, DaedalusDataType type) {
  switch (type) {
    case DaedalusDataType::FLOAT:
      machine->push_float(0.0F);
      break;
    case DaedalusDataType::INT:
    case DaedalusDataType::FUNCTION:
      machine->push_int(0);
      break;
    case DaedalusDataType::STRING:
      machine->push_string("");
      break;
    case DaedalusDataType::INSTANCE:
      machine->push_instance(nullptr);
      break;
    default:
      break;
  }
}

DaedalusVm::DaedalusVm(DaedalusScript&& script, std::uint8_t flags)
    : DaedalusScript(std::move(script)), _m_flags(flags) {
  _m_call_stack.reserve(32);
  _m_code_size = size();
  std::vector<std::byte> code(_m_code_size);
  _m_text->seek(0, Whence::BEG);
  code.resize(_m_text->read(code.data(), code.size()));
  {
    std::vector<DaedalusPackedInstruction> decoded(code.size());
    for (std::uint32_t address = 0; address < code.size(); ++address)
      decoded[address] = DaedalusPackedInstruction::decode(code, address);
    _m_fast = build_fast_code(decoded);
    _m_chains = build_fast_chains(decoded, _m_fast);
  }
  // The functions' addresses never change once the script is loaded, so each BL finds its
  // symbol here once (a miss is kept as well: the full path reports it).
  for (FastOp& f : _m_fast) {
    if (f.single != FastKind::bl) continue;
    const DaedalusSymbol* target = find_symbol_by_address(f.a);
    f.c                          = target != nullptr ? target->index() : no_symbol;
  }
  _m_temporary_strings = add_temporary_strings_symbol();
  _m_temporary_strings_free.push(0);
  // Looked up after the temporary strings were added, which may move the table.
  _m_self_sym   = find_symbol_by_name("SELF");
  _m_other_sym  = find_symbol_by_name("OTHER");
  _m_victim_sym = find_symbol_by_name("VICTIM");
  _m_hero_sym   = find_symbol_by_name("HERO");
  _m_item_sym   = find_symbol_by_name("ITEM");
}

void DaedalusVm::find_plain_variables() {
  _m_plain_variables.assign(_m_symbols.size(), PlainVariable{});
  for (std::size_t i = 0; i < _m_symbols.size(); ++i) {
    DaedalusSymbol& sym = _m_symbols[i];
    // Without a context only a symbol's own element is found.
    if (sym.is_member() || &sym == _m_temporary_strings) continue;
    _m_plain_variables[i] = PlainVariable{sym.plain_int(0, nullptr), sym.plain_string(0, nullptr), &sym};
  }
  _m_plain_variables_of = _m_symbols.data();
}

void DaedalusVm::unsafe_call(const DaedalusSymbol* sym) {
  push_call(sym);
  jump(sym->address());
  run_until_return();
  pop_call();
}

void DaedalusVm::unsafe_jump(std::uint32_t address) {
  jump(address);
}

std::shared_ptr<DaedalusInstance> DaedalusVm::unsafe_get_gi() const {
  return _m_instance;
}

void DaedalusVm::unsafe_set_gi(std::shared_ptr<DaedalusInstance> instance) {
  _m_instance = std::move(instance);
}

void DaedalusVm::jump(std::uint32_t address) {
  if (address >= _m_code_size)
    throw DaedalusVmException("Cannot jump to " + std::to_string(address) + ": illegal address");
  _m_pc = address;
}

void DaedalusVm::push_call_checked(const DaedalusSymbol* sym) {
  if (_m_call_stack.size() >= max_call_depth)
    throw DaedalusVmException("call depth exceeded: " + sym->name() + " would nest deeper than " +
                              std::to_string(max_call_depth) + " script calls");
  if (sym->has_local_variables_enabled()) push_local_variables(sym);

  const auto params  = static_cast<std::uint32_t>(find_parameters_for_function(sym).size());
  std::uint32_t base = 0;
  if (_m_stack_ptr >= params) {
    base = _m_stack_ptr - params;
  } else {
    Logger::log(LogLevel::ERROR, log_name, "Call of %s with %u parameters finds only %u values on the stack",
                sym->name().c_str(), params, static_cast<unsigned>(_m_stack_ptr));
  }
  _m_call_stack.push_back(DaedalusCallStackFrame{sym, _m_pc, base, _m_instance});
}

void DaedalusVm::close_frame(bool keep_result) {
  const DaedalusCallStackFrame& frame = _m_call_stack.back();
  const DaedalusSymbol* sym           = frame.function;
  const std::uint32_t base            = frame.stack_ptr;

  bool has_result = false;
  if (keep_result && sym->has_return()) {
    const std::uint32_t d = _m_stack_ptr;
    if (d <= base) {
      // Nothing left above the base (below it only after broken code): the default stands in,
      // on top, and nothing is copied.
      StackGuard::fix(this, sym->rtype());
      has_result = pushes_default(sym->rtype());
    } else {
      if (d > base + 1) {
        // The topmost value is the result; it is moved, not copied, so a temporary string it
        // names keeps its slot while the slots of the dropped values are given back.
        DaedalusStackFrame result = pop_frame();
        drop_frames(base);
        push_frame() = std::move(result);
      }
      has_result = true;
    }
  } else if (_m_stack_ptr > base) {
    drop_frames(base);
  }

  if (sym->has_local_variables_enabled()) {
    if (keep_result) {
      restore_local_variables(sym, has_result);
    } else {
      // Unwinding after an error: code that popped into the saved values leaves them unreadable,
      // and the repair must still close the frame.
      try {
        restore_local_variables(sym, false);
      } catch (const DaedalusScriptError& e) {
        Logger::log(LogLevel::ERROR, log_name, "Locals of %s not restored: %s", sym->name().c_str(),
                    e.what());
      }
    }
  }

  DaedalusCallStackFrame& done = _m_call_stack.back();
  _m_pc                        = done.program_counter;
  _m_instance                  = std::move(done.context);
  _m_call_stack.pop_back();
}

bool DaedalusVm::exec() {
  const std::uint32_t address        = _m_pc;
  const std::size_t depth            = _m_call_stack.size();
  const std::uint16_t stack_at_start = _m_stack_ptr;
  try {
    if (address >= _m_code_size) [[unlikely]] {
      Logger::log(LogLevel::ERROR, log_name, "Execution ran past the end of the code at %u", address);
      throw DaedalusVmException("execution ran past the end of the code at " + std::to_string(address));
    }
    // The packed form is run as it is; only an error needs the instruction unpacked.
    return run_instruction(address < decoded_size() ? _m_fast[address].packed()
                                                    : DaedalusPackedInstruction{});
  } catch (const DaedalusScriptError& error) {
    const DaedalusInstruction instruction = decoded_at(address);
    const bool go_on                      = dispatch_error(error, instruction, depth, stack_at_start);
    // Past the end, skipping on would only find the end again.
    return go_on && (address < _m_code_size || _m_pc < _m_code_size);
  }
}

void DaedalusVm::run_until_return() {
  // The frame of the function this loop runs is the newest.
  const std::size_t base = _m_call_stack.size();
  for (;;) {
    ErrorPoint at;
    try {
      run_steps(at, base);
      return;
    } catch (const DaedalusScriptError& error) {
      if (!dispatch_in_loop(error, at, base)) return;
    }
  }
}

bool DaedalusVm::dispatch_in_loop(const DaedalusScriptError& error, const ErrorPoint& at, std::size_t base) {
  const DaedalusInstruction instruction = decoded_at(at.address);
  if (at.depth <= base) {
    const bool go_on = dispatch_error(error, instruction, at.depth, at.stack_at_start);
    return go_on && (at.address < _m_code_size || _m_pc < _m_code_size);
  }
  // The instruction belongs to a call the loop made, whose frame is the one at `at.depth - 1`,
  // opened by the BL at its program counter.
  const DaedalusCallStackFrame& frame = _m_call_stack[at.depth - 1];
  const ErrorPoint call{frame.program_counter, at.depth - 1, _m_call_entries[at.depth - 1]};
  bool go_on = false;
  try {
    go_on = dispatch_error(error, instruction, at.depth, at.stack_at_start);
  } catch (const DaedalusScriptError& passed) {
    return dispatch_in_loop(passed, call, base);
  }
  if (go_on && (at.address < _m_code_size || _m_pc < _m_code_size)) return true;
  // The called function ends there; its BL closes the frame and the caller goes on after it.
  try {
    pop_call();
  } catch (const DaedalusScriptError& failed) {
    return dispatch_in_loop(failed, call, base);
  }
  _m_pc += instruction_size_of_call;
  return true;
}

bool DaedalusVm::run_instruction(DaedalusPackedInstruction instruction) {
  using Op = DaedalusOpcode;
  switch (instruction.op) {
    case Op::ADD:
    case Op::SUB:
    case Op::MUL:
    case Op::DIV:
    case Op::MOD:
    case Op::OR:
    case Op::ANDB:
    case Op::LT:
    case Op::GT:
    case Op::ORR:
    case Op::AND:
    case Op::LSL:
    case Op::LSR:
    case Op::LTE:
    case Op::EQ:
    case Op::NEQ:
    case Op::GTE: {
      const std::int32_t a = pop_int();
      const std::int32_t b = pop_int();
      if ((instruction.op == Op::DIV || instruction.op == Op::MOD) && b == 0)
        throw DaedalusVmException("vm: division by zero");
      push_int(vm_detail::binary_result(instruction.op, a, b));
      break;
    }
    case Op::PLUS:
      push_int(pop_int());
      break;
    case Op::NEGATE:
      push_int(wrap(0U - bits(pop_int())));
      break;
    case Op::NOT:
      push_int(pop_int() == 0 ? 1 : 0);
      break;
    case Op::CMPL:
      push_int(~pop_int());
      break;

    case Op::MOVI:
    case Op::MOVVF: {
      if (const DaedalusStackFrame* target = take_reference()) [[likely]] {
        DaedalusSymbol* ref       = std::get<DaedalusSymbol*>(target->value);
        const std::uint16_t index = target->index;
        const std::int32_t value  = pop_int();
        set_int(target->context, ref, index, value);
        break;
      }
      auto [ref, index, context] = pop_reference();
      const std::int32_t value   = pop_int();
      set_int(context, ref, index, value);
      break;
    }
    case Op::ADDMOVI:
    case Op::SUBMOVI:
    case Op::MULMOVI:
    case Op::DIVMOVI:
      run_compound(instruction.op);
      break;
    case Op::MOVS: {
      auto [ref, index, context] = pop_reference();
      const std::string text     = pop_string();
      set_string(context, ref, index, text);
      break;
    }
    case Op::MOVSS:
      throw DaedalusVmException("not implemented: movss");
    case Op::MOVF: {
      if (const DaedalusStackFrame* target = take_reference()) [[likely]] {
        DaedalusSymbol* ref       = std::get<DaedalusSymbol*>(target->value);
        const std::uint16_t index = target->index;
        const float value         = pop_float();
        set_float(target->context, ref, index, value);
        break;
      }
      auto [ref, index, context] = pop_reference();
      const float value          = pop_float();
      set_float(context, ref, index, value);
      break;
    }
    case Op::MOVVI: {
      auto [ref, index, context] = pop_reference();
      ref->set_instance(pop_instance());
      break;
    }

    case Op::RSR:
      return false;
    case Op::BL:
      run_bl(instruction.operand);
      break;
    case Op::BE:
      run_be(instruction.operand);
      break;
    case Op::PUSHI:
      push_int(static_cast<std::int32_t>(instruction.operand));
      break;
    case Op::PUSHV:
    case Op::PUSHVI: {
      DaedalusSymbol* sym = find_symbol_by_index(instruction.operand);
      if (sym != nullptr && !sym->has_access_trap()) [[likely]] {
        push_reference(sym, 0);
      } else {
        run_pushv(instruction.operand);
      }
      break;
    }
    case Op::B:
      jump(instruction.operand);
      return true;
    case Op::BZ:
      if (pop_int() == 0) {
        jump(instruction.operand);
        return true;
      }
      break;
    case Op::GMOVI: {
      DaedalusSymbol* sym = find_symbol_by_index(instruction.operand);
      if (sym == nullptr) throw DaedalusVmException("gmovi: no symbol found for index");
      _m_instance = sym->get_instance();
      break;
    }
    case Op::PUSHVV: {
      DaedalusSymbol* sym = find_symbol_by_index(instruction.operand);
      if (sym == nullptr) throw DaedalusVmException("pushvv: no symbol found for index");
      push_reference(sym, instruction.index);
      break;
    }
    default:
      break;  // NOP and every byte without a meaning
  }
  _m_pc += instruction.size;
  return true;
}

void DaedalusVm::run_compound(DaedalusOpcode op) {
  auto [ref, index, context] = pop_reference();
  const std::int32_t value   = pop_int();
  if (op == DaedalusOpcode::DIVMOVI && value == 0) throw DaedalusVmException("vm: division by zero");
  check_const(ref);
  if (member_without_context(ref, context.get())) return;

  const std::int32_t old = ref->get_int(index, context.get());
  std::int32_t result    = 0;
  switch (op) {
    case DaedalusOpcode::ADDMOVI:
      result = wrap(bits(old) + bits(value));
      break;
    case DaedalusOpcode::SUBMOVI:
      result = wrap(bits(old) - bits(value));
      break;
    case DaedalusOpcode::MULMOVI:
      result = wrap(bits(old) * bits(value));
      break;
    default:
      result = divide(old, value);
      break;
  }
  ref->set_int(result, index, context.get());
}

void DaedalusVm::run_pushv(std::uint32_t symbol) {
  DaedalusSymbol* sym = find_symbol_by_index(symbol);
  if (sym == nullptr) throw DaedalusVmException("pushv: no symbol found for index");
  if (sym->has_access_trap() && _m_access_trap) {
    _m_access_trap(*sym);
  } else {
    push_reference(sym, 0);
  }
}

DaedalusSymbol* DaedalusVm::call_target(std::uint32_t address) {
  CallTarget& entry = _m_call_targets[(address ^ (address >> 8U)) % _m_call_targets.size()];
  if (!entry.filled || entry.address != address) {
    const DaedalusSymbol* sym = find_symbol_by_address(address);
    entry.filled              = true;
    entry.address             = address;
    entry.symbol = sym != nullptr ? static_cast<std::uint32_t>(sym - symbols().data()) : no_symbol;
  }
  return find_symbol_by_index(entry.symbol);
}

void DaedalusVm::run_bl(std::uint32_t address) {
  DaedalusSymbol* sym = call_target(address);
  if (!_m_function_overrides.empty()) {
    const auto it = _m_function_overrides.find(address);
    if (it != _m_function_overrides.end()) {
      // Without a symbol at the address there is no declared result to stand in for.
      StackGuard guard(this, sym != nullptr ? sym->rtype() : DaedalusDataType::VOID);
      it->second(*this);
      guard.inhibit();
      return;
    }
  }
  if (sym == nullptr) throw DaedalusVmException("bl: no symbol found for address " + std::to_string(address));

  push_call(sym);
  jump(sym->address());
  run_until_return();
  pop_call();
}

std::function<void(DaedalusVm&)>* DaedalusVm::find_external_uncached(DaedalusSymbol* sym) {
  const std::uint32_t at = sym->index();
  const auto it          = _m_externals.find(sym);
  // A miss is not kept: the external may be bound later.
  if (it == _m_externals.end()) return nullptr;
  if (at >= _m_external_cache.size()) {
    if (at >= _m_symbols.size()) return &it->second;
    _m_external_cache.resize(_m_symbols.size());
  }
  const bool whole      = std::uint64_t{at} + 1 + sym->count() <= _m_symbols.size();
  _m_external_cache[at] = ExternalEntry{sym, &it->second, sym->count(), whole};
  return &it->second;
}

void DaedalusVm::run_be(std::uint32_t symbol) {
  DaedalusSymbol* sym = find_symbol_by_index(symbol);
  if (sym == nullptr) throw DaedalusVmException("be: no external found for index");

  StackGuard guard(this, sym->rtype());
  if (std::function<void(DaedalusVm&)>* external = find_external(sym)) {
    push_call(sym);
    // Arguments handed over by an outer call are not this one's.
    _m_direct_args.ready = false;
    (*external)(*this);
    pop_call();
  } else if (_m_default_external) {
    _m_default_result_pushed = false;
    try {
      (*_m_default_external)(*this, *sym);
    } catch (...) {
      // The standard form balances the stack before its callback runs; a failing callback
      // must not leave a second result on top.
      if (_m_default_result_pushed) guard.inhibit();
      _m_default_result_pushed = false;
      throw;
    }
    _m_default_result_pushed = false;
  } else {
    throw DaedalusVmException("be: no external registered for " + sym->name());
  }
  guard.inhibit();
}
}  // namespace skarda
