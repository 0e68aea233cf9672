// What happens to a script error raised by an instruction: the exception handler, the repair of
// failed calls, the lenient handler and the stack trace.
#include <skarda/logger.h>
#include <skarda/vm.h>

#include <cinttypes>

namespace skarda {
namespace {
constexpr const char* log_name      = "DaedalusVm";
constexpr const char* invalid_frame = "<invalid stack frame>";
// All 32 bits set; an instance carrying this index belongs to no symbol and is traced as
// transient.
constexpr std::uint32_t no_symbol   = static_cast<std::uint32_t>(-1);

// Uses the type recorded in the instance, or the C++ type of the object when none is recorded.
std::string instance_type_name(const DaedalusInstance& instance) {
  const std::type_info* type = instance.instance_type();
  return daedalus_native_type_name(type != nullptr ? *type : typeid(instance));
}

// Tells by opcode number whether the instruction would have left a value on the stack: 12 lies in
// 11 to 18 and gives true, 20 lies in no range and gives false.
bool produces_value(DaedalusOpcode op) {
  const auto v = static_cast<std::uint8_t>(op);
  return v <= 8 || (v >= 11 && v <= 18) || (v >= 30 && v <= 33) || v == 64 || v == 65 || v == 67 || v == 245;
}
}  // namespace

// Logs the error and lets the script go on. A failed instruction that should have left a value
// gets an int 0 in its place, so that later instructions still find something to pop. Returning
// CONTINUE makes dispatch_error step past the instruction.
DaedalusVmExceptionStrategy lenient_vm_exception_handler(DaedalusVm& vm, const DaedalusScriptError& error,
                                                         const DaedalusInstruction& instruction) {
  Logger::log(LogLevel::ERROR, log_name, "Internal Exception: %s", error.what());
  if (produces_value(instruction.op)) {
    try {
      vm.push_int(0);
    } catch (const DaedalusVmException&) {
      // The stack is full (the error may have been that overflow): no room for a stand-in, and
      // this handler must not let an error out of the machine.
    }
  }
  return DaedalusVmExceptionStrategy::CONTINUE;
}

void DaedalusVm::register_exception_handler(const DaedalusVmExceptionHandler& handler) {
  // An empty callable would fail with std::bad_function_call inside the first error's dispatch.
  if (!handler) throw DaedalusVmException("cannot register an empty exception handler");
  // There is one handler at a time; a new one replaces the last.
  _m_exception_handler = handler;
}

// Decides how execution goes on after an error: true means carry on at _m_pc, false means the
// handler asked to return. call_depth and stack_at_start are the call stack size and stack pointer
// from when the instruction began. It must run inside the catch block of that error, because the
// bare throw rethrows the exception being handled and would terminate the program without one.
bool DaedalusVm::dispatch_error(const DaedalusScriptError& error, const DaedalusInstruction& instruction,
                                std::size_t call_depth, std::uint16_t stack_at_start) {
  if (!_m_exception_handler) {
    Logger::log(LogLevel::ERROR, log_name, "+++ Error while executing script: %s +++", error.what());
    print_stack_trace();
    throw;
  }

  // Kept so that a jump made by the handler can be told from an untouched counter.
  const std::uint32_t pc_seen = _m_pc;
  const auto verdict          = (*_m_exception_handler)(*this, error, instruction);
  if (verdict == DaedalusVmExceptionStrategy::FAIL) {
    Logger::log(LogLevel::ERROR, log_name, "+++ Error while executing script: %s +++", error.what());
    print_stack_trace();
    throw;
  }

  // Both addresses are taken before the repair, which closes the very frame that the failed
  // instruction's address may have to be read from. A handler that sets the counter to the value
  // it already had does not count as having moved it.
  const bool moved          = _m_pc != pc_seen;
  const std::uint32_t where = _m_pc;
  // The address of the failed instruction: the program counter of the frame that held it,
  // which is the current one unless the failure came out of a nested call.
  const std::uint32_t own =
      _m_call_stack.size() > call_depth ? _m_call_stack[call_depth].program_counter : pc_seen;
  repair_failed_call(instruction, call_depth, stack_at_start);
  _m_pc = moved ? where : own;

  if (verdict == DaedalusVmExceptionStrategy::RETURN) return false;
  // Without a jump, execution resumes behind the failed instruction: one at 100 with size 5
  // continues at 105. After a jump by the handler its target stands, and nothing is added.
  if (!moved) _m_pc = own + instruction.size;
  return true;
}

// Brings both stacks to where they would be had the failed call returned. Frames opened since the
// instruction began are closed for every opcode; the value stack is changed only for BL and BE,
// the two calls, whose callee is looked up by address or by symbol index.
void DaedalusVm::repair_failed_call(const DaedalusInstruction& instruction, std::size_t call_depth,
                                    std::uint16_t stack_at_start) {
  while (_m_call_stack.size() > call_depth) close_frame(false);

  const DaedalusSymbol* callee = nullptr;
  if (instruction.op == DaedalusOpcode::BL)
    callee = find_symbol_by_address(instruction.address);
  else if (instruction.op == DaedalusOpcode::BE)
    callee = find_symbol_by_index(instruction.symbol);
  else
    return;

  // The callee's arguments began here; whatever of them and of its results is left goes, and one
  // default result takes their place.
  const auto params =
      callee != nullptr ? static_cast<std::uint32_t>(find_parameters_for_function(callee).size()) : 0U;
  // With 7 values at the start and 2 parameters the base is 5; if 9 values lie there now, 4 are
  // dropped and a default result makes it 6. With fewer values than parameters the base is 0, as
  // the unsigned subtraction would wrap.
  const std::uint32_t base = stack_at_start >= params ? stack_at_start - params : 0U;
  if (_m_stack_ptr > base) drop_frames(base);
  // An unknown callee has no known result type, and a full stack has no room for a result.
  if (callee == nullptr || _m_stack_ptr == stack_size) return;
  try {
    StackGuard::fix(this, callee->rtype());
  } catch (const DaedalusScriptError&) {
    // Only an exhausted string pool gets here; the original error is the one to report.
  }
}

// Logs the calls, the value stack and the global instances. dispatch_error calls it before
// rethrowing, while the frames of the failure are still in place.
void DaedalusVm::print_stack_trace() const {
  Logger::log(LogLevel::ERROR, log_name, "------- CALL STACK (MOST RECENT CALL FIRST) -------");
  // Each frame stores the counter of its caller. The newest function is therefore shown at the
  // current counter, and each older one at the address stored in the frame above it.
  std::uint32_t at = _m_pc;
  for (auto it = _m_call_stack.rbegin(); it != _m_call_stack.rend(); ++it) {
    Logger::log(LogLevel::ERROR, log_name, "in %s at %x", it->function->name().c_str(), at);
    at = it->program_counter;
  }

  Logger::log(LogLevel::ERROR, log_name, "------- STACK (MOST RECENT PUSH FIRST) -------");
  // Counts from the stack pointer down to 1 and passes slot - 1, because an unsigned counter could
  // never fall below 0 to end the loop.
  for (std::uint32_t slot = _m_stack_ptr; slot > 0; --slot) trace_frame(slot - 1);

  Logger::log(LogLevel::ERROR, log_name, "------- GLOBAL VARIABLES -------");
  for (DaedalusSymbol* global : {_m_hero_sym, _m_self_sym, _m_other_sym, _m_victim_sym, _m_item_sym}) {
    if (global == nullptr) continue;
    std::shared_ptr<DaedalusInstance> held;
    try {
      // Reading a global may throw; it is then logged as invalid and the loop goes on, so one bad
      // global does not cost the rest of the dump.
      held = global->get_instance();
    } catch (const std::exception&) {
      Logger::log(LogLevel::ERROR, log_name, "%s = %s", global->name().c_str(), invalid_frame);
      continue;
    }
    trace_instance(global->name().c_str(), held);
  }
  trace_instance("<__THIS__>", _m_instance);
}

// Tells apart three cases: no instance, an instance without a symbol, and one whose symbol is
// looked up by index. An index that finds no symbol is still printed, with the invalid marker as
// its name.
void DaedalusVm::trace_instance(const char* name, const std::shared_ptr<DaedalusInstance>& instance) const {
  if (instance == nullptr) {
    Logger::log(LogLevel::ERROR, log_name, "%s = NULL", name);
  } else if (instance->symbol_index() == no_symbol) {
    Logger::log(LogLevel::ERROR, log_name, "%s = <TRANSIENT>", name);
  } else {
    const DaedalusSymbol* own = find_symbol_by_index(instance->symbol_index());
    Logger::log(LogLevel::ERROR, log_name, "%s = %s (%u)", name,
                own != nullptr ? own->name().c_str() : invalid_frame, instance->symbol_index());
  }
}

// A reference frame holds a symbol and an index, so its value is read through the symbol, with the
// current instance as context for members. An immediate frame holds the value itself.
void DaedalusVm::trace_frame(std::uint32_t slot) const {
  const DaedalusStackFrame& frame = _m_stack[slot];
  if (frame.reference) {
    DaedalusSymbol* sym = std::get<DaedalusSymbol*>(frame.value);
    std::string text;
    try {
      const DaedalusInstance* context = _m_instance.get();
      switch (sym->type()) {
        case DaedalusDataType::INT:
          text = std::to_string(sym->get_int(frame.index, context));
          break;
        case DaedalusDataType::FLOAT: {
          char buffer[64];
          // The longest float needs 47 characters (a sign, 39 digits, the point and 6 decimals),
          // so 64 bytes are enough.
          std::snprintf(buffer, sizeof buffer, "%f",
                        static_cast<double>(sym->get_float(frame.index, context)));
          text = buffer;
          break;
        }
        case DaedalusDataType::STRING:
          text = "'" + sym->get_string(frame.index, context) + "'";
          break;
        case DaedalusDataType::FUNCTION: {
          // The stored int is the index of another symbol, so the name of that function is printed
          // instead of the number.
          const auto target        = static_cast<std::uint32_t>(sym->get_int(frame.index, context));
          const DaedalusSymbol* fn = find_symbol_by_index(target);
          text                     = fn != nullptr ? "&" + fn->name() : invalid_frame;
          break;
        }
        case DaedalusDataType::INSTANCE: {
          // An instance is read without index or context, unlike the other types.
          const auto& held = sym->get_instance();
          text             = held == nullptr ? "NULL" : "<instance of '" + instance_type_name(*held) + "'>";
          break;
        }
        default:
          text = invalid_frame;
          break;
      }
    } catch (const std::exception&) {
      // The dump runs inside the error dispatch and must not fail there.
      text = invalid_frame;
    }
    Logger::log(LogLevel::ERROR, log_name, "%u: [REFERENCE] %s[%hu] = %s", slot, sym->name().c_str(),
                frame.index, text.c_str());
    return;
  }

  const auto n = static_cast<int>(slot);
  // Each test yields null unless the variant holds that type, so at most one line is logged.
  if (const auto* v = std::get_if<std::int32_t>(&frame.value)) {
    Logger::log(LogLevel::ERROR, log_name, "%d: [IMMEDIATE INT] = %d", n, *v);
  } else if (const auto* f = std::get_if<float>(&frame.value)) {
    Logger::log(LogLevel::ERROR, log_name, "%d: [IMMEDIATE FLOAT] = %f", n, static_cast<double>(*f));
  } else if (const auto* i = std::get_if<std::shared_ptr<DaedalusInstance>>(&frame.value)) {
    // A null instance is a legal value here and has to be caught before its type name is read.
    if (*i == nullptr)
      Logger::log(LogLevel::ERROR, log_name, "%d: [IMMEDIATE INSTANCE] = NULL", n);
    else
      Logger::log(LogLevel::ERROR, log_name, "%d: [IMMEDIATE INSTANCE] = <instance of '%s'>", n,
                  instance_type_name(**i).c_str());
  }
}
}  // namespace skarda
