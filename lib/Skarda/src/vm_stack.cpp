// The value stack, reading and writing through a context, temporary strings and the saving of
// local variables across recursive calls.
#include <skarda/logger.h>
#include <skarda/vm.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace skarda {
void DaedalusVm::fail(const char* message) {
  throw DaedalusVmException(message);
}

namespace {
constexpr const char* log_name = "DaedalusVm";

/// What a skipped string read yields: shared by every machine and never written.
const std::string empty_string;

/// Frames one local takes when it is saved.
std::uint32_t saved_frames(const DaedalusSymbol& local) {
  switch (local.type()) {
    case DaedalusDataType::FLOAT:
    case DaedalusDataType::INT:
    case DaedalusDataType::STRING:
    case DaedalusDataType::FUNCTION:
      return local.count();
    case DaedalusDataType::INSTANCE:
      return 1;
    default:
      return 0;
  }
}
}  // namespace

DaedalusStackFrame DaedalusVm::pop_frame() {
  DaedalusStackFrame& slot = _m_stack[--_m_stack_ptr];
  DaedalusStackFrame frame = std::move(slot);
  // A moved-from frame keeps no context and no instance.
  slot.context.reset();
  slot.reference = false;
  slot.value     = std::int32_t{0};
  slot.index     = 0;
  return frame;
}

void DaedalusVm::release_frame(DaedalusStackFrame& frame) {
  if (!frame.reference) return;
  const auto* sym = std::get_if<DaedalusSymbol*>(&frame.value);
  if (sym != nullptr && *sym == _m_temporary_strings) {
    mark_free_string(frame.index);
    // The slot may be handed out again, so this frame must not give it back a second time.
    frame.reference = false;
    frame.value     = std::int32_t{0};
  }
}

void DaedalusVm::drop_frames(std::uint32_t count) {
  while (_m_stack_ptr > count) release_frame(_m_stack[--_m_stack_ptr]);
}

void DaedalusVm::push_instance(std::shared_ptr<DaedalusInstance> value) {
  DaedalusStackFrame& f = push_frame();
  f.context.reset();
  f.reference = false;
  f.value     = std::move(value);
  f.index     = 0;
}

void DaedalusVm::push_string(std::string_view value) {
  // Tested before a slot is taken, so an overflow leaves no slot behind.
  if (_m_stack_ptr == stack_size) throw DaedalusVmException("stack overflow");
  const std::uint32_t slot = get_free_string();
  if (std::string* text = temporary_text(slot)) {
    detail::copy_text(*text, value);
  } else {
    _m_temporary_strings->set_string(value, static_cast<std::uint16_t>(slot), nullptr);
  }
  fill_reference_frame(push_frame(), _m_temporary_strings, static_cast<std::uint16_t>(slot));
}

std::shared_ptr<DaedalusInstance> DaedalusVm::pop_instance() {
  if (_m_stack_ptr == 0) throw DaedalusVmException("popping instance from empty stack");
  DaedalusStackFrame f = pop_frame();
  if (f.reference) {
    DaedalusSymbol* sym = std::get<DaedalusSymbol*>(f.value);
    release_frame(f);  // a temporary string is no instance, but its slot is free all the same
    return sym->get_instance();
  }
  if (auto* v = std::get_if<std::shared_ptr<DaedalusInstance>>(&f.value)) return std::move(*v);
  throw DaedalusVmException("tried to pop_instance but frame does not contain am instance.");
}

std::tuple<DaedalusSymbol*, std::uint16_t, std::shared_ptr<DaedalusInstance>>
DaedalusVm::pop_reference_checked() {
  if (_m_stack_ptr == 0) throw DaedalusVmException("popping reference from empty stack");
  DaedalusStackFrame f = pop_frame();
  if (!f.reference)
    throw DaedalusVmException("tried to pop_reference but frame does not contain a reference.");
  DaedalusSymbol* sym = std::get<DaedalusSymbol*>(f.value);
  if (sym->index() == _m_temporary_strings->index()) mark_free_string(f.index);
  return {sym, f.index, std::move(f.context)};
}

const std::string& DaedalusVm::pop_string_checked() {
  // The frame stays in its slot, and with it the record a member is read from: that may be the
  // record's last owner (the current instance changed since the push), and the text must not go
  // with it.
  if (const DaedalusStackFrame* f = take_reference()) {
    DaedalusSymbol* sym = std::get<DaedalusSymbol*>(f->value);
    if (member_without_context(sym, f->context.get())) return empty_string;
    return sym->get_string(f->index, f->context.get());
  }
  auto [sym, index, context] = pop_reference();
  if (member_without_context(sym, context.get())) return empty_string;
  return sym->get_string(index, context.get());
}

bool DaedalusVm::top_is_reference() const {
  if (_m_stack_ptr == 0) throw DaedalusVmException("popping from empty stack");
  return _m_stack[_m_stack_ptr - 1].reference;
}

