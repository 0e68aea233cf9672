#pragma once
#include <skarda/script_types.h>

namespace skarda {
class DaedalusVm;

/// Stands in for the result of a native call that fails: unless inhibited once the call has
/// returned, it pushes the default value of the declared result type when it goes out of scope.
class StackGuard {
 public:
  StackGuard(DaedalusVm* machine, DaedalusDataType type) noexcept : _m_type(type), _m_machine(machine) {}
  StackGuard(const StackGuard&)            = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  /// Runs while an error unwinds, so a push that fails (a full stack) is dropped here.
  ~StackGuard() {
    if (!_m_inhibited) stand_in();
  }

  void inhibit() noexcept { _m_inhibited = true; }

  /// Pushes 0.0 for FLOAT, 0 for INT and FUNCTION, an empty temporary string for STRING and a
  /// null instance for INSTANCE; nothing for any other type value.
  static void fix(DaedalusVm* machine, DaedalusDataType type);

 private:
  /// The default result of an uninhibited guard.
  void stand_in() noexcept;

  DaedalusDataType _m_type;
  DaedalusVm* _m_machine;
  bool _m_inhibited = false;
};
}  // namespace skarda
