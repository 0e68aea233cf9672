#pragma once
// The value stack operations nearly every instruction goes through, inline: out of line, their
// calls and the variant and shared-pointer traffic around them cost more than the work itself.
// Anything unusual (a full or empty stack, a frame of the wrong kind, a member without an
// instance) leaves for the out-of-line code, which behaves as these always did.
#include <skarda/vm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

namespace skarda {
inline DaedalusStackFrame& DaedalusVm::push_frame() {
  if (_m_stack_ptr == stack_size) [[unlikely]]
    fail("stack overflow");
  return _m_stack[_m_stack_ptr++];
}

namespace detail {
/// Stores a plain value in a slot: a plain store when it already holds a value of that kind.
template <typename T>
[[gnu::always_inline]] inline void set_frame_value(DaedalusStackFrame& f, T value) {
  if (auto* held = std::get_if<T>(&f.value)) {
    *held = value;
  } else {
    f.value = value;
  }
}

/// `into = from` for the short texts scripts mostly move: the library's general copy, its checks
/// and its call of memcpy for a handful of bytes, costs more than the copy. Longer texts take
/// the library's way. `from` may be `into` itself.
[[gnu::always_inline]] inline void copy_text(std::string& into, std::string_view from) {
  const std::size_t n = from.size();
  // Within its capacity the resize below never moves the text, and it changes nothing when
  // `from` is `into`, which then has the same length. The copy below takes 16 bytes at most.
  if (n > 16 || n > into.capacity()) [[unlikely]] {
    into.assign(from.data(), n);
    return;
  }
  into.resize(n);
  char* to         = into.data();
  const char* text = from.data();
  // Two overlapping loads cover any length between one and two words; both happen before the
  // stores.
  if (n >= 8) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, text, 8);
    std::memcpy(&tail, text + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    const char first = text[0];
    const char mid   = text[n / 2];
    const char last  = text[n - 1];
    to[0]            = first;
    to[n / 2]        = mid;
    to[n - 1]        = last;
  }
}
}  // namespace detail

[[gnu::always_inline]] inline void DaedalusVm::fill_int_frame(DaedalusStackFrame& f, std::int32_t value) {
  f.context.reset();
  f.reference = false;
  detail::set_frame_value(f, value);
  f.index = 0;
}

inline void DaedalusVm::push_int(std::int32_t value) {
  fill_int_frame(push_frame(), value);
}

inline void DaedalusVm::push_float(float value) {
  DaedalusStackFrame& f = push_frame();
  f.context.reset();
  f.reference = false;
  detail::set_frame_value(f, value);
  f.index = 0;
}

inline void DaedalusVm::push_reference(DaedalusSymbol* value, std::uint8_t index) {
  fill_reference_frame(push_frame(), value, index);
}

[[gnu::always_inline]] inline void DaedalusVm::fill_reference_frame(DaedalusStackFrame& f,
                                                                    DaedalusSymbol* value,
                                                                    std::uint16_t index) {
  // A reused slot mostly holds the current instance already, from the reference pushed there
  // before: it then shares it as it is, and no reference count moves.
  if (f.context.get() != _m_instance.get() || f.context.owner_before(_m_instance) ||
      _m_instance.owner_before(f.context))
    f.context = _m_instance;
  f.reference = true;
  detail::set_frame_value(f, value);
  f.index = index;
}

[[gnu::always_inline]] inline const std::int32_t* DaedalusVm::plain_int_of(
    const DaedalusStackFrame& f) const noexcept {
  if (!f.reference) return std::get_if<std::int32_t>(&f.value);
  DaedalusSymbol* const* held = std::get_if<DaedalusSymbol*>(&f.value);
  // A temporary string would have its slot given back by the pop.
  if (held == nullptr || *held == nullptr || *held == _m_temporary_strings) return nullptr;
  return (*held)->plain_int(f.index, f.context.get());
}

[[gnu::always_inline]] inline std::int32_t* DaedalusVm::plain_int_target(
    const DaedalusStackFrame& f) const noexcept {
  if (!f.reference) return nullptr;
  DaedalusSymbol* const* held = std::get_if<DaedalusSymbol*>(&f.value);
  if (held == nullptr || *held == nullptr || *held == _m_temporary_strings) return nullptr;
  return writable(*held) ? (*held)->plain_int(f.index, f.context.get()) : nullptr;
}

[[gnu::always_inline]] inline bool DaedalusVm::writable(const DaedalusSymbol* sym) const noexcept {
  return !sym->is_const() || (_m_flags & DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER) != 0;
}

