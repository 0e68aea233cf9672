#pragma once
#include <skarda/script_errors.h>
#include <skarda/script_instance.h>
#include <skarda/script_types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

namespace skarda {
class Read;

/// One symbol of a compiled script: a class, member, prototype, instance, function, parameter,
/// local, variable or constant.
///
/// Element access makes its tests in a fixed order (type, index, own array, context) and changes
/// nothing when it refuses. It never tests `CONST`: native code may write constants.
class DaedalusSymbol {
 public:
  /// The symbol's own values. Members, classes, prototypes and constant functions keep the
  /// empty int array they start with and own no elements.
  using Value = std::variant<std::vector<std::int32_t>, std::vector<float>, std::vector<std::string>,
                             std::shared_ptr<DaedalusInstance>>;

  [[nodiscard]] const std::string& name() const noexcept { return _m_name; }
  [[nodiscard]] std::uint32_t address() const noexcept { return static_cast<std::uint32_t>(_m_address); }
  [[nodiscard]] std::uint32_t parent() const noexcept { return static_cast<std::uint32_t>(_m_parent); }
  [[nodiscard]] std::uint32_t count() const noexcept { return _m_count; }
  [[nodiscard]] std::uint32_t index() const noexcept { return _m_index; }
  [[nodiscard]] std::uint32_t file_index() const noexcept { return _m_file_index; }
  [[nodiscard]] std::uint32_t offset_as_member() const noexcept { return _m_member_offset; }
  [[nodiscard]] std::uint32_t line_start() const noexcept { return _m_line_start; }
  [[nodiscard]] std::uint32_t line_count() const noexcept { return _m_line_count; }
  [[nodiscard]] std::uint32_t char_start() const noexcept { return _m_char_start; }
  [[nodiscard]] std::uint32_t char_count() const noexcept { return _m_char_count; }
  [[nodiscard]] std::uint32_t class_size() const noexcept { return _m_class_size; }
  [[nodiscard]] std::int32_t class_offset() const noexcept { return _m_class_offset; }
  [[nodiscard]] DaedalusDataType type() const noexcept { return _m_type; }
  [[nodiscard]] DaedalusDataType rtype() const noexcept { return _m_return_type; }
  [[nodiscard]] std::uint32_t flags() const noexcept { return _m_flags; }
  /// The native type the symbol is bound to, or `typeid(void)` while no class is bound to it.
  [[nodiscard]] const std::type_info& registered_to() const noexcept {
    return _m_registered_to != nullptr ? *_m_registered_to : typeid(void);
  }
  /// The bound native type, or null while unbound.
  [[nodiscard]] const std::type_info* registered_type() const noexcept { return _m_registered_to; }
  /// Elements the symbol itself holds; may differ from `count()` (see `Value`).
  [[nodiscard]] std::size_t held_elements() const noexcept;

  [[nodiscard]] bool is_const() const noexcept { return (_m_flags & DaedalusSymbolFlag::CONST) != 0; }
  [[nodiscard]] bool is_member() const noexcept { return (_m_flags & DaedalusSymbolFlag::MEMBER) != 0; }
  [[nodiscard]] bool is_external() const noexcept { return (_m_flags & DaedalusSymbolFlag::EXTERNAL) != 0; }
  [[nodiscard]] bool is_merged() const noexcept { return (_m_flags & DaedalusSymbolFlag::MERGED) != 0; }
  [[nodiscard]] bool has_access_trap() const noexcept {
    return (_m_flags & DaedalusSymbolFlag::TRAP_ACCESS) != 0;
  }
  [[nodiscard]] bool has_return() const noexcept { return (_m_flags & DaedalusSymbolFlag::RETURN) != 0; }
  [[nodiscard]] bool has_local_variables_enabled() const noexcept {
    return (_m_flags & DaedalusSymbolFlag::FUNC_LOCALS) != 0;
  }
  [[nodiscard]] bool is_generated() const noexcept { return _m_generated; }

