#pragma once
#include <skarda/script_instance.h>
#include <skarda/script_types.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace skarda {
class DaedalusSymbol;

/// As the result type of `call_function`: the caller drops the result and the declared return
/// type is not compared.
struct IgnoreReturnValue {};

/// A script function passed to a native; `value` is null when the argument names no function.
struct DaedalusFunction {
  DaedalusSymbol* value = nullptr;
};

/// Returned by the callback of a naked override, which works the value stack itself.
struct DaedalusNakedCall {};

namespace vm_detail {
template <typename T>
struct is_instance_pointer : std::false_type {};
template <typename T>
struct is_instance_pointer<std::shared_ptr<T>> : std::is_base_of<DaedalusInstance, T> {};
template <typename T>
inline constexpr bool is_instance_pointer_v = is_instance_pointer<T>::value;

template <typename T>
inline constexpr bool is_int_like_v =
    std::is_same_v<T, int> || std::is_same_v<T, bool> || std::is_same_v<T, DaedalusFunction>;

/// A native parameter the loop can hand over straight from the push before the call: an int, a
/// float or a text read where it lies.
template <typename P>
inline constexpr bool is_direct_parameter_v = std::is_same_v<P, int> || std::is_same_v<P, bool> ||
                                              std::is_same_v<P, float> || std::is_same_v<P, std::string_view>;
template <typename... P>
inline constexpr bool takes_direct_arguments_v = sizeof...(P) == 2 && (is_direct_parameter_v<P> && ...);

/// Whether a native parameter of type P takes a script parameter declared as `declared`.
template <typename P>
constexpr bool parameter_accepts(DaedalusDataType declared) {
  if constexpr (is_int_like_v<P>) {
    return declared == DaedalusDataType::INT || declared == DaedalusDataType::FUNCTION;
  } else if constexpr (std::is_same_v<P, float>) {
    return declared == DaedalusDataType::FLOAT;
  } else if constexpr (std::is_same_v<P, std::string_view>) {
    return declared == DaedalusDataType::STRING;
  } else {
    static_assert(is_instance_pointer_v<P>, "no script type takes this native parameter type");
    return declared == DaedalusDataType::INSTANCE;
  }
}

template <typename P>
constexpr const char* parameter_text() {
  if constexpr (is_int_like_v<P>)
    return "int/func";
  else if constexpr (std::is_same_v<P, float>)
    return "float";
  else if constexpr (std::is_same_v<P, std::string_view>)
    return "string";
  else
    return "instance";
}

/// The declared return type a native result of type R needs.
template <typename R>
constexpr DaedalusDataType result_type() {
  if constexpr (std::is_same_v<R, int> || std::is_same_v<R, bool>) {
    return DaedalusDataType::INT;
  } else if constexpr (std::is_same_v<R, float>) {
    return DaedalusDataType::FLOAT;
  } else if constexpr (std::is_same_v<R, std::string>) {
    return DaedalusDataType::STRING;
  } else {
    static_assert(is_instance_pointer_v<R>, "no script type takes this native result type");
    return DaedalusDataType::INSTANCE;
  }
}

template <typename R>
constexpr const char* result_text() {
  if constexpr (std::is_same_v<R, int> || std::is_same_v<R, bool>)
    return "int";
  else if constexpr (std::is_same_v<R, float>)
    return "float";
  else if constexpr (std::is_same_v<R, std::string>)
    return "string";
  else
    return "instance";
}
}  // namespace vm_detail
}  // namespace skarda