// A call frame is pushed and closed inline when the call needs nothing but the frame itself:
// no saved locals, arguments all on the stack, and on return exactly the declared result left.
inline void DaedalusVm::push_call(const DaedalusSymbol* sym) {
  const std::uint64_t first = std::uint64_t{sym->index()} + 1;
  std::uint64_t params      = sym->count();
  // Mostly every parameter lies inside the table; measured in bytes, that spares the division
  // that counting the symbols takes.
  const auto* table_start = reinterpret_cast<const std::byte*>(_m_symbols.data());
  const auto* table_end   = reinterpret_cast<const std::byte*>(_m_symbols.data() + _m_symbols.size());
  const auto table_bytes  = static_cast<std::uint64_t>(table_end - table_start);
  if ((first + params) * sizeof(DaedalusSymbol) > table_bytes) [[unlikely]] {
    const std::size_t table = _m_symbols.size();
    params                  = first > table ? 0 : std::min<std::uint64_t>(params, table - first);
  }
  if (_m_call_stack.size() >= max_call_depth || sym->has_local_variables_enabled() || _m_stack_ptr < params)
      [[unlikely]] {
    push_call_checked(sym);
    return;
  }
  _m_call_stack.push_back(
      DaedalusCallStackFrame{sym, _m_pc, static_cast<std::uint32_t>(_m_stack_ptr - params), _m_instance});
}

[[gnu::always_inline]] inline void DaedalusVm::push_external_call(const ExternalEntry& entry,
                                                                  std::uint32_t pc) {
  const std::uint32_t params = entry.params;
  if (!entry.whole || _m_call_stack.size() >= max_call_depth || entry.symbol->has_local_variables_enabled() ||
      _m_stack_ptr < params) [[unlikely]] {
    push_call(entry.symbol);
    return;
  }
  _m_call_stack.push_back(DaedalusCallStackFrame{entry.symbol, pc, _m_stack_ptr - params, _m_instance});
}

/// `pop_call`, giving the program counter it leaves, so that a caller going on from there need
/// not read it back.
[[gnu::always_inline]] inline std::uint32_t DaedalusVm::pop_call_at() {
  DaedalusCallStackFrame& frame = _m_call_stack.back();
  const DaedalusSymbol* sym     = frame.function;
  const std::uint32_t left      = frame.stack_ptr + (sym->has_return() ? 1U : 0U);
  if (_m_stack_ptr != left || sym->has_local_variables_enabled()) [[unlikely]] {
    close_frame(true);
    return _m_pc;
  }
  const std::uint32_t back = frame.program_counter;
  _m_pc                    = back;
  _m_instance              = std::move(frame.context);
  _m_call_stack.pop_back();
  return back;
}

inline void DaedalusVm::pop_call() {
  static_cast<void>(pop_call_at());
}

inline std::uint32_t DaedalusVm::get_free_string() {
  if (_m_temporary_strings_free.empty()) [[unlikely]]
    grow_free_strings();
  const std::uint32_t slot = _m_temporary_strings_free.top();
  _m_temporary_strings_free.pop();
  _m_temporary_strings_taken[slot] = 1;
  return slot;
}

[[gnu::always_inline]] inline std::string* DaedalusVm::temporary_text(std::uint32_t slot) noexcept {
  if (_m_temporary_strings->count() != _m_temporary_texts_found_of) [[unlikely]]
    find_temporary_texts();
  return slot < _m_temporary_texts_count ? _m_temporary_texts + slot : nullptr;
}

inline void DaedalusVm::mark_free_string(std::uint32_t index) {
  if (index >= _m_temporary_strings_taken.size() || _m_temporary_strings_taken[index] == 0) return;
  _m_temporary_strings_taken[index] = 0;
  _m_temporary_strings_free.push(index);
}

// Inline: every external with a text result runs it, and it is a few steps around the copy.
[[gnu::always_inline]] inline void DaedalusVm::push_string_result(std::string&& value) {
  // Tested before a slot is taken, so an overflow leaves no slot behind.
  if (_m_stack_ptr == stack_size) [[unlikely]]
    fail("stack overflow");
  const std::uint32_t slot = get_free_string();
  if (std::string* text = temporary_text(slot)) {
    // A long text is taken over as it is; a short one copied in, the slot keeping its buffer.
    if (value.size() > 15)
      *text = std::move(value);
    else
      detail::copy_text(*text, value);
  } else {
    _m_temporary_strings->set_string(value, static_cast<std::uint16_t>(slot), nullptr);
  }
  fill_reference_frame(_m_stack[_m_stack_ptr++], _m_temporary_strings, static_cast<std::uint16_t>(slot));
}

inline void DaedalusVm::release_temporary_reference(const DaedalusStackFrame& frame) {
  if (std::get<DaedalusSymbol*>(frame.value) == _m_temporary_strings) mark_free_string(frame.index);
}

// Ints, floats and references are read where they lie: the frame is consumed by lowering the
// count, and its context stays in the slot until the next push overwrites it.
inline std::int32_t DaedalusVm::pop_int() {
  if (_m_stack_ptr == 0) return 0;
  DaedalusStackFrame& f = _m_stack[--_m_stack_ptr];
  if (f.reference) {
    release_temporary_reference(f);
    return get_int(f.context, f.value, f.index);
  }
  if (const auto* v = std::get_if<std::int32_t>(&f.value)) [[likely]]
    return *v;
  fail("tried to pop_int but frame does not contain a int.");
}