  // The element operations try the common case, an element the symbol holds itself, inline
  // and leave everything else (members and every refusal) to the full path, which makes all
  // its tests again in their order.
  [[nodiscard]] std::int32_t get_int(std::uint16_t index             = 0,
                                     const DaedalusInstance* context = nullptr) const {
    if (const std::int32_t* own = own_int(index)) return *own;
    return read_int(index, context);
  }
  void set_int(std::int32_t value, std::uint16_t index = 0, DaedalusInstance* context = nullptr) {
    if (auto* own = const_cast<std::int32_t*>(own_int(index))) {
      *own = value;
    } else {
      write_int(value, index, context);
    }
  }
  [[nodiscard]] float get_float(std::uint16_t index = 0, const DaedalusInstance* context = nullptr) const {
    if (const float* own = own_float(index)) return *own;
    return read_float(index, context);
  }
  void set_float(float value, std::uint16_t index = 0, DaedalusInstance* context = nullptr) {
    if (auto* own = const_cast<float*>(own_float(index))) {
      *own = value;
    } else {
      write_float(value, index, context);
    }
  }
  /// The int element `get_int` and `set_int` would reach, when it lies in plain memory and
  /// every test of theirs would pass: the symbol's own element, or a member of a record of the
  /// very type it is bound to, that class's binding already found not to be opaque. Null for
  /// everything else (transient and opaque records, refusals), which the full path serves.
  [[gnu::always_inline]] [[nodiscard]] std::int32_t* plain_int(std::uint16_t index,
                                                               DaedalusInstance* context) const noexcept {
    if (const std::int32_t* own = own_int(index)) return const_cast<std::int32_t*>(own);
    if ((_m_type != DaedalusDataType::INT && _m_type != DaedalusDataType::FUNCTION) || index >= _m_count ||
        !is_member() || context == nullptr || _m_registered_to == nullptr ||
        _m_registered_to != _m_known_not_opaque || context->instance_type() != _m_registered_to ||
        _m_registered_to == &typeid(DaedalusTransientInstance))
      return nullptr;
    return reinterpret_cast<std::int32_t*>(context->data() + std::size_t{_m_member_offset} +
                                           std::size_t{index} * sizeof(std::int32_t));
  }

  /// The same for a string element.
  /// The same for a float element.
  [[gnu::always_inline]] [[nodiscard]] float* plain_float(std::uint16_t index,
                                                          DaedalusInstance* context) const noexcept {
    if (const float* own = own_float(index)) return const_cast<float*>(own);
    if (_m_type != DaedalusDataType::FLOAT || index >= _m_count || !is_member() || context == nullptr ||
        _m_registered_to == nullptr || _m_registered_to != _m_known_not_opaque ||
        context->instance_type() != _m_registered_to ||
        _m_registered_to == &typeid(DaedalusTransientInstance))
      return nullptr;
    return reinterpret_cast<float*>(context->data() + std::size_t{_m_member_offset} +
                                    std::size_t{index} * sizeof(float));
  }
  [[gnu::always_inline]] [[nodiscard]] std::string* plain_string(std::uint16_t index,
                                                                 DaedalusInstance* context) const noexcept {
    if (_m_type != DaedalusDataType::STRING || index >= _m_count) return nullptr;
    if (!is_member()) {
      auto* values = const_cast<std::vector<std::string>*>(std::get_if<std::vector<std::string>>(&_m_value));
      return values != nullptr && index < values->size() ? values->data() + index : nullptr;
    }
    if (context == nullptr || _m_registered_to == nullptr || _m_registered_to != _m_known_not_opaque ||
        context->instance_type() != _m_registered_to ||
        _m_registered_to == &typeid(DaedalusTransientInstance))
      return nullptr;
    return reinterpret_cast<std::string*>(context->data() + std::size_t{_m_member_offset} +
                                          std::size_t{index} * sizeof(std::string));
  }

  [[nodiscard]] const std::string& get_string(std::uint16_t index             = 0,
                                              const DaedalusInstance* context = nullptr) const;
  void set_string(std::string_view value, std::uint16_t index = 0, DaedalusInstance* context = nullptr);

