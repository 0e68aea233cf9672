// The interpreter loop: one handler per entry of the fast code, jumped to directly from the end
// of the one before. A handler takes its plain path only when nothing in it can fail or reach
// outside the machine; everything else goes to the full instruction (`run_instruction`, or the
// call paths), so errors, their dispatch and their reports stay as they were. A fused run that
// meets anything unusual runs its first instruction alone instead, and the next step starts
// from the entry of the second.
#include <skarda/logger.h>
#include <skarda/vm.h>
#include <skarda/vm_arith.h>

namespace skarda {
namespace {
constexpr const char* log_name = "DaedalusVm";

constexpr std::uint32_t var_bz_size      = 10;  // PUSHV, BZ
constexpr std::uint32_t store_top_size   = 6;   // PUSHV, MOVI
constexpr std::uint32_t arith_store_size = 17;  // two pushes, the operator, PUSHV, MOVI
constexpr std::uint32_t store_text_size  = 6;   // PUSHV, MOVS

/// A slot as `pop_reference` leaves it: a default frame.
void clear_frame(DaedalusStackFrame& f) {
  f.context.reset();
  f.reference = false;
  f.value.emplace<std::int32_t>(0);
  f.index = 0;
}

/// The operator of an entry may fail only by dividing by zero.
bool divides_by_zero(DaedalusOpcode op, std::int32_t b) {
  return b == 0 && (op == DaedalusOpcode::DIV || op == DaedalusOpcode::MOD);
}
}  // namespace

void DaedalusVm::run_steps(ErrorPoint& at) {
  // In the order of FastKind.
  static const void* const handlers[] = {
      &&generic, &&past_end, &&rsr,    &&pushi,  &&pushv,       &&pushvv,    &&b,
      &&bz,      &&binop,    &&movi,   &&movs,   &&bl,     &&be,          &&var_bz,    &&arith_store,
      &&store_top, &&store_text,
  };
  static_assert(std::size(handlers) == static_cast<std::size_t>(FastKind::store_text) + 1);

  const FastOp* const code   = _m_fast.data();
  const std::uint32_t limit  = static_cast<std::uint32_t>(_m_fast.size());
  std::uint32_t pc           = _m_pc;
  const FastOp* op           = nullptr;
  std::uint32_t sp           = 0;
  DaedalusSymbol* sym        = nullptr;
  const std::int32_t* value  = nullptr;

  // The symbol of an operand, or null: the table may have grown since the last step.
  const auto symbol = [this](std::uint32_t index) -> DaedalusSymbol* {
    return index < _m_symbols.size() ? _m_symbols.data() + index : nullptr;
  };

#define SKARDA_NEXT()            \
  do {                           \
    _m_pc = pc;                  \
    op    = code + pc;           \
    goto* handlers[static_cast<std::size_t>(op->kind)]; \
  } while (false)
  // After code outside the loop ran, which may have moved the program counter anywhere.
#define SKARDA_NEXT_CHECKED()                  \
  do {                                         \
    pc = _m_pc;                                \
    if (pc >= limit) [[unlikely]] goto beyond; \
    SKARDA_NEXT();                             \
  } while (false)
  // The first instruction of a fused run, alone.
#define SKARDA_SINGLE() goto* handlers[static_cast<std::size_t>(op->single)]
#define SKARDA_MARK() at = ErrorPoint{pc, _m_call_stack.size(), _m_stack_ptr}

  if (pc >= limit) goto beyond;
  SKARDA_NEXT();

// An address past the tail of the table; the tail's own entries come to past_end.
beyond:
past_end:
  SKARDA_MARK();
  Logger::log(LogLevel::ERROR, log_name, "Execution ran past the end of the code at %u", pc);
  throw DaedalusVmException("execution ran past the end of the code at " + std::to_string(pc));

generic:
  SKARDA_MARK();
  if (!run_instruction(_m_decoded[pc])) return;
  SKARDA_NEXT_CHECKED();

rsr:
  return;

pushi:
  sp = _m_stack_ptr;
  if (sp == stack_size) [[unlikely]] goto generic;
  fill_int_frame(_m_stack[sp], static_cast<std::int32_t>(op->a));
  _m_stack_ptr = static_cast<std::uint16_t>(sp + 1);
  pc += op->size;
  SKARDA_NEXT();

pushv:
  sp  = _m_stack_ptr;
  sym = symbol(op->a);
  if (sp == stack_size || sym == nullptr || sym->has_access_trap()) [[unlikely]] goto generic;
  fill_reference_frame(_m_stack[sp], sym, 0);
  _m_stack_ptr = static_cast<std::uint16_t>(sp + 1);
  pc += op->size;
  SKARDA_NEXT();

pushvv:
  sp  = _m_stack_ptr;
  sym = symbol(op->a);
  if (sp == stack_size || sym == nullptr) [[unlikely]] goto generic;
  fill_reference_frame(_m_stack[sp], sym, op->aux);
  _m_stack_ptr = static_cast<std::uint16_t>(sp + 1);
  pc += op->size;
  SKARDA_NEXT();

b:
  pc = op->a;
  SKARDA_NEXT();

bz:
  sp = _m_stack_ptr;
  if (sp == 0) [[unlikely]] goto generic;
  value = plain_int_of(_m_stack[sp - 1]);
  if (value == nullptr) [[unlikely]] goto generic;
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 1);
  pc           = *value == 0 ? op->a : pc + op->size;
  SKARDA_NEXT();

binop: {
  sp = _m_stack_ptr;
  if (sp < 2) [[unlikely]] goto generic;
  const std::int32_t* a = plain_int_of(_m_stack[sp - 1]);
  const std::int32_t* b = plain_int_of(_m_stack[sp - 2]);
  const auto code_op    = static_cast<DaedalusOpcode>(op->aux);
  if (a == nullptr || b == nullptr || divides_by_zero(code_op, *b)) [[unlikely]] goto generic;
  const std::int32_t r = vm_detail::binary_result(code_op, *a, *b);
  fill_int_frame(_m_stack[sp - 2], r);
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 1);
  pc += op->size;
  SKARDA_NEXT();
}