bool DaedalusVm::log_member_without_context(const DaedalusSymbol* sym) const {
  Logger::log(LogLevel::ERROR, log_name, "Accessing member \"%s\" without an instance set",
              sym->name().c_str());
  return true;
}

void DaedalusVm::set_string(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref,
                            std::uint16_t index, std::string_view value) {
  check_const(ref);
  if (member_without_context(ref, context.get())) return;
  ref->set_string(value, index, context.get());
}

void DaedalusVm::grow_free_strings() {
  const std::uint32_t count = _m_temporary_strings->count();
  // Past 65,536 slots an index would name a live string of a lower slot.
  if (count >= max_temporary_strings)
    throw DaedalusVmException("temporary strings exhausted: all " + std::to_string(max_temporary_strings) +
                              " slots are in use");
  const std::uint32_t grown = std::min(count * 3, max_temporary_strings);
  _m_temporary_strings->grow(grown - count);
  _m_temporary_strings_taken.resize(grown, 0);
  for (std::uint32_t slot = count; slot < grown; ++slot) _m_temporary_strings_free.push(slot);
}

void DaedalusVm::find_temporary_texts() noexcept {
  // The elements are taken as one run only when the last lies where the first says it should.
  const std::uint32_t count = _m_temporary_strings->count();
  std::string* first        = count > 0 ? _m_temporary_strings->plain_string(0, nullptr) : nullptr;
  const std::string* last =
      count > 0 && count <= max_temporary_strings
          ? _m_temporary_strings->plain_string(static_cast<std::uint16_t>(count - 1), nullptr)
          : nullptr;
  const bool whole            = first != nullptr && last == first + (count - 1);
  _m_temporary_texts          = whole ? first : nullptr;
  _m_temporary_texts_count    = whole ? count : 0;
  _m_temporary_texts_found_of = count;
}

void DaedalusVm::push_local_variables(const DaedalusSymbol* sym) {
  const bool running = std::any_of(_m_call_stack.begin(), _m_call_stack.end(),
                                   [sym](const DaedalusCallStackFrame& f) { return f.function == sym; });
  if (!running) return;

  const auto params     = find_parameters_for_function(sym);
  const auto locals     = locals_of(sym);
  const std::uint32_t p = static_cast<std::uint32_t>(params.size());
  std::uint64_t needed  = 0;
  for (const DaedalusSymbol& local : locals) needed += saved_frames(local);
  if (_m_stack_ptr + needed > stack_size) throw DaedalusVmException("stack overflow");
  if (_m_stack_ptr < p) throw DaedalusVmException("stack underoverflow");

  const auto l             = static_cast<std::uint32_t>(needed);
  const std::uint32_t base = _m_stack_ptr - p;
  // Every slot an argument leaves is written again below, by a saved local or by another
  // argument, so none needs clearing; a plain int moves without the frame's general move.
  // Without anything to save the arguments stay where they are.
  for (std::uint32_t i = l == 0 ? 0 : p; i > 0; --i) {
    DaedalusStackFrame& from = _m_stack[base + i - 1];
    DaedalusStackFrame& to   = _m_stack[base + l + i - 1];
    const std::int32_t* v    = from.reference ? nullptr : std::get_if<std::int32_t>(&from.value);
    if (v != nullptr && from.context == nullptr) {
      fill_int_frame(to, *v);
    } else {
      to = std::move(from);
      from.context.reset();
      from.reference = false;
      from.value     = std::int32_t{0};
      from.index     = 0;
    }
  }

  _m_stack_ptr = static_cast<std::uint16_t>(base);
  for (DaedalusSymbol& local : locals) {
    switch (local.type()) {
      case DaedalusDataType::FLOAT:
        for (std::uint32_t e = 0; e < local.count(); ++e)
          push_float(local.get_float(static_cast<std::uint16_t>(e)));
        break;
      case DaedalusDataType::INT:
      case DaedalusDataType::FUNCTION:
        // The room was checked above.
        for (std::uint32_t e = 0; e < local.count(); ++e)
          fill_int_frame(_m_stack[_m_stack_ptr++], local.get_int(static_cast<std::uint16_t>(e)));
        break;
      case DaedalusDataType::STRING:
        for (std::uint32_t e = 0; e < local.count(); ++e)
          push_string(local.get_string(static_cast<std::uint16_t>(e)));
        break;
      case DaedalusDataType::INSTANCE:
        push_instance(local.get_instance());
        break;
      case DaedalusDataType::CLASS:
      case DaedalusDataType::PROTOTYPE:
        Logger::log(LogLevel::WARNING, log_name, "Attempted to save class or prototype in stack frame");
        break;
      default:
        break;
    }
  }
  _m_stack_ptr = static_cast<std::uint16_t>(base + l + p);
}