inline float DaedalusVm::pop_float() {
  if (_m_stack_ptr == 0) return 0.0F;
  DaedalusStackFrame& f = _m_stack[--_m_stack_ptr];
  if (f.reference) {
    release_temporary_reference(f);
    return get_float(f.context, f.value, f.index);
  }
  if (const auto* v = std::get_if<float>(&f.value)) return *v;
  if (const auto* v = std::get_if<std::int32_t>(&f.value)) return std::bit_cast<float>(*v);
  fail("tried to pop_float but frame does not contain a float.");
}

inline std::tuple<DaedalusSymbol*, std::uint16_t, std::shared_ptr<DaedalusInstance>>
DaedalusVm::pop_reference() {
  if (_m_stack_ptr != 0) {
    DaedalusStackFrame& slot = _m_stack[_m_stack_ptr - 1];
    DaedalusSymbol** held    = std::get_if<DaedalusSymbol*>(&slot.value);
    if (slot.reference && held != nullptr) [[likely]] {
      --_m_stack_ptr;
      DaedalusSymbol* sym         = *held;
      const std::uint16_t element = slot.index;
      // The frame is moved out, as the full path does, and the slot left a default frame.
      std::shared_ptr<DaedalusInstance> context = std::move(slot.context);
      slot.reference                            = false;
      slot.value.emplace<std::int32_t>(0);
      slot.index = 0;
      if (sym->index() == _m_temporary_strings->index()) mark_free_string(element);
      return {sym, element, std::move(context)};
    }
  }
  return pop_reference_checked();
}

// A reference to a string in plain memory is taken off as `take_reference` takes it and read
// where it lies.
[[gnu::always_inline]] inline const std::string& DaedalusVm::pop_string() {
  if (_m_stack_ptr != 0) {
    const DaedalusStackFrame& slot = _m_stack[_m_stack_ptr - 1];
    DaedalusSymbol* const* held    = std::get_if<DaedalusSymbol*>(&slot.value);
    if (slot.reference && held != nullptr && *held != nullptr) [[likely]] {
      DaedalusSymbol* sym = *held;
      if (const std::string* text = sym->plain_string(slot.index, slot.context.get())) [[likely]] {
        --_m_stack_ptr;
        if (sym->index() == _m_temporary_strings->index()) mark_free_string(slot.index);
        return *text;
      }
    }
  }
  return pop_string_checked();
}

inline const DaedalusStackFrame* DaedalusVm::take_reference() {
  if (_m_stack_ptr == 0) return nullptr;
  const DaedalusStackFrame& slot = _m_stack[_m_stack_ptr - 1];
  DaedalusSymbol* const* held    = std::get_if<DaedalusSymbol*>(&slot.value);
  if (!slot.reference || held == nullptr) return nullptr;
  --_m_stack_ptr;
  if ((*held)->index() == _m_temporary_strings->index()) mark_free_string(slot.index);
  return &slot;
}

inline bool DaedalusVm::member_without_context(const DaedalusSymbol* sym,
                                               const DaedalusInstance* context) const {
  if (context != nullptr || !sym->is_member() ||
      (_m_flags & DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS) == 0) [[likely]]
    return false;
  return log_member_without_context(sym);
}

inline void DaedalusVm::check_const(const DaedalusSymbol* sym) const {
  if (sym->is_const() && (_m_flags & DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER) == 0) [[unlikely]]
    throw DaedalusIllegalConstAccess(sym);
}

inline std::int32_t DaedalusVm::get_int(const std::shared_ptr<DaedalusInstance>& context,
                                        const decltype(DaedalusStackFrame::value)& value,
                                        std::uint16_t index) const {
  const DaedalusSymbol* sym = std::get<DaedalusSymbol*>(value);
  if (member_without_context(sym, context.get())) return 0;
  return sym->get_int(index, context.get());
}

inline float DaedalusVm::get_float(const std::shared_ptr<DaedalusInstance>& context,
                                   const decltype(DaedalusStackFrame::value)& value,
                                   std::uint16_t index) const {
  const DaedalusSymbol* sym = std::get<DaedalusSymbol*>(value);
  if (member_without_context(sym, context.get())) return 0.0F;
  return sym->get_float(index, context.get());
}

inline void DaedalusVm::set_int(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref,
                                std::uint16_t index, std::int32_t value) {
  check_const(ref);
  if (member_without_context(ref, context.get())) return;
  ref->set_int(value, index, context.get());
}

inline void DaedalusVm::set_float(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref,
                                  std::uint16_t index, float value) {
  check_const(ref);
  if (member_without_context(ref, context.get())) return;
  ref->set_float(value, index, context.get());
}
}  // namespace skarda