  [[nodiscard]] const std::shared_ptr<DaedalusInstance>& get_instance();
  /// What `get_instance` gives, held where the symbol keeps it; null where it would throw.
  [[nodiscard]] const std::shared_ptr<DaedalusInstance>* plain_instance() const noexcept {
    return _m_type == DaedalusDataType::INSTANCE ? std::get_if<std::shared_ptr<DaedalusInstance>>(&_m_value)
                                                 : nullptr;
  }
  void set_instance(const std::shared_ptr<DaedalusInstance>& instance);

  /// Adds `n` elements (0 or empty) after the first `count()`. A symbol that owns no value
  /// array, or holds an instance reference, raises `DaedalusIllegalTypeAccess` with its own type.
  void grow(std::uint32_t n);

  void set_access_trap_enable(bool enable) noexcept;
  void set_local_variables_enable(bool enable) noexcept;

 private:
  friend class DaedalusScript;

  /// Element `index` of a non-member symbol's own int (or FUNCTION) array when every test of
  /// the full path would pass; null otherwise.
  [[gnu::always_inline]] [[nodiscard]] const std::int32_t* own_int(std::uint16_t index) const noexcept {
    if ((_m_type != DaedalusDataType::INT && _m_type != DaedalusDataType::FUNCTION) || index >= _m_count ||
        is_member())
      return nullptr;
    const auto* values = std::get_if<std::vector<std::int32_t>>(&_m_value);
    return values != nullptr && index < values->size() ? values->data() + index : nullptr;
  }
  [[nodiscard]] const float* own_float(std::uint16_t index) const noexcept {
    if (_m_type != DaedalusDataType::FLOAT || index >= _m_count || is_member()) return nullptr;
    const auto* values = std::get_if<std::vector<float>>(&_m_value);
    return values != nullptr && index < values->size() ? values->data() + index : nullptr;
  }
  [[nodiscard]] std::int32_t read_int(std::uint16_t index, const DaedalusInstance* context) const;
  void write_int(std::int32_t value, std::uint16_t index, DaedalusInstance* context);
  [[nodiscard]] float read_float(std::uint16_t index, const DaedalusInstance* context) const;
  void write_float(float value, std::uint16_t index, DaedalusInstance* context);

  /// Steps shared by the six element operations: the type (`FUNCTION` passes for `INT`), then
  /// the index against `count()`.
  void check_type_and_index(DaedalusDataType expected, std::uint16_t index) const;
  /// The member steps: a context must be given; true when it is transient and answers itself;
  /// otherwise the member must be bound to the context's type (and, for an opaque context, to
  /// its class).
  bool check_context(const DaedalusInstance* context) const;
  [[nodiscard]] std::size_t member_offset(std::uint16_t index, std::size_t element_size) const noexcept;

  std::string _m_name;
  Value _m_value;
  std::int32_t _m_address      = -1;
  std::int32_t _m_parent       = -1;
  std::int32_t _m_class_offset = -1;
  std::uint32_t _m_count       = 0;
  DaedalusDataType _m_type     = DaedalusDataType::VOID;
  std::uint32_t _m_flags       = 0;
  bool _m_generated            = false;
  /// Whether the loader gave the symbol a value array of its own (see `grow`).
  bool _m_owns_array                     = false;
  std::uint32_t _m_file_index            = 0;
  std::uint32_t _m_line_start            = 0;
  std::uint32_t _m_line_count            = 0;
  std::uint32_t _m_char_start            = 0;
  std::uint32_t _m_char_count            = 0;
  std::uint32_t _m_member_offset         = static_cast<std::uint32_t>(-1);
  std::uint32_t _m_class_size            = static_cast<std::uint32_t>(-1);
  DaedalusDataType _m_return_type        = DaedalusDataType::VOID;
  std::uint32_t _m_index                 = static_cast<std::uint32_t>(-1);
  const std::type_info* _m_registered_to = nullptr;
  /// The last binding `check_context` found not to be that of opaque classes.
  mutable const std::type_info* _m_known_not_opaque = nullptr;
};

/// Turns "\n" and "\t" escapes into line feed and tab, in place; any other backslash stays.
void sr_internal_escape(std::string& text);
}  // namespace skarda