movi: {
  sp = _m_stack_ptr;
  if (sp < 2) [[unlikely]] goto generic;
  std::int32_t* target = plain_int_target(_m_stack[sp - 1]);
  value                = plain_int_of(_m_stack[sp - 2]);
  if (target == nullptr || value == nullptr) [[unlikely]] goto generic;
  *target      = *value;
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 2);
  pc += op->size;
  SKARDA_NEXT();
}

movs: {
  sp = _m_stack_ptr;
  if (sp < 2) [[unlikely]] goto generic;
  DaedalusStackFrame& target = _m_stack[sp - 1];
  DaedalusStackFrame& source = _m_stack[sp - 2];
  DaedalusSymbol* const* to   = std::get_if<DaedalusSymbol*>(&target.value);
  DaedalusSymbol* const* from = std::get_if<DaedalusSymbol*>(&source.value);
  if (!target.reference || !source.reference || to == nullptr || from == nullptr || *to == nullptr ||
      *from == nullptr || !writable(*to)) [[unlikely]]
    goto generic;
  std::string* into      = (*to)->plain_string(target.index, target.context.get());
  const std::string* out = (*from)->plain_string(source.index, source.context.get());
  if (into == nullptr || out == nullptr) [[unlikely]] goto generic;
  // Both frames are taken off as `pop_reference` takes them: the slots left default frames,
  // the slots of temporary strings given back. The target's record stays while it is written.
  const std::shared_ptr<DaedalusInstance> holder = std::move(target.context);
  const std::uint32_t temporaries                = _m_temporary_strings->index();
  if ((*to)->index() == temporaries) mark_free_string(target.index);
  if ((*from)->index() == temporaries) mark_free_string(source.index);
  *into = *out;
  clear_frame(target);
  clear_frame(source);
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 2);
  pc += op->size;
  SKARDA_NEXT();
}

store_text: {
  sp  = _m_stack_ptr;
  sym = symbol(op->a);
  if (sp == 0 || sp == stack_size || sym == nullptr || sym->has_access_trap() || !writable(sym)) [[unlikely]]
    SKARDA_SINGLE();
  DaedalusStackFrame& source  = _m_stack[sp - 1];
  DaedalusSymbol* const* from = std::get_if<DaedalusSymbol*>(&source.value);
  if (!source.reference || from == nullptr || *from == nullptr) [[unlikely]] SKARDA_SINGLE();
  std::string* into      = sym->plain_string(0, _m_instance.get());
  const std::string* out = (*from)->plain_string(source.index, source.context.get());
  if (into == nullptr || out == nullptr) [[unlikely]] SKARDA_SINGLE();
  // As MOVS after the PUSHV: the reference pushed is taken off again, and then the text.
  clear_frame(_m_stack[sp]);
  const std::uint32_t temporaries = _m_temporary_strings->index();
  if (sym->index() == temporaries) mark_free_string(0);
  if ((*from)->index() == temporaries) mark_free_string(source.index);
  *into = *out;
  clear_frame(source);
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 1);
  pc += store_text_size;
  SKARDA_NEXT();
}

