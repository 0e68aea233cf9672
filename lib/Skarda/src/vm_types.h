#pragma once
#include <cstdint>

namespace skarda {
/// Flags a virtual machine is built with. Other bits have no effect.
namespace DaedalusVmExecutionFlag {
inline constexpr std::uint8_t NONE = 0;
/// A member used while no instance is set is logged and skipped instead of raising.
inline constexpr std::uint8_t ALLOW_NULL_INSTANCE_ACCESS = 1U << 1U;
/// Writes to constants are carried out.
inline constexpr std::uint8_t IGNORE_CONST_SPECIFIER = 1U << 2U;

inline constexpr std::uint8_t none                          = NONE;
inline constexpr std::uint8_t vm_allow_null_instance_access = ALLOW_NULL_INSTANCE_ACCESS;
inline constexpr std::uint8_t vm_ignore_const_specifier     = IGNORE_CONST_SPECIFIER;
}  // namespace DaedalusVmExecutionFlag

/// What an exception handler tells the machine to do with a failed instruction.
enum class DaedalusVmExceptionStrategy : int {
  CONTINUE = 0,  // skip the instruction
  RETURN   = 1,  // end the running function
  FAIL     = 2,  // log, dump and pass the error on

  continue_ = CONTINUE,
  return_   = RETURN,
  fail_     = FAIL,
};
}  // namespace skarda
