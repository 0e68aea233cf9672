/*
 * Ties native callables to script symbols, refusing one whose result type, parameter count or
 * parameter types do not fit what the script declares. Both ways of binding run these checks
 * first, then store a wrapper that takes the arguments off the machine's stack, makes the call and
 * pushes the result. Externals are stored under their symbol, overrides under the address of the
 * script function they replace. An override's wrapper opens and closes its own call frame; for an
 * external the interpreter loop does that around the wrapper.
 */
#pragma once
// Member templates of DaedalusVm that bind externals and override script functions; included
// by vm.h.
#include <skarda/vm.h>

namespace skarda {
// Checks parameter i against P, then recurses with i + 1 until Px is empty. The span is indexed
// without a bounds test, so check_count has to come first. The position in the error counts from
// 1: a mismatch at i = 0 is reported as parameter 1.
template <std::uint8_t i, typename P, typename... Px>
void DaedalusVm::check_external_params(std::span<const DaedalusSymbol> defined) {
  const DaedalusSymbol& param = defined[i];
  if (!vm_detail::parameter_accepts<P>(param.type()))
    throw DaedalusIllegalExternalParameter(&param, vm_detail::parameter_text<P>(), i + 1);
  if constexpr (sizeof...(Px) > 0) check_external_params<i + 1, Px...>(defined);
}

template <typename R, typename... P>
void DaedalusVm::register_external(std::string_view name, const std::function<R(P...)>& callback) {
  // The null pointer is not read: its type alone lets bind_external deduce R and P, which leaves C
  // free to be another callable type than std::function.
  bind_external(name, callback, static_cast<std::function<R(P...)>*>(nullptr));
}

template <typename C, typename R, typename... P>
void DaedalusVm::bind_external(std::string_view name, const C& callback, std::function<R(P...)>*) {
  DaedalusSymbol* sym = find_symbol_by_name(name);
  // A name the script does not have is passed over silently and nothing is bound, while a symbol
  // that exists but is not external raises.
  if (sym == nullptr) return;
  if (!sym->is_external()) throw DaedalusVmException("symbol is not external");
  if constexpr (std::is_void_v<R>) {
    check_result(sym, false, DaedalusDataType::VOID, "void");
  } else {
    check_result(sym, true, vm_detail::result_type<R>(), vm_detail::result_text<R>());
  }
  const auto params = find_parameters_for_function(sym);
  check_count(sym, sizeof...(P), params.size(), "external");
  if constexpr (sizeof...(P) > 0) check_external_params<0, P...>(std::span<const DaedalusSymbol>(params));

  _m_externals[sym] = [callback](DaedalusVm& vm) {
    if (vm.take_direct_args<P...>()) {
      // The loop has read both arguments where they lie; taking them off is all the pops
      // would still do.
      if constexpr (vm_detail::takes_direct_arguments_v<P...>) {
        // Lowered before the call, so the callable finds the stack as after both pops: a pointer
        // of 7 becomes 5, and the result is pushed from there.
        vm._m_stack_ptr = static_cast<std::uint16_t>(vm._m_stack_ptr - 2);
        const auto call = [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
          return callback(vm.direct_arg<P, I>()...);
        };
        if constexpr (std::is_void_v<R>) {
          call(std::index_sequence_for<P...>{});
        } else {
          vm.push_value_from_external<R>(call(std::index_sequence_for<P...>{}));
        }
        return;
      }
    }
    if constexpr (std::is_void_v<R>) {
      std::apply(callback, vm.pop_values_for_external<P...>());
    } else {
      vm.push_value_from_external<R>(std::apply(callback, vm.pop_values_for_external<P...>()));
    }
  };
}

template <typename R, typename... P>
void DaedalusVm::override_function(std::string_view name, const std::function<R(P...)>& callback) {
  DaedalusSymbol* sym = find_overridable(name, false);
  if constexpr (std::is_void_v<R>) {
    check_result(sym, false, DaedalusDataType::VOID, "void");
  } else {
    check_result(sym, true, vm_detail::result_type<R>(), vm_detail::result_text<R>());
  }
  const auto params = find_parameters_for_function(sym);
  check_count(sym, sizeof...(P), params.size(), "function override");
  if constexpr (sizeof...(P) > 0) check_external_params<0, P...>(std::span<const DaedalusSymbol>(params));

  // The key is the operand of a BL, which the loop looks up here before it runs a script body.
  _m_function_overrides[static_cast<std::uint32_t>(sym->address())] = [callback, sym](DaedalusVm& vm) {
    // The frame stands below the arguments while the callable runs, as for a script body.
    vm.push_call(sym);
    if constexpr (std::is_void_v<R>) {
      std::apply(callback, vm.pop_values_for_external<P...>());
    } else {
      vm.push_value_from_external<R>(std::apply(callback, vm.pop_values_for_external<P...>()));
    }
    vm.pop_call();
  };
}
}  // namespace skarda
