/*
 * Converts between native C++ types and the value stack at compile time: the type asked for picks
 * one branch, and a type without a branch fails the build. Arguments reach a native callable by
 * one of two ways. take_direct_args first tests whether values already set aside in _m_direct_args
 * fit the parameter types, and direct_arg then reads them by position. Otherwise
 * pop_values_for_external pops them off the stack into a tuple. A result goes back through
 * push_value_from_external.
 */
#pragma once
// Member templates of DaedalusVm that move values between the value stack and native
// callables; included by vm.h.
#include <skarda/vm.h>

#include <bit>

namespace skarda {
// Forced inline: each is a handful of instructions around the stack operation it calls.
template <typename T>
[[gnu::always_inline]] inline T DaedalusVm::pop_value_for_external() {
  if constexpr (std::is_same_v<T, int>) {
    return pop_int();
  } else if constexpr (std::is_same_v<T, bool>) {
    return pop_int() != 0;
  } else if constexpr (std::is_same_v<T, float>) {
    return pop_float();
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    // The view owns no characters, so it is good only as long as the string behind it stays alive
    // and unchanged.
    return std::string_view(pop_string());
  } else if constexpr (std::is_same_v<T, DaedalusFunction>) {
    // A function argument travels as one int, a symbol index; the result wraps null when
    // resolve_function finds no function behind it.
    return DaedalusFunction{resolve_function(pop_int())};
  } else if constexpr (std::is_same_v<T, std::shared_ptr<DaedalusInstance>>) {
    return pop_instance();
  } else {
    static_assert(vm_detail::is_instance_pointer_v<T>, "no stack value converts to this native type");
    using Record = typename T::element_type;
    // The static cast checks nothing itself: pop_checked_instance has already thrown unless the
    // instance's type is exactly Record or the pointer is null.
    return std::static_pointer_cast<Record>(pop_checked_instance(typeid(Record)));
  }
}

template <typename... P>
[[gnu::always_inline]] inline std::tuple<P...> DaedalusVm::pop_values_for_external() {
  if constexpr (sizeof...(P) == 0) {
    return {};
  } else {
    // The last argument lies on top: the rest is popped before the first.
    return [this]<typename First, typename... Rest>(std::type_identity<First>, std::type_identity<Rest>...)
               __attribute__((always_inline)) {
      // For int, float, bool the recursion pops the bool, then the float, then the int; tuple_cat
      // puts them back in declared order.
      std::tuple<Rest...> rest = this->template pop_values_for_external<Rest...>();
      First first              = this->template pop_value_for_external<First>();
      return std::tuple_cat(std::tuple<First>(std::move(first)), std::move(rest));
    }(std::type_identity<P>{}...);
  }
}

template <typename... P>
[[gnu::always_inline]] inline bool DaedalusVm::take_direct_args() noexcept {
  if (!_m_direct_args.ready) return false;
  // Cleared before the fit test, so one set of direct arguments is offered once and cannot leak
  // into a later call, even when the answer is false.
  _m_direct_args.ready = false;
  if constexpr (vm_detail::takes_direct_arguments_v<P...>) {
    // Exactly one branch of the conditional runs per parameter, so i equals the parameter's
    // position; the fold stops at the first misfit.
    std::size_t i = 0;
    // Each parameter wants what its pop would read: a text, a float or an int.
    const bool fits = ((std::is_same_v<P, std::string_view> ? _m_direct_args.text[i++] != nullptr
                        : std::is_same_v<P, float>          ? _m_direct_args.has_float[i++]
                                                            : _m_direct_args.has_int[i++]) &&
                       ...);
    return fits;
  } else {
    return false;
  }
}

template <typename T, std::size_t i>
[[gnu::always_inline]] inline T DaedalusVm::direct_arg() const noexcept {
  // Reads without checking: valid only for the same parameter types and after take_direct_args
  // returned true, which proves that text[i] is not null.
  if constexpr (std::is_same_v<T, std::string_view>) {
    return std::string_view(*_m_direct_args.text[i]);
  } else if constexpr (std::is_same_v<T, bool>) {
    return _m_direct_args.value[i] != 0;
  } else if constexpr (std::is_same_v<T, float>) {
    // A float is kept as its raw bits in the integer slot, so it is reinterpreted; a numeric
    // conversion would give another value.
    return std::bit_cast<float>(_m_direct_args.value[i]);
  } else {
    return _m_direct_args.value[i];
  }
}

template <typename R>
[[gnu::always_inline]] inline void DaedalusVm::push_value_from_external(R&& value) {
  // R is a plain type only when the argument is an rvalue; an lvalue int would deduce int& and
  // match none of these tests.
  if constexpr (std::is_same_v<R, int>) {
    push_int(value);
  } else if constexpr (std::is_same_v<R, bool>) {
    push_int(value ? 1 : 0);
  } else if constexpr (std::is_same_v<R, float>) {
    push_float(value);
  } else if constexpr (std::is_same_v<R, std::string>) {
    push_string_result(std::move(value));
  } else {
    static_assert(vm_detail::is_instance_pointer_v<R>, "no stack value takes this native result");
    push_instance(std::move(value));
  }
}
}  // namespace skarda
