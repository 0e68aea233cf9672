#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace skarda {
class DaedalusSymbol;

/// Base of every native record that stands for a script instance. Member offsets are counted
/// from `data()`, which for a plain record is the object itself.
class DaedalusInstance {
 public:
  DaedalusInstance()                                   = default;
  DaedalusInstance(const DaedalusInstance&)            = default;
  DaedalusInstance& operator=(const DaedalusInstance&) = default;
  virtual ~DaedalusInstance()                          = default;

  [[nodiscard]] virtual std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this); }
  [[nodiscard]] virtual const std::uint8_t* data() const {
    return reinterpret_cast<const std::uint8_t*>(this);
  }

  [[nodiscard]] std::uint32_t symbol_index() const noexcept { return _m_symbol_index; }
  /// The native type the instance is bound as; null until the virtual machine binds it.
  [[nodiscard]] const std::type_info* instance_type() const noexcept { return _m_type; }

  /// The owner of the record on the program's side (a character, an item), or null.
  void* user_ptr = nullptr;

 protected:
  friend class DaedalusVm;

  std::uint32_t _m_symbol_index = static_cast<std::uint32_t>(-1);
  const std::type_info* _m_type = nullptr;
};

/// An instance whose members are served by code rather than stored: every member access through
/// it is handed to the operations below.
class DaedalusTransientInstance : public DaedalusInstance {
 public:
  DaedalusTransientInstance();

  virtual void set_int(const DaedalusSymbol& sym, std::uint16_t index, std::int32_t value)         = 0;
  [[nodiscard]] virtual std::int32_t get_int(const DaedalusSymbol& sym, std::uint16_t index) const = 0;
  virtual void set_float(const DaedalusSymbol& sym, std::uint16_t index, float value)              = 0;
  [[nodiscard]] virtual float get_float(const DaedalusSymbol& sym, std::uint16_t index) const      = 0;
  virtual void set_string(const DaedalusSymbol& sym, std::uint16_t index, std::string_view value)  = 0;
  [[nodiscard]] virtual const std::string& get_string(const DaedalusSymbol& sym,
                                                      std::uint16_t index) const                   = 0;
};
}  // namespace skarda
