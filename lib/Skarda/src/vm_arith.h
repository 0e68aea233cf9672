#pragma once
// The integer operations of the script machine, shared by the full instruction path and the
// loop's own handlers so that both compute alike.
#include <skarda/script_types.h>

#include <cstdint>

namespace skarda::vm_detail {
// Integer arithmetic wraps in 32 bits, as the scripts expect; computing in uint32 keeps it
// defined in C++.
inline std::int32_t wrap(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}
inline std::uint32_t bits(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}

/// The smallest int divided by -1 does not fit and traps the hardware: it wraps to itself.
inline std::int32_t divide(std::int32_t a, std::int32_t b) {
  if (b == -1) return wrap(0U - bits(a));
  return a / b;
}
inline std::int32_t remainder(std::int32_t a, std::int32_t b) {
  if (b == -1) return 0;
  return a % b;
}

/// `a op b` for the two-int operators, `a` being the value popped first; DIV and MOD only with
/// `b` other than 0.
inline std::int32_t binary_result(DaedalusOpcode op, std::int32_t a, std::int32_t b) {
  using Op = DaedalusOpcode;
  switch (op) {
    case Op::ADD:
      return wrap(bits(a) + bits(b));
    case Op::SUB:
      return wrap(bits(a) - bits(b));
    case Op::MUL:
      return wrap(bits(a) * bits(b));
    case Op::DIV:
      return divide(a, b);
    case Op::MOD:
      return remainder(a, b);
    case Op::OR:
      return a | b;
    case Op::ANDB:
      return a & b;
    case Op::LT:
      return a < b;
    case Op::GT:
      return a > b;
    case Op::ORR:
      return a != 0 || b != 0;
    case Op::AND:
      return a != 0 && b != 0;
    case Op::LSL:
      return wrap(bits(a) << (bits(b) & 31U));
    case Op::LSR:
      return a >> (bits(b) & 31U);
    case Op::LTE:
      return a <= b;
    case Op::EQ:
      return a == b;
    case Op::NEQ:
      return a != b;
    default:
      return a >= b;
  }
}
}  // namespace skarda::vm_detail
