// The interpreter loop: one handler per entry of the fast code, jumped to directly from the end
// of the one before; no handler may hold an object with a destructor across that jump. A handler
// takes its plain path only when nothing in it can fail or reach outside the machine; everything
// else goes to the full instruction (`run_instruction`, or the call paths), so errors, their
// dispatch and their reports stay as they were. A fused run that meets anything unusual runs its
// first instruction alone instead, and the next step starts from the entry of the second.
//
// The plain handlers keep the slots they push in short form (DaedalusVm::ShortSlot) instead of
// building their frames: an int, or a reference with the int it reads already found. Popping
// such a slot reads the short form. The frames of all held slots, popped ones included (a frame
// stays in its slot after a pop), are written before anything outside the plain handlers can
// look at the stack, at the latest when the function returns.
#include <skarda/logger.h>
#include <skarda/vm.h>
#include <skarda/vm_arith.h>

#include <bit>

// The small steps of the handlers must not stay calls in a function this large.
#define SKARDA_INLINE __attribute__((always_inline))

namespace skarda {
namespace {
constexpr const char* log_name = "DaedalusVm";

// Bytes of an instruction with an operand, and of PUSHVV; all others take one.
constexpr std::uint32_t operand_size     = 5;
constexpr std::uint32_t element_size     = 6;
constexpr std::uint32_t var_bz_size      = 10;  // PUSHV, BZ
constexpr std::uint32_t store_top_size   = 6;   // PUSHV, MOVI
constexpr std::uint32_t arith_store_size = 17;  // two pushes, the operator, PUSHV, MOVI
constexpr std::uint32_t store_text_size  = 6;   // PUSHV, MOVS
constexpr std::uint32_t pushes_size      = 10;  // the two pushes before a BE

// The forms of a ShortSlot: its frame is current, or the slot holds an int, or a reference.
constexpr std::uint8_t short_none      = 0;
constexpr std::uint8_t short_int       = 1;
constexpr std::uint8_t short_reference = 2;

/// A slot as `pop_reference` leaves it: a default frame.
SKARDA_INLINE inline void clear_frame(DaedalusStackFrame& f) {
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

void DaedalusVm::write_held_slots(std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t i = from; i < to; ++i) {
    ShortSlot& slot       = _m_short_slots[i];
    DaedalusStackFrame& f = _m_stack[i];
    if (slot.kind == short_reference) {
      // As `fill_reference_frame`, with the instance the reference was pushed under.
      const std::shared_ptr<DaedalusInstance>& owner = *slot.owner;
      if (f.context.get() != owner.get() || f.context.owner_before(owner) || owner.owner_before(f.context))
        f.context = owner;
      f.reference = true;
      detail::set_frame_value(f, slot.symbol);
      f.index = slot.index;
    } else if (slot.kind == short_int) {
      fill_int_frame(f, slot.value);
    }
    slot.kind = short_none;
  }
}

void DaedalusVm::run_steps(ErrorPoint& at, std::size_t base) {
  // In the order of FastKind.
  static const void* const handlers[] = {
      &&generic,     &&past_end,  &&rsr,        &&pushi,    &&pushv,       &&pushvv,     &&b,
      &&bz,          &&binop,     &&movi,       &&movs,     &&bl,          &&be,         &&var_bz,
      &&arith_store, &&store_top, &&store_text, &&b_var_bz, &&arith_store, &&step_store, &&step_store,
      &&pushes_be,   &&chain,     &&gmovi,      &&movf,
  };
  static_assert(std::size(handlers) == static_cast<std::size_t>(FastKind::movf) + 1);

  const FastOp* const code       = _m_fast.data();
  const FastChain* const chains  = _m_chains.data();
  const std::uint32_t limit = static_cast<std::uint32_t>(_m_fast.size());
  std::uint32_t pc          = _m_pc;
  const FastOp* op          = nullptr;
  // The stack pointer and the program counter live here while the plain handlers run, and go
  // back to the machine (SKARDA_MARK) before anything else can read them.
  std::uint32_t sp          = _m_stack_ptr;
  DaedalusSymbol* sym       = nullptr;
  const std::int32_t* value = nullptr;
  std::uint32_t flags       = 0;
  // The current instance as the loop has it: a GMOVI of the loop names the instance symbol's own
  // reference instead of copying it into the machine (see SKARDA_FILL_NOTED).
  const std::shared_ptr<DaedalusInstance>* current = &_m_instance;

  // The symbol of an operand, or null: the table may have grown since the last step.
  // (Compared in bytes, which spares the division that counting the symbols takes.)
  // The table and the entries are where they are until code outside the loop runs; their place
  // is read again after that (`refresh_plain`), so the handlers take it from registers.
  DaedalusSymbol* table                = nullptr;
  std::size_t table_bytes              = 0;
  const PlainVariable* entries         = nullptr;
  std::size_t entries_bytes            = 0;
  const auto symbol = [&](std::uint32_t index) SKARDA_INLINE -> DaedalusSymbol* {
    const std::size_t offset = std::size_t{index} * sizeof(DaedalusSymbol);
    return offset < table_bytes ? table + index : nullptr;
  };

  // The plain variables: the element `int_of` finds for an operand, with its symbol in `sym`,
  // or null for anything else (then the full lookup decides).
  const auto refresh_plain = [&]() SKARDA_INLINE {
    if (!plain_variables_current()) [[unlikely]]
      find_plain_variables();
    table         = _m_symbols.data();
    table_bytes   = _m_symbols.size() * sizeof(DaedalusSymbol);
    entries       = _m_plain_variables.data();
    entries_bytes = _m_plain_variables.size() * sizeof(PlainVariable);
  };
  // The entry of an operand, or null past the entries (compared in bytes, as `symbol` does).
  const auto plain = [&](std::uint32_t index) SKARDA_INLINE -> const PlainVariable* {
    const std::size_t offset = std::size_t{index} * sizeof(PlainVariable);
    return offset < entries_bytes ? entries + index : nullptr;
  };
  // The symbol of an operand through its entry, which names it when it has one: an entry lies
  // inside the table, so the table's own bounds need no second test.
  const auto symbol_of = [&](const PlainVariable* e, std::uint32_t index) SKARDA_INLINE -> DaedalusSymbol* {
    return e != nullptr && e->symbol != nullptr ? e->symbol : symbol(index);
  };
  const auto int_of = [&](std::uint32_t index, DaedalusSymbol*& found) SKARDA_INLINE -> std::int32_t* {
    const PlainVariable* e = plain(index);
    if (e == nullptr) return nullptr;
    found = e->symbol;
    return e->value;
  };
  // The same with the symbol's flags.
  const auto int_and_flags_of = [&](std::uint32_t index, DaedalusSymbol*& found,
                                    std::uint32_t& flags) SKARDA_INLINE -> std::int32_t* {
    const PlainVariable* e = plain(index);
    if (e == nullptr) return nullptr;
    found = e->symbol;
    // An entry without its symbol holds no value of its own: its value is null and the flags unread.
    flags = e->symbol != nullptr ? e->symbol->flags() : 0;
    return e->value;
  };
  const auto trapped = [](std::uint32_t flags) SKARDA_INLINE {
    return (flags & DaedalusSymbolFlag::TRAP_ACCESS) != 0;
  };
  const auto writable_with = [this](std::uint32_t flags) SKARDA_INLINE {
    return (flags & DaedalusSymbolFlag::CONST) == 0 ||
           (_m_flags & DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER) != 0;
  };
  // The int a PUSHV of the variable would let its pop read, with its symbol in `found`, or null
  // when the push or the pop would take any other step.
  const auto variable_int = [&](std::uint32_t index, DaedalusSymbol*& found,
                                DaedalusInstance* context) SKARDA_INLINE -> std::int32_t* {
    const PlainVariable* e = plain(index);
    if (e != nullptr && e->symbol != nullptr) {
      if (trapped(e->symbol->flags())) [[unlikely]]
        return nullptr;
      found = e->symbol;
      return e->value;
    }
    DaedalusSymbol* s = symbol(index);
    if (s == nullptr || s->has_access_trap()) [[unlikely]]
      return nullptr;
    found = s;
    return s->plain_int(0, context);
  };
  // The instance a GMOVI of the symbol makes current, where the symbol holds it; null otherwise.
  const auto instance_of = [&](std::uint32_t index) SKARDA_INLINE -> const std::shared_ptr<DaedalusInstance>* {
    const DaedalusSymbol* s = symbol(index);
    return s != nullptr ? s->plain_instance() : nullptr;
  };
  refresh_plain();

  // An argument of a BE as its pop would read it when reading is all the pop would do: the
  // immediate `k`, or a variable's int or text in plain memory (not a temporary string, whose
  // slot the pop would give back). `e` is the variable's entry, if it has one.
  const auto load_arg = [&](std::size_t i, const DaedalusSymbol* var, const PlainVariable* e,
                            std::uint32_t k) SKARDA_INLINE {
    DirectArgs& d = _m_direct_args;
    d.has_float[i] = var == nullptr;
    if (e != nullptr && e->text != nullptr) {
      d.text[i]    = e->text;
      d.has_int[i] = false;
      return;
    }
    d.text[i]    = nullptr;
    d.has_int[i] = var == nullptr;
    d.value[i]   = static_cast<std::int32_t>(k);
    if (var == nullptr) return;
    if (e != nullptr && e->value != nullptr) {
      d.has_int[i] = true;
      d.value[i]   = *e->value;
      return;
    }
    if (var == _m_temporary_strings) return;
    if (var->type() == DaedalusDataType::STRING) {
      d.text[i] = var->plain_string(0, current->get());
    } else if (const std::int32_t* v = var->plain_int(0, current->get())) {
      d.has_int[i] = true;
      d.value[i]   = *v;
    } else if (const float* f = var->plain_float(0, current->get())) {
      d.has_float[i] = true;
      d.value[i]     = std::bit_cast<std::int32_t>(*f);
    }
  };

  // The held slots (see ShortSlot) all lie in [held_from, held_to). A script call made from
  // here runs in this loop (see bl), and its handlers go on with them.
  ShortSlot* const shorts = _m_short_slots.data();
  std::uint32_t held_from = no_held_slot;
  std::uint32_t held_to   = 0;
  // Before anything but the plain handlers looks at the stack or the current instance: the
  // frames of the held slots, then the instance the loop's GMOVIs left. Mostly there is nothing
  // to do: the tests stay inline, the writing out of line.
#define SKARDA_FILL_NOTED()                         \
  do {                                              \
    if (held_to != 0) {                             \
      write_held_slots(held_from, held_to);         \
      held_from = no_held_slot;                     \
      held_to   = 0;                                \
    }                                               \
    if (current != &_m_instance) {                  \
      _m_instance = *current;                       \
      current     = &_m_instance;                   \
    }                                               \
  } while (false)
  // Branches, not a minimum and a maximum: a loop holds the same slots round after round, and
  // the bounds (kept in memory in a function this large) then see no store that the next step
  // would have to wait for.
  const auto hold = [&](std::uint32_t i) SKARDA_INLINE -> ShortSlot& {
    if (i < held_from) [[unlikely]]
      held_from = i;
    if (i >= held_to) [[unlikely]]
      held_to = i + 1;
    return shorts[i];
  };
  // The same on a slot the held range already covers (or will, before the next step).
  const auto put_int = [&](ShortSlot& slot, std::int32_t v) SKARDA_INLINE {
    slot.kind  = short_int;
    slot.value = v;
  };
  const auto put_reference = [&](ShortSlot& slot, DaedalusSymbol* reference, std::uint16_t element,
                                 std::int32_t* target, const std::shared_ptr<DaedalusInstance>* owner)
                                 SKARDA_INLINE {
                                   slot.kind   = short_reference;
                                   slot.symbol = reference;
                                   slot.index  = element;
                                   slot.target = target;
                                   slot.owner  = owner;
                                 };
  // The held range taking in slots i and i + 1.
  const auto hold_pair = [&](std::uint32_t i) SKARDA_INLINE {
    if (i < held_from) [[unlikely]]
      held_from = i;
    if (i + 2 > held_to) [[unlikely]]
      held_to = i + 2;
  };
  const auto hold_int       = [&](std::uint32_t i, std::int32_t v) SKARDA_INLINE { put_int(hold(i), v); };
  const auto hold_reference = [&](std::uint32_t i, DaedalusSymbol* reference, std::uint16_t element,
                                  std::int32_t* target,
                                  const std::shared_ptr<DaedalusInstance>* owner = nullptr) SKARDA_INLINE {
    put_reference(hold(i), reference, element, target, owner != nullptr ? owner : current);
  };
  // The int `pop_int` would give for slot i when reading is all it would do; null otherwise.
  const auto int_at = [&](std::uint32_t i) SKARDA_INLINE -> const std::int32_t* {
    const ShortSlot& slot = shorts[i];
    if (slot.kind == short_int) return &slot.value;
    if (slot.kind == short_reference) return slot.target;
    return plain_int_of(_m_stack[i]);
  };
  // A push right before an instruction that takes the full path (which writes the held frames
  // first) or a call of an external writes its frame at once; `size` is the push's own.
  const auto frame_wanted = [&](std::uint32_t size) SKARDA_INLINE {
    const FastKind next = code[pc + size].kind;
    return (next == FastKind::generic || next == FastKind::be) && current == &_m_instance;
  };
  // The int a MOVI through slot i would write, under the same terms.
  const auto target_at = [&](std::uint32_t i) SKARDA_INLINE -> std::int32_t* {
    const ShortSlot& slot = shorts[i];
    if (slot.kind == short_int) return nullptr;
    if (slot.kind == short_reference) return writable(slot.symbol) ? slot.target : nullptr;
    return plain_int_target(_m_stack[i]);
  };

  // The element of a symbol a reference in slot i names, through the instance it was pushed
  // under, and whether the slot holds one.
  const auto reference_at = [&](std::uint32_t i, DaedalusSymbol*& named, std::uint16_t& element,
                                DaedalusInstance*& context) SKARDA_INLINE -> bool {
    const ShortSlot& slot = shorts[i];
    if (slot.kind == short_reference) {
      named   = slot.symbol;
      element = slot.index;
      context = slot.owner->get();
      return true;
    }
    const DaedalusStackFrame& f = _m_stack[i];
    DaedalusSymbol* const* held = f.reference ? std::get_if<DaedalusSymbol*>(&f.value) : nullptr;
    if (slot.kind != short_none || held == nullptr || *held == nullptr) return false;
    named   = *held;
    element = f.index;
    context = f.context.get();
    return true;
  };
  // The float a MOVF through slot i would write, when writing is all it would do; null otherwise.
  const auto float_target_at = [&](std::uint32_t i) SKARDA_INLINE -> float* {
    DaedalusSymbol* named     = nullptr;
    std::uint16_t element     = 0;
    DaedalusInstance* context = nullptr;
    if (!reference_at(i, named, element, context) || !writable(named)) return nullptr;
    return named->plain_float(element, context);
  };
  // The bits of the float `pop_float` would give for slot i when reading is all it would do: an
  // int's bits as they are, a float, or a float element in plain memory.
  const auto float_bits_at = [&](std::uint32_t i, std::int32_t& out) SKARDA_INLINE -> bool {
    const ShortSlot& slot = shorts[i];
    if (slot.kind == short_int) {
      out = slot.value;
      return true;
    }
    if (slot.kind == short_none && !_m_stack[i].reference) {
      const DaedalusStackFrame& f = _m_stack[i];
      if (const auto* v = std::get_if<std::int32_t>(&f.value)) {
        out = *v;
        return true;
      }
      if (const auto* v = std::get_if<float>(&f.value)) {
        out = std::bit_cast<std::int32_t>(*v);
        return true;
      }
      return false;
    }
    DaedalusSymbol* named     = nullptr;
    std::uint16_t element     = 0;
    DaedalusInstance* context = nullptr;
    if (!reference_at(i, named, element, context)) return false;
    const float* v = named->plain_float(element, context);
    if (v == nullptr) return false;
    out = std::bit_cast<std::int32_t>(*v);
    return true;
  };

  // The locals of a function flagged for saving them, and the frames they take, when every one
  // is an int of its own: the loop then saves and restores them in short form. Null otherwise.
  const auto int_locals = [&](const DaedalusSymbol* fn) SKARDA_INLINE -> const IntLocals* {
    const IntLocals* e = known_int_locals(fn);
    if (e == nullptr) [[unlikely]]
      e = find_int_locals(fn);
    return e != nullptr && e->state == IntLocals::ints ? e : nullptr;
  };
  // Whether at least `n` frames of the call stack belong to `fn`; mostly the newest ones do.
  const auto running_at_least = [this](const DaedalusSymbol* fn, std::size_t n) SKARDA_INLINE {
    std::size_t found = 0;
    for (auto it = _m_call_stack.rbegin(); it != _m_call_stack.rend(); ++it)
      if (it->function == fn && ++found == n) return true;
    return false;
  };

#define SKARDA_NEXT()                                   \
  do {                                                  \
    op = code + pc;                                     \
    goto* handlers[static_cast<std::size_t>(op->kind)]; \
  } while (false)
  // After code outside the loop ran, which may have moved the program counter anywhere.
#define SKARDA_NEXT_CHECKED()     \
  do {                            \
    refresh_plain();              \
    sp = _m_stack_ptr;            \
    pc = _m_pc;                   \
    if (pc >= limit) [[unlikely]] \
      goto beyond;                \
    SKARDA_NEXT();                \
  } while (false)
  // The machine's own stack pointer and program counter, as the loop has them.
#define SKARDA_SYNC()                                \
  do {                                               \
    _m_stack_ptr = static_cast<std::uint16_t>(sp);   \
    _m_pc        = pc;                               \
  } while (false)
  // The first instruction of a fused run, alone.
#define SKARDA_SINGLE() goto* handlers[static_cast<std::size_t>(op->single)]
// Before anything that may look at the stack or raise.
#define SKARDA_MARK()                                        \
  do {                                                       \
    SKARDA_FILL_NOTED();                                     \
    SKARDA_SYNC();                                           \
    at = ErrorPoint{pc, _m_call_stack.size(), _m_stack_ptr}; \
  } while (false)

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
  if (!run_instruction(op->packed())) {
    // An RSR: of a call the loop made, or of its own function.
    if (_m_call_stack.size() <= base) return;
    sp = _m_stack_ptr;
    goto call_return;
  }
  SKARDA_NEXT_CHECKED();

rsr:
  if (_m_call_stack.size() > base) goto call_return;
  SKARDA_FILL_NOTED();
  SKARDA_SYNC();
  return;

call_return : {
  // The return of a call the loop made (see bl). The frame closes as `pop_call` closes it; held
  // slots stay held unless the close needs the stack or restores another instance than the one
  // they were pushed under.
  if (current != &_m_instance) SKARDA_FILL_NOTED();
  DaedalusCallStackFrame& frame = _m_call_stack.back();
  const DaedalusSymbol* called  = frame.function;
  const std::uint32_t base      = frame.stack_ptr;
  const bool has_result         = called->has_return();
  if (called->has_local_variables_enabled() && sp == base + (has_result ? 1U : 0U) &&
      frame.context == _m_instance) {
    // The restoring as `pop_local_variables` makes it, in short form, when the saved values are
    // ints and the result an int in place: the result is moved aside (its slot left the int 0),
    // the values popped into the locals, the result pushed back where they began.
    const ShortSlot& top = shorts[base];
    const bool int_result =
        !has_result || top.kind == short_int ||
        (top.kind == short_none && !_m_stack[base].reference && _m_stack[base].context == nullptr &&
         std::holds_alternative<std::int32_t>(_m_stack[base].value));
    const IntLocals* locals = int_result ? int_locals(called) : nullptr;
    if (locals != nullptr) {
      const std::uint32_t frames = locals->frames;
      const bool saved           = frames > 0 && running_at_least(called, 2);
      bool readable    = !saved || base >= frames;
      for (std::uint32_t k = 0; readable && saved && k < frames; ++k)
        readable = int_at(base - frames + k) != nullptr;
      if (readable) {
        if (saved) {
          // In the order of the pops: the last local's last element from the top down (a saved
          // slot may name a local itself).
          const std::int32_t result = has_result ? *int_at(base) : 0;
          std::uint32_t slot        = base;
          const IntLocal* const each = _m_int_local_values.data() + locals->first;
          for (std::uint32_t l = locals->count; l > 0; --l) {
            const IntLocal& local = each[l - 1];
            for (std::uint32_t e = local.count; e > 0; --e) local.values[e - 1] = *int_at(--slot);
          }
          if (has_result) {
            hold_int(base, 0);
            hold_int(base - frames, result);
          }
          sp = base - frames + (has_result ? 1U : 0U);
        }
        pc          = frame.program_counter + operand_size;
        _m_instance = std::move(frame.context);
        _m_call_stack.pop_back();
        SKARDA_NEXT();
      }
    }
  }
  if (sp != base + (has_result ? 1U : 0U) || called->has_local_variables_enabled() ||
      frame.context != _m_instance) {
    SKARDA_FILL_NOTED();
    SKARDA_SYNC();
    // An error of the close is the BL's.
    const std::size_t depth = _m_call_stack.size() - 1;
    at                      = ErrorPoint{frame.program_counter, depth, _m_call_entries[depth]};
    pop_call();
    _m_pc += operand_size;
    SKARDA_NEXT_CHECKED();
  }
  pc          = frame.program_counter + operand_size;
  _m_instance = std::move(frame.context);
  _m_call_stack.pop_back();
  SKARDA_NEXT();
}

gmovi : {
  const std::shared_ptr<DaedalusInstance>* named = instance_of(op->a);
  if (named == nullptr) [[unlikely]]
    goto generic;
  current = named;
  pc += operand_size;
  SKARDA_NEXT();
}

pushi:
  if (sp == stack_size) [[unlikely]]
    goto generic;
  if (frame_wanted(operand_size)) {
    shorts[sp].kind = short_none;
    fill_int_frame(_m_stack[sp], static_cast<std::int32_t>(op->a));
  } else {
    hold_int(sp, static_cast<std::int32_t>(op->a));
  }
  sp = sp + 1;
  pc += operand_size;
  SKARDA_NEXT();

pushv : {
  const PlainVariable* held = plain(op->a);
  const bool own            = held != nullptr && held->symbol != nullptr;
  sym                       = own ? held->symbol : symbol(op->a);
  if (sp == stack_size || sym == nullptr || (own ? trapped(sym->flags()) : sym->has_access_trap())) [[unlikely]]
    goto generic;
  // An entry names the symbol when it holds its own values; a member is found in the record.
  if (frame_wanted(operand_size)) {
    shorts[sp].kind = short_none;
    fill_reference_frame(_m_stack[sp], sym, 0);
  } else {
    std::int32_t* const target =
        held != nullptr && held->symbol != nullptr ? held->value : sym->plain_int(0, current->get());
    hold_reference(sp, sym, 0, target);
  }
  sp = sp + 1;
  pc += operand_size;
  SKARDA_NEXT();
}

pushvv:
  sym = symbol(op->a);
  if (sp == stack_size || sym == nullptr) [[unlikely]]
    goto generic;
  hold_reference(sp, sym, op->aux,
                 sym == _m_temporary_strings ? nullptr : sym->plain_int(op->aux, current->get()));
  sp = sp + 1;
  pc += element_size;
  SKARDA_NEXT();

b:
  pc = op->a;
  SKARDA_NEXT();

b_var_bz:
  // A loop's branch back to its test: the test's handler without the table.
  pc = op->a;
  op = code + pc;
  goto var_bz;

bz:
  if (sp == 0) [[unlikely]]
    goto generic;
  value = int_at(sp - 1);
  if (value == nullptr) [[unlikely]]
    goto generic;
  sp = sp - 1;
  pc           = *value == 0 ? op->a : pc + operand_size;
  SKARDA_NEXT();

binop : {
  if (sp < 2) [[unlikely]]
    goto generic;
  const std::int32_t* a = int_at(sp - 1);
  const std::int32_t* b = int_at(sp - 2);
  const auto code_op    = op->op;
  if (a == nullptr || b == nullptr || divides_by_zero(code_op, *b)) [[unlikely]]
    goto generic;
  const std::int32_t r = vm_detail::binary_result(code_op, *a, *b);
  hold_int(sp - 2, r);
  sp = sp - 1;
  pc += 1;
  SKARDA_NEXT();
}

movi : {
  if (sp < 2) [[unlikely]]
    goto generic;
  std::int32_t* target = target_at(sp - 1);
  value                = int_at(sp - 2);
  if (target == nullptr || value == nullptr) [[unlikely]]
    goto generic;
  *target      = *value;
  sp = sp - 2;
  pc += 1;
  SKARDA_NEXT();
}

movf : {
  // As MOVF runs it: the target is taken and the value popped, both frames staying in their
  // slots, and the value written as it is.
  if (sp < 2) [[unlikely]]
    goto generic;
  float* target     = float_target_at(sp - 1);
  std::int32_t bits = 0;
  if (target == nullptr || !float_bits_at(sp - 2, bits)) [[unlikely]]
    goto generic;
  *target = std::bit_cast<float>(bits);
  sp      = sp - 2;
  pc += 1;
  SKARDA_NEXT();
}

movs : {
  SKARDA_FILL_NOTED();
  if (sp < 2) [[unlikely]]
    goto generic;
  DaedalusStackFrame& target  = _m_stack[sp - 1];
  DaedalusStackFrame& source  = _m_stack[sp - 2];
  DaedalusSymbol* const* to   = std::get_if<DaedalusSymbol*>(&target.value);
  DaedalusSymbol* const* from = std::get_if<DaedalusSymbol*>(&source.value);
  if (!target.reference || !source.reference || to == nullptr || from == nullptr || *to == nullptr ||
      *from == nullptr || !writable(*to)) [[unlikely]]
    goto generic;
  std::string* into      = (*to)->plain_string(target.index, target.context.get());
  const std::string* out = (*from)->plain_string(source.index, source.context.get());
  if (into == nullptr || out == nullptr) [[unlikely]]
    goto generic;
  // The target is taken off as `pop_reference` takes it (its slot left a default frame), the
  // text as `pop_string` takes it (its frame stays in the slot); the slots of temporary strings
  // are given back. The target's record stays while it is written. (The holder must be gone
  // before the jump to the next handler: a computed goto runs no destructor.)
  {
    const std::shared_ptr<DaedalusInstance> holder = std::move(target.context);
    const std::uint32_t temporaries                = _m_temporary_strings->index();
    if ((*to)->index() == temporaries) mark_free_string(target.index);
    if ((*from)->index() == temporaries) mark_free_string(source.index);
    detail::copy_text(*into, *out);
    clear_frame(target);
  }
  sp = sp - 2;
  pc += 1;
  SKARDA_NEXT();
}

store_text : {
  SKARDA_FILL_NOTED();
  const PlainVariable* target = plain(op->a);
  sym                         = symbol_of(target, op->a);
  if (sp == 0 || sp == stack_size || sym == nullptr || sym->has_access_trap() || !writable(sym)) [[unlikely]]
    SKARDA_SINGLE();
  DaedalusStackFrame& source  = _m_stack[sp - 1];
  DaedalusSymbol* const* from = std::get_if<DaedalusSymbol*>(&source.value);
  if (!source.reference || from == nullptr || *from == nullptr) [[unlikely]]
    SKARDA_SINGLE();
  // Mostly a plain variable takes a function's text result, a temporary string.
  std::string* into = target != nullptr ? target->text : nullptr;
  if (into == nullptr) into = sym->plain_string(0, current->get());
  const bool from_temporary = *from == _m_temporary_strings;
  const std::string* out    = from_temporary ? temporary_text(source.index)
                                             : (*from)->plain_string(source.index, source.context.get());
  if (into == nullptr || out == nullptr) [[unlikely]]
    SKARDA_SINGLE();
  // As MOVS after the PUSHV: the reference pushed is taken off again (its slot left a default
  // frame, noted), and then the text.
  hold_int(sp, 0);
  if (sym == _m_temporary_strings) mark_free_string(0);
  if (from_temporary) mark_free_string(source.index);
  detail::copy_text(*into, *out);
  sp = sp - 1;
  pc += store_text_size;
  SKARDA_NEXT();
}

bl:
  // A function replaced by a native is called on the full path, which finds the native first.
  sym = _m_function_overrides.empty() || !_m_function_overrides.contains(op->a) ? symbol(op->c) : nullptr;
  if (sym != nullptr && sym->address() < _m_code_size && code[sym->address()].kind == FastKind::rsr &&
      sym->count() == 0 && !sym->has_return() && !sym->has_local_variables_enabled() &&
      _m_call_stack.size() < max_call_depth) {
    // An empty body without arguments or result: the frame it would open and close would leave
    // everything as it was, held slots included.
    pc += operand_size;
    SKARDA_NEXT();
  }
  if (sym != nullptr) {
    // A script function with a body of its own runs in this loop: its RSR comes back to the
    // code after the BL (see call_return). One that needs nothing but its frame is called with
    // the slots held as they are: its own plain handlers go on with them, and anything else
    // writes them first.
    const std::uint32_t start   = sym->address();
    const std::uint64_t params  = sym->count();
    const std::uint64_t after   = std::uint64_t{op->c} + 1 + params;
    const std::size_t depth     = _m_call_stack.size();
    if (start < _m_code_size && code[start].kind != FastKind::rsr && sp >= params &&
        after * sizeof(DaedalusSymbol) <= table_bytes && depth < max_call_depth &&
        depth < _m_call_stack.capacity()) {
      // (A frame that needs more room takes the full path: the growth may fail.)
      _m_call_entries[depth] = static_cast<std::uint16_t>(sp);
      // The frame keeps the machine's instance, which must be the loop's.
      if (current != &_m_instance) SKARDA_FILL_NOTED();
      if (sym->has_local_variables_enabled()) {
        const IntLocals* locals = int_locals(sym);
        if (locals == nullptr || sp + locals->frames > stack_size) {
          // The saving of the locals as `push_call` makes it; an error of it is the BL's.
          SKARDA_MARK();
          push_call(sym);
          _m_pc = start;
          SKARDA_NEXT_CHECKED();
        }
        const std::uint32_t frames = locals->frames;
        if (frames > 0 && running_at_least(sym, 1)) {
          // The saving as `push_local_variables` makes it, in short form: the arguments move up,
          // the topmost first, and the locals' values take the slots below them.
          // The held range takes in every slot the saving writes at once (one of them whose
          // frame is current stays so: writing the held frames passes over it).
          const auto first = static_cast<std::uint32_t>(sp - params);
          if (first < held_from) held_from = first;
          if (sp + frames > held_to) held_to = static_cast<std::uint32_t>(sp + frames);
          for (auto i = static_cast<std::uint32_t>(params); i > 0; --i) {
            const std::uint32_t from = first + i - 1;
            const std::uint32_t to   = from + frames;
            if (shorts[from].kind != short_none) {
              shorts[to] = shorts[from];
            } else {
              shorts[to].kind = short_none;
              _m_stack[to]    = std::move(_m_stack[from]);
            }
          }
          ShortSlot* slot            = shorts + first;
          const IntLocal* const each = _m_int_local_values.data() + locals->first;
          for (std::uint32_t l = 0; l < locals->count; ++l)
            for (std::uint32_t e = 0; e < each[l].count; ++e) put_int(*slot++, each[l].values[e]);
          sp = sp + frames;
        }
      }
      _m_call_stack.push_back(
          DaedalusCallStackFrame{sym, pc, static_cast<std::uint32_t>(sp - params), _m_instance});
      pc = start;
      SKARDA_NEXT();
    }
  }
  SKARDA_MARK();
  if (sym == nullptr) {
    run_bl(op->a);
  } else {
    const std::uint32_t start = sym->address();
    const bool empty          = start < _m_code_size && code[start].kind == FastKind::rsr;
    if (empty && sym->count() == 0 && !sym->has_return() && !sym->has_local_variables_enabled() &&
        _m_call_stack.size() < max_call_depth) {
      // An empty body without arguments or result: the frame it would open and close would
      // leave everything as it was.
    } else {
      push_call(sym);
      if (empty) {
        // Its loop would only return.
        _m_pc = start;
      } else {
        jump(start);
        run_until_return();
      }
      pop_call();
    }
  }
  _m_pc += operand_size;
  SKARDA_NEXT_CHECKED();

be:
  _m_direct_args.loaded = false;
be_call:
  SKARDA_MARK();
  {
    // A bound external as `run_be` calls it; the rest (no symbol, the default external) there.
    // The cache is looked up at the operand, which is the symbol's own position: that spares
    // the load of its index on the way to the call, and the symbol's own lookup, since the
    // cache never has more entries than the table has symbols and the table never shrinks. An
    // entry found there must name the symbol there, so anything else falls to the full lookup.
    std::function<void(DaedalusVm&)>* external = nullptr;
    const std::size_t offset                   = std::size_t{op->a} * sizeof(ExternalEntry);
    const std::size_t bytes                    = _m_external_cache.size() * sizeof(ExternalEntry);
    const ExternalEntry* entry                 = offset < bytes ? _m_external_cache.data() + op->a : nullptr;
    if (entry != nullptr && entry->symbol == _m_symbols.data() + op->a) {
      sym      = entry->symbol;
      external = entry->called;
    } else {
      entry = nullptr;
      sym   = symbol(op->a);
      if (sym != nullptr) external = find_external(sym);
    }
    if (external == nullptr) {
      run_be(op->a);
      _m_pc += operand_size;
      SKARDA_NEXT_CHECKED();
    }
    // The guard's stand-in, made only on the way out of a failing call, so the plain call
    // builds and tests no guard. The symbol is found again from the instruction: the call may
    // have grown the symbol table. The way on is taken from the frame as it closes, not read
    // back from the machine: everything after the call waits for it.
    try {
      if (entry != nullptr)
        push_external_call(*entry, pc);
      else
        push_call(sym);
      _m_direct_args.ready = _m_direct_args.loaded;
      (*external)(*this);
      _m_direct_args.ready = false;
      pc = pop_call_at() + operand_size;
    } catch (...) {
      _m_direct_args.ready = false;
      if (const DaedalusSymbol* failed = symbol(code[at.address].a)) {
        try {
          StackGuard::fix(this, failed->rtype());
        } catch (...) {
          // As the guard: a full stack has no room for the stand-in, and the error under way
          // is the one to report.
        }
      }
      throw;
    }
  }
  refresh_plain();
  sp = _m_stack_ptr;
  if (pc >= limit) [[unlikely]]
    goto beyond;
  SKARDA_NEXT();

pushes_be : {
  // Both pushes as their handlers make them, then the BE's own handler.
  if (sp + 2 > stack_size) [[unlikely]]
    SKARDA_SINGLE();
  DaedalusSymbol* first            = nullptr;
  DaedalusSymbol* second           = nullptr;
  const PlainVariable* first_plain  = nullptr;
  const PlainVariable* second_plain = nullptr;
  if ((op->aux & FastOp::first_is_variable) != 0) {
    first_plain = plain(op->a);
    first       = symbol_of(first_plain, op->a);
    if (first == nullptr || first->has_access_trap()) [[unlikely]]
      SKARDA_SINGLE();
  }
  if ((op->aux & FastOp::second_is_variable) != 0) {
    second_plain = plain(op->b);
    second       = symbol_of(second_plain, op->b);
    if (second == nullptr || second->has_access_trap()) [[unlikely]]
      SKARDA_SINGLE();
  }
  // Its own pushes replace what the two slots hold; anything else held is written.
  shorts[sp].kind     = short_none;
  shorts[sp + 1].kind = short_none;
  if (held_from >= sp && held_to <= sp + 2) {
    held_from = no_held_slot;
    held_to   = 0;
  }
  SKARDA_FILL_NOTED();
  if (first != nullptr)
    fill_reference_frame(_m_stack[sp], first, 0);
  else
    fill_int_frame(_m_stack[sp], static_cast<std::int32_t>(op->a));
  if (second != nullptr)
    fill_reference_frame(_m_stack[sp + 1], second, 0);
  else
    fill_int_frame(_m_stack[sp + 1], static_cast<std::int32_t>(op->b));
  sp = sp + 2;
  // The values the external's pops would read, for an adapter that can take them so.
  load_arg(0, first, first_plain, op->a);
  load_arg(1, second, second_plain, op->b);
  _m_direct_args.loaded = true;
  pc += pushes_size;
  op = code + pc;
  goto be_call;
}

var_bz:
  value = int_and_flags_of(op->a, sym, flags);
  if (value == nullptr) {
    sym = symbol(op->a);
    if (sym == nullptr) [[unlikely]]
      SKARDA_SINGLE();
    flags = sym->flags();
    value = sym->plain_int(0, current->get());
  }
  if (sp == stack_size || value == nullptr || trapped(flags)) [[unlikely]]
    SKARDA_SINGLE();
  {
    const bool zero = *value == 0;
    // The slot as the PUSHV left it, popped by the BZ.
    hold_reference(sp, sym, 0, const_cast<std::int32_t*>(value));
    pc = zero ? op->b : pc + var_bz_size;
  }
  SKARDA_NEXT();

store_top : {
  std::int32_t* target = int_and_flags_of(op->a, sym, flags);
  if (target == nullptr) {
    sym = symbol(op->a);
    if (sym == nullptr) [[unlikely]]
      SKARDA_SINGLE();
    flags  = sym->flags();
    target = sym->plain_int(0, current->get());
  }
  if (sp == 0 || sp == stack_size || target == nullptr || trapped(flags) || !writable_with(flags)) [[unlikely]]
    SKARDA_SINGLE();
  value = int_at(sp - 1);
  if (value == nullptr) [[unlikely]]
    SKARDA_SINGLE();
  *target = *value;
  hold_reference(sp, sym, 0, target);
  sp = sp - 1;
  pc += store_top_size;
  SKARDA_NEXT();
}

step_store : {
  // arith_store for its commonest shape, a counter's step: one push is the target itself, the
  // other a constant, the operator adds or subtracts.
  if (sp + 2 > stack_size) [[unlikely]]
    SKARDA_SINGLE();
  std::int32_t* target = int_and_flags_of(op->c, sym, flags);
  if (target == nullptr) {
    sym = symbol(op->c);
    if (sym == nullptr) [[unlikely]]
      SKARDA_SINGLE();
    flags  = sym->flags();
    target = sym->plain_int(0, current->get());
  }
  if (target == nullptr || trapped(flags) || !writable_with(flags)) [[unlikely]]
    SKARDA_SINGLE();
  {
    // The operator pops the second push first: r = second op first.
    const bool target_first = (op->aux & FastOp::first_is_variable) != 0;
    const std::uint32_t x   = vm_detail::bits(*target);
    const std::uint32_t k   = target_first ? op->b : op->a;
    const std::uint32_t first  = target_first ? x : k;
    const std::uint32_t second = target_first ? k : x;
    const bool sub             = static_cast<DaedalusOpcode>(op->aux & FastOp::opcode_bits) == DaedalusOpcode::SUB;
    const std::int32_t r       = vm_detail::wrap(sub ? second - first : second + first);
    *target                    = r;
    hold_pair(sp);
    put_int(shorts[sp], r);
    put_reference(shorts[sp + 1], sym, 0, target, current);
  }
  pc += arith_store_size;
  if (op->kind == FastKind::step_store_back) {
    // The branch after it, straight to its target's handler.
    pc = code[pc].a;
    op = code + pc;
    if (op->kind == FastKind::var_bz) goto var_bz;
    goto* handlers[static_cast<std::size_t>(op->kind)];
  }
  SKARDA_NEXT();
}

arith_store : {
  if (sp + 2 > stack_size) [[unlikely]]
    SKARDA_SINGLE();
  DaedalusInstance* context = current->get();
  std::int32_t* target      = int_and_flags_of(op->c, sym, flags);
  if (target == nullptr) {
    sym = symbol(op->c);
    if (sym == nullptr) [[unlikely]]
      SKARDA_SINGLE();
    flags  = sym->flags();
    target = sym->plain_int(0, context);
  }
  if (target == nullptr || trapped(flags) || !writable_with(flags)) [[unlikely]]
    SKARDA_SINGLE();
  // The value each push leaves, read as the operator reads it; mostly one of them is the
  // target itself, which was found above.
  std::int32_t first  = static_cast<std::int32_t>(op->a);
  std::int32_t second = static_cast<std::int32_t>(op->b);
  if ((op->aux & FastOp::first_is_variable) != 0) {
    const std::int32_t* v = target;
    if (op->a != op->c) {
      DaedalusSymbol* source = nullptr;
      v                      = int_of(op->a, source);
      if (v == nullptr) {
        source = symbol(op->a);
        if (source == nullptr) [[unlikely]]
          SKARDA_SINGLE();
        v = source->plain_int(0, context);
      }
      if (v == nullptr || source->has_access_trap()) [[unlikely]]
        SKARDA_SINGLE();
    }
    first = *v;
  }
  if ((op->aux & FastOp::second_is_variable) != 0) {
    const std::int32_t* v = target;
    if (op->b != op->c) {
      DaedalusSymbol* source = nullptr;
      v                      = int_of(op->b, source);
      if (v == nullptr) {
        source = symbol(op->b);
        if (source == nullptr) [[unlikely]]
          SKARDA_SINGLE();
        v = source->plain_int(0, context);
      }
      if (v == nullptr || source->has_access_trap()) [[unlikely]]
        SKARDA_SINGLE();
    }
    second = *v;
  }
  const auto code_op = static_cast<DaedalusOpcode>(op->aux & FastOp::opcode_bits);
  if (divides_by_zero(code_op, first)) [[unlikely]]
    SKARDA_SINGLE();
  // The operator pops the second push first. Adding and subtracting are the usual ones.
  std::int32_t r = 0;
  if (code_op == DaedalusOpcode::SUB) {
    r = vm_detail::wrap(vm_detail::bits(second) - vm_detail::bits(first));
  } else if (code_op == DaedalusOpcode::ADD) {
    r = vm_detail::wrap(vm_detail::bits(second) + vm_detail::bits(first));
  } else {
    r = vm_detail::binary_result(code_op, second, first);
  }
  *target = r;
  // The slots as the run leaves them: its result, and above it the reference it was stored
  // through.
  hold_pair(sp);
  put_int(shorts[sp], r);
  put_reference(shorts[sp + 1], sym, 0, target, current);
  pc += arith_store_size;
  if (op->kind == FastKind::arith_store_back) {
    // The branch after it, as b_var_bz and b take it.
    pc = code[pc].a;
    op = code + pc;
    if (op->kind == FastKind::var_bz) goto var_bz;
    goto* handlers[static_cast<std::size_t>(op->kind)];
  }
  SKARDA_NEXT();
}

chain : {
  // The whole expression is computed before anything is written, so that a chain that meets
  // anything unusual leaves everything to its first instruction.
  const FastChain& c = chains[op->b];
  if (sp < c.taken || sp + c.room > stack_size) [[unlikely]]
    SKARDA_SINGLE();
  const std::uint32_t start = c.from_stack ? sp - 1 : sp;
  // The instance each push is made under, as the chain's GMOVIs change it.
  const std::shared_ptr<DaedalusInstance>* context = current;
  std::int32_t acc                                 = 0;
  DaedalusSymbol* first_symbol                     = nullptr;
  std::int32_t* first_value                        = nullptr;
  const std::shared_ptr<DaedalusInstance>* first_context = context;
  if (c.from_stack) {
    value = int_at(start);
    if (value == nullptr) [[unlikely]]
      SKARDA_SINGLE();
    acc = *value;
  } else {
    if (c.first.instance != no_instance) {
      context = instance_of(c.first.instance);
      if (context == nullptr) [[unlikely]]
        SKARDA_SINGLE();
      first_context = context;
    }
    if (c.first.variable) {
      first_value = variable_int(c.first.operand, first_symbol, context->get());
      if (first_value == nullptr) [[unlikely]]
        SKARDA_SINGLE();
      acc = *first_value;
    } else {
      acc = static_cast<std::int32_t>(c.first.operand);
    }
  }
  // The last operand pushed: its slot keeps it.
  DaedalusSymbol* last_symbol                           = nullptr;
  std::int32_t* last_value                              = nullptr;
  std::int32_t last_immediate                           = 0;
  const std::shared_ptr<DaedalusInstance>* last_context = context;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    const FastLink& link = c.links[i];
    if (link.instance != no_instance) {
      context = instance_of(link.instance);
      if (context == nullptr) [[unlikely]]
        SKARDA_SINGLE();
    }
    std::int32_t a = static_cast<std::int32_t>(link.operand);
    if (link.variable) {
      last_value = variable_int(link.operand, last_symbol, context->get());
      if (last_value == nullptr) [[unlikely]]
        SKARDA_SINGLE();
      a            = *last_value;
      last_context = context;
    } else {
      last_symbol    = nullptr;
      last_immediate = a;
    }
    if (divides_by_zero(link.op, acc)) [[unlikely]]
      SKARDA_SINGLE();
    acc = vm_detail::binary_result(link.op, a, acc);
  }
  std::uint32_t top   = start;
  std::int32_t result = acc;
  if (c.below) {
    value = int_at(start - 1);
    if (value == nullptr || divides_by_zero(c.below_op, *value)) [[unlikely]]
      SKARDA_SINGLE();
    result = vm_detail::binary_result(c.below_op, acc, *value);
    top    = start - 1;
  }
  std::int32_t* stored = nullptr;
  if (c.end == FastChainEnd::store) {
    if (c.target_instance != no_instance) {
      context = instance_of(c.target_instance);
      if (context == nullptr) [[unlikely]]
        SKARDA_SINGLE();
    }
    stored = variable_int(c.target, sym, context->get());
    if (stored == nullptr || !writable(sym)) [[unlikely]]
      SKARDA_SINGLE();
  }
  // The slots as the instructions leave them, in their order. All of them lie in [top, start + 2),
  // which the held range takes in at once.
  if (top < held_from) [[unlikely]]
    held_from = top;
  if (start + 2 > held_to) [[unlikely]]
    held_to = start + 2;
  if (c.count == 0) {
    if (first_symbol != nullptr)
      put_reference(shorts[start], first_symbol, 0, first_value, first_context);
    else
      put_int(shorts[start], acc);
  } else {
    if (last_symbol != nullptr)
      put_reference(shorts[start + 1], last_symbol, 0, last_value, last_context);
    else
      put_int(shorts[start + 1], last_immediate);
    put_int(shorts[start], acc);
  }
  if (c.below) put_int(shorts[top], result);
  current = context;
  switch (c.end) {
    case FastChainEnd::store:
      put_reference(shorts[top + 1], sym, 0, stored, context);
      *stored = result;
      sp      = top;
      pc += c.size;
      break;
    case FastChainEnd::branch:
      sp = top;
      pc = result == 0 ? c.target : pc + c.size;
      break;
    case FastChainEnd::none:
      sp = top + 1;
      pc += c.size;
      break;
  }
  SKARDA_NEXT();
}

#undef SKARDA_MARK
#undef SKARDA_SYNC
#undef SKARDA_FILL_NOTED
#undef SKARDA_INLINE
#undef SKARDA_SINGLE
#undef SKARDA_NEXT_CHECKED
#undef SKARDA_NEXT
}
}  // namespace skarda