bl:
  SKARDA_MARK();
  sym = _m_function_overrides.empty() ? symbol(op->c) : nullptr;
  if (sym == nullptr) {
    run_bl(op->a);
  } else {
    push_call(sym);
    const std::uint32_t start = sym->address();
    if (start < _m_code_size && code[start].kind == FastKind::rsr) {
      // An empty body: its loop would only return.
      _m_pc = start;
    } else {
      jump(start);
      run_until_return();
    }
    pop_call();
  }
  _m_pc += op->size;
  SKARDA_NEXT_CHECKED();

be:
  SKARDA_MARK();
  run_be(op->a);
  _m_pc += op->size;
  SKARDA_NEXT_CHECKED();

var_bz:
  sp  = _m_stack_ptr;
  sym = symbol(op->a);
  if (sp == stack_size || sym == nullptr || sym->has_access_trap()) [[unlikely]] SKARDA_SINGLE();
  value = sym->plain_int(0, _m_instance.get());
  if (value == nullptr) [[unlikely]] SKARDA_SINGLE();
  {
    const bool zero = *value == 0;
    // The slot as the PUSHV left it, popped by the BZ.
    fill_reference_frame(_m_stack[sp], sym, 0);
    pc = zero ? op->b : pc + var_bz_size;
  }
  SKARDA_NEXT();

store_top: {
  sp  = _m_stack_ptr;
  sym = symbol(op->a);
  if (sp == 0 || sp == stack_size || sym == nullptr || sym->has_access_trap() || !writable(sym)) [[unlikely]]
    SKARDA_SINGLE();
  std::int32_t* target = sym->plain_int(0, _m_instance.get());
  value                = plain_int_of(_m_stack[sp - 1]);
  if (target == nullptr || value == nullptr) [[unlikely]] SKARDA_SINGLE();
  *target = *value;
  fill_reference_frame(_m_stack[sp], sym, 0);
  _m_stack_ptr = static_cast<std::uint16_t>(sp - 1);
  pc += store_top_size;
  SKARDA_NEXT();
}

arith_store: {
  sp = _m_stack_ptr;
  if (sp + 2 > stack_size) [[unlikely]] SKARDA_SINGLE();
  DaedalusInstance* context = _m_instance.get();
  // The value each push leaves, read as the operator reads it.
  std::int32_t pushed[2]    = {static_cast<std::int32_t>(op->a), static_cast<std::int32_t>(op->b)};
  const std::uint8_t kinds[2] = {FastOp::first_is_variable, FastOp::second_is_variable};
  for (int i = 0; i < 2; ++i) {
    if ((op->aux & kinds[i]) == 0) continue;
    DaedalusSymbol* source = symbol(static_cast<std::uint32_t>(pushed[i]));
    if (source == nullptr || source->has_access_trap()) [[unlikely]] SKARDA_SINGLE();
    const std::int32_t* v = source->plain_int(0, context);
    if (v == nullptr) [[unlikely]] SKARDA_SINGLE();
    pushed[i] = *v;
  }
  const auto code_op = static_cast<DaedalusOpcode>(op->aux & FastOp::opcode_bits);
  if (divides_by_zero(code_op, pushed[0])) [[unlikely]] SKARDA_SINGLE();
  sym = symbol(op->c);
  if (sym == nullptr || sym->has_access_trap() || !writable(sym)) [[unlikely]] SKARDA_SINGLE();
  std::int32_t* target = sym->plain_int(0, context);
  if (target == nullptr) [[unlikely]] SKARDA_SINGLE();
  // The operator pops the second push first.
  const std::int32_t r = vm_detail::binary_result(code_op, pushed[1], pushed[0]);
  *target              = r;
  // The slots as the run leaves them: its result, and above it the reference it was stored
  // through.
  fill_int_frame(_m_stack[sp], r);
  fill_reference_frame(_m_stack[sp + 1], sym, 0);
  pc += arith_store_size;
  SKARDA_NEXT();
}

#undef SKARDA_MARK
#undef SKARDA_SINGLE
#undef SKARDA_NEXT_CHECKED
#undef SKARDA_NEXT
}
}  // namespace skarda
