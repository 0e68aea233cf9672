/*
 * Lets native code call a script function by symbol. call_function checks the symbol, the argument
 * count and the result type before it touches the stack, then pushes the arguments through
 * push_call_parameters, runs the function and pops or drops its result. The machine's entry state
 * is taken before the first push and put back if anything throws, so a failed call leaves no
 * half-pushed arguments behind.
 */
#pragma once
// Member templates of DaedalusVm for calls from the program into the script; included by vm.h.
#include <skarda/vm.h>

namespace skarda {
// Pushes one argument per recursion step, first to last, so the last lies on top. params needs at
// least as many entries as there are arguments; call_function checks that beforehand.
template <std::uint8_t i, typename P, typename... Px>
void DaedalusVm::push_call_parameters(std::span<const DaedalusSymbol> params, P value, Px... more) {
  static_assert(std::is_same_v<P, int> || std::is_same_v<P, bool>, "script functions take int and bool");
  const DaedalusSymbol& param = params[i];
  // A FUNCTION parameter takes an int too, since a function is passed as its symbol index. The
  // position in the error counts from 1.
  if (param.type() != DaedalusDataType::INT && param.type() != DaedalusDataType::FUNCTION)
    throw DaedalusIllegalExternalParameter(&param, "int", i + 1);
  if constexpr (std::is_same_v<P, bool>) {
    push_int(value ? 1 : 0);
  } else {
    push_int(value);
  }
  if constexpr (sizeof...(Px) > 0) push_call_parameters<i + 1, Px...>(params, more...);
}

template <typename R, typename... P>
R DaedalusVm::call_function(const DaedalusSymbol* sym, P... args) {
  static_assert(std::is_same_v<R, IgnoreReturnValue> || std::is_same_v<R, void> || std::is_same_v<R, int>,
                "script functions give int, void or nothing wanted");
  if (sym == nullptr) throw DaedalusVmException("Cannot call function: not found");
  if (sym->type() != DaedalusDataType::FUNCTION)
    throw DaedalusVmException("Cannot call " + sym->name() + ": not a function");

  // The counts must match exactly: two arguments for three parameters is refused just like four,
  // because the callee pops as many values as it declares.
  const auto params       = find_parameters_for_function(sym);
  constexpr std::size_t n = sizeof...(P);
  const std::size_t m     = params.size();
  const auto counts       = ": given " + std::to_string(n) + " expected " + std::to_string(m);
  if (m < n) throw DaedalusVmException("too many arguments provided for " + sym->name() + counts);
  if (m > n) throw DaedalusVmException("not enough arguments provided for " + sym->name() + counts);

  // With IgnoreReturnValue neither branch applies, so a function of any result type may be called.
  if constexpr (std::is_same_v<R, void>) {
    if (sym->has_return()) throw DaedalusVmException("invalid return type for function " + sym->name());
  } else if constexpr (std::is_same_v<R, int>) {
    if (!sym->has_return() ||
        (sym->rtype() != DaedalusDataType::INT && sym->rtype() != DaedalusDataType::FUNCTION))
      throw DaedalusVmException("invalid return type for function " + sym->name());
  }

  // Must precede the first push, or the restore below would keep some of the arguments.
  EntryState entry = entry_state();
  try {
    if constexpr (n > 0) push_call_parameters<0, P...>(std::span<const DaedalusSymbol>(params), args...);
    unsafe_call(sym);
    if constexpr (std::is_same_v<R, int>) {
      return pop_int();
    } else if constexpr (std::is_same_v<R, IgnoreReturnValue>) {
      // Dropped like any other value, so a temporary string it names gets its slot back.
      if (sym->has_return() && _m_stack_ptr > 0) drop_frames(_m_stack_ptr - 1U);
      return {};
    }
  } catch (...) {
    // Also covers errors from pushing the arguments or popping the result; the caller still gets
    // the original error.
    restore_entry_state(entry);
    throw;
  }
}
}  // namespace skarda