std::span<DaedalusSymbol> DaedalusVm::locals_of(const DaedalusSymbol* sym) {
  const std::size_t table = _m_symbols.size();
  const std::uint32_t at  = sym->index();
  // The search compares names; a symbol outside the table is searched for each time.
  if (at >= table || &_m_symbols[at] != sym) return find_locals_for_function(sym);
  if (_m_locals_of != table) {
    _m_locals.assign(table, LocalsRange{});
    _m_locals_of = table;
  }
  LocalsRange& range = _m_locals[at];
  if (!range.found) {
    const std::span<DaedalusSymbol> locals = find_locals_for_function(sym);
    range.first = locals.empty() ? 0 : static_cast<std::uint32_t>(locals.data() - _m_symbols.data());
    range.count = static_cast<std::uint32_t>(locals.size());
    range.found = true;
  }
  return {_m_symbols.data() + range.first, range.count};
}

const DaedalusVm::IntLocals* DaedalusVm::find_int_locals(const DaedalusSymbol* fn) {
  const std::uint32_t at = fn->index();
  if (at >= _m_symbols.size() || &_m_symbols[at] != fn) return nullptr;
  if (_m_int_locals_of != _m_symbols.data() || _m_int_locals_size != _m_symbols.size()) {
    _m_int_locals.assign(_m_symbols.size(), IntLocals{});
    _m_int_local_values.clear();
    _m_int_locals_of   = _m_symbols.data();
    _m_int_locals_size = _m_symbols.size();
  }
  IntLocals& entry = _m_int_locals[at];
  if (entry.state != IntLocals::unknown) return &entry;
  // The entry is written last, so one whose finding failed half way is looked for again.
  const std::span<DaedalusSymbol> locals = locals_of(fn);
  IntLocals found{static_cast<std::uint32_t>(_m_int_local_values.size()), 0, 0, IntLocals::ints};
  for (DaedalusSymbol& local : locals) {
    const std::uint32_t n = local.count();
    std::int32_t* values  = n > 0 ? local.plain_int(0, nullptr) : nullptr;
    const bool plain      = (local.type() == DaedalusDataType::INT || local.type() == DaedalusDataType::FUNCTION) &&
                       n <= stack_size &&
                       (n == 0 || (values != nullptr && local.plain_int(static_cast<std::uint16_t>(n - 1), nullptr) != nullptr));
    if (!plain) {
      _m_int_local_values.resize(found.first);
      entry = IntLocals{0, 0, 0, IntLocals::other};
      return &entry;
    }
    _m_int_local_values.push_back(IntLocal{values, n});
    found.frames += n;
  }
  found.count = static_cast<std::uint32_t>(_m_int_local_values.size()) - found.first;
  entry       = found;
  return &entry;
}

void DaedalusVm::pop_local_variables(const DaedalusSymbol* sym) {
  restore_local_variables(sym, sym->has_return());
}

void DaedalusVm::restore_local_variables(const DaedalusSymbol* sym, bool has_result) {
  const auto active = std::count_if(_m_call_stack.begin(), _m_call_stack.end(),
                                    [sym](const DaedalusCallStackFrame& f) { return f.function == sym; });
  if (active < 2) return;

  // A plain int result is kept as its value, which spares the frame's general move twice.
  std::optional<DaedalusStackFrame> result;
  std::optional<std::int32_t> int_result;
  if (has_result && _m_stack_ptr > 0) {
    DaedalusStackFrame& top = _m_stack[_m_stack_ptr - 1];
    std::int32_t* v         = top.reference ? nullptr : std::get_if<std::int32_t>(&top.value);
    if (v != nullptr && top.context == nullptr) {
      // As a move leaves it: the int 0.
      int_result = std::exchange(*v, 0);
      --_m_stack_ptr;
    } else {
      result = pop_frame();
    }
  }

  const auto locals = locals_of(sym);
  for (auto it = locals.rbegin(); it != locals.rend(); ++it) {
    DaedalusSymbol& local = *it;
    switch (local.type()) {
      case DaedalusDataType::FLOAT:
        for (std::uint32_t e = local.count(); e > 0; --e)
          local.set_float(pop_float(), static_cast<std::uint16_t>(e - 1));
        break;
      case DaedalusDataType::INT:
      case DaedalusDataType::FUNCTION:
        for (std::uint32_t e = local.count(); e > 0; --e)
          local.set_int(pop_int(), static_cast<std::uint16_t>(e - 1));
        break;
      case DaedalusDataType::STRING:
        for (std::uint32_t e = local.count(); e > 0; --e) {
          const std::string text = pop_string();
          local.set_string(text, static_cast<std::uint16_t>(e - 1));
        }
        break;
      case DaedalusDataType::INSTANCE:
        local.set_instance(pop_instance());
        break;
      case DaedalusDataType::CLASS:
      case DaedalusDataType::PROTOTYPE:
        Logger::log(LogLevel::WARNING, log_name, "Attempted to restore class or prototype in stack frame");
        break;
      default:
        break;
    }
  }

  if (int_result) {
    push_int(*int_result);
  } else if (result) {
    push_frame() = std::move(*result);
  }
}
}  // namespace skarda
