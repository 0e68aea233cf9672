/*
 * Reads and writes the elements of script symbols, which live in the symbol's own array or, for
 * members, in the instance passed as context. Each element operation tests type and index, then
 * branches on membership; for a member, check_context chooses between the virtual operations of a
 * transient instance and direct access at an offset from data(). Refusals are exceptions thrown
 * before the symbol or record is changed. The remaining functions handle the instance reference,
 * array growth, flag bits and text escapes.
 */
#include <skarda/script_opaque.h>
#include <skarda/script_symbol.h>

#include <cstring>

namespace skarda {
namespace {
constexpr std::uint32_t no_index = static_cast<std::uint32_t>(-1);

// Both fields must still hold what the DaedalusTransientInstance constructor stored; an instance
// given a symbol index or another type afterwards no longer counts as transient.
bool is_transient(const DaedalusInstance* context) noexcept {
  return context->symbol_index() == no_index &&
         context->instance_type() == &typeid(DaedalusTransientInstance);
}

/// Element `index` of the symbol's own array. A constant function owns none although its count
/// is its parameter count, and a function variable owns one whatever its count, so the index is
/// tested against what is held as well.
template <typename T, typename Value>
auto& own_element(const DaedalusSymbol* sym, Value& value, std::uint16_t index) {
  // Value is deduced as const for the readers and mutable for the writers, so one body serves
  // both. get_if gives null when the variant holds another kind of array.
  auto* values = std::get_if<std::vector<T>>(&value);
  if (values == nullptr || index >= values->size()) throw DaedalusIllegalIndexAccess(sym, index);
  return (*values)[index];
}
}  // namespace

std::size_t DaedalusSymbol::held_elements() const noexcept {
  return std::visit(
      [](const auto& v) -> std::size_t {
        // An instance reference is not an array, so it counts as no elements.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::shared_ptr<DaedalusInstance>>) {
          return 0;
        } else {
          return v.size();
        }
      },
      _m_value);
}

void DaedalusSymbol::check_type_and_index(DaedalusDataType expected, std::uint16_t index) const {
  const bool accepted =
      _m_type == expected || (expected == DaedalusDataType::INT && _m_type == DaedalusDataType::FUNCTION);
  if (!accepted) throw DaedalusIllegalTypeAccess(this, expected);
  // For a member no later step tests the index, so this bound is what keeps the access within the
  // member's elements.
  if (index >= _m_count) throw DaedalusIllegalIndexAccess(this, index);
}

bool DaedalusSymbol::check_context(const DaedalusInstance* context) const {
  if (context == nullptr) throw DaedalusNoContextError(this);
  if (is_transient(context)) return true;
  // Transient instances have already returned, so their members need no registered type.
  if (_m_registered_to == nullptr) throw DaedalusUnboundMemberAccess(this);
  // A context that was never bound has a null type; it is refused too, and reported by its dynamic
  // C++ type.
  if (context->instance_type() == nullptr || *_m_registered_to != *context->instance_type())
    throw DaedalusIllegalContextType(
        this, context->instance_type() != nullptr ? *context->instance_type() : typeid(*context));
  // Every opaque class is bound to the same native type, so the type test above lets a member
  // of one opaque class through to the (possibly smaller) block of another.
  // Comparing the types compares their names, so a binding found not to be opaque is
  // remembered (the remembered type is compared by address, and a new binding is tested anew).
  if (_m_registered_to != _m_known_not_opaque) {
    if (*_m_registered_to == typeid(DaedalusOpaqueInstance)) {
      // A member whose parent is class 12 is refused on a block built for class 40.
      const auto* opaque = dynamic_cast<const DaedalusOpaqueInstance*>(context);
      if (opaque != nullptr && opaque->class_index() != parent())
        throw DaedalusIllegalInstanceAccess(this, opaque->class_index());
      // Returning without remembering the binding makes the class test run again on every access
      // to an opaque member.
      return false;
    }
    // This also opens the inline path: plain_int, plain_float and plain_string serve a member only
    // when this field equals its registered type.
    _m_known_not_opaque = _m_registered_to;
  }
  return false;
}

// An int member at offset 12 has its element 3 at 12 + 3 * 4 = 24.
std::size_t DaedalusSymbol::member_offset(std::uint16_t index, std::size_t element_size) const noexcept {
  return std::size_t{_m_member_offset} + std::size_t{index} * element_size;
}

std::int32_t DaedalusSymbol::read_int(std::uint16_t index, const DaedalusInstance* context) const {
  check_type_and_index(DaedalusDataType::INT, index);
  if (!is_member()) return own_element<std::int32_t>(this, _m_value, index);
  // The static_cast relies on check_context returning true just for the state that the transient
  // constructor sets up.
  if (check_context(context))
    return static_cast<const DaedalusTransientInstance*>(context)->get_int(*this, index);
  std::int32_t v;
  // Copying bytes puts no alignment demand on the member's address.
  std::memcpy(&v, context->data() + member_offset(index, sizeof v), sizeof v);
  return v;
}

void DaedalusSymbol::write_int(std::int32_t value, std::uint16_t index, DaedalusInstance* context) {
  check_type_and_index(DaedalusDataType::INT, index);
  if (!is_member()) {
    // own_element throws before the assignment, so a refused write leaves the array as it was.
    own_element<std::int32_t>(this, _m_value, index) = value;
  } else if (check_context(context)) {
    static_cast<DaedalusTransientInstance*>(context)->set_int(*this, index, value);
  } else {
    std::memcpy(context->data() + member_offset(index, sizeof value), &value, sizeof value);
  }
}

float DaedalusSymbol::read_float(std::uint16_t index, const DaedalusInstance* context) const {
  // FLOAT has no counterpart to the FUNCTION exception: an int symbol is refused here, not
  // converted.
  check_type_and_index(DaedalusDataType::FLOAT, index);
  if (!is_member()) return own_element<float>(this, _m_value, index);
  if (check_context(context))
    return static_cast<const DaedalusTransientInstance*>(context)->get_float(*this, index);
  float v;
  std::memcpy(&v, context->data() + member_offset(index, sizeof v), sizeof v);
  return v;
}

void DaedalusSymbol::write_float(float value, std::uint16_t index, DaedalusInstance* context) {
  check_type_and_index(DaedalusDataType::FLOAT, index);
  if (!is_member()) {
    own_element<float>(this, _m_value, index) = value;
  } else if (check_context(context)) {
    static_cast<DaedalusTransientInstance*>(context)->set_float(*this, index, value);
  } else {
    std::memcpy(context->data() + member_offset(index, sizeof value), &value, sizeof value);
  }
}

// The result refers to the stored string, not to a copy. For an own element, a later grow may move
// the array and leave the reference dangling.
const std::string& DaedalusSymbol::get_string(std::uint16_t index, const DaedalusInstance* context) const {
  check_type_and_index(DaedalusDataType::STRING, index);
  if (!is_member()) return own_element<std::string>(this, _m_value, index);
  if (check_context(context))
    return static_cast<const DaedalusTransientInstance*>(context)->get_string(*this, index);
  // The cast needs a live std::string at this offset, so strings cannot be handled as raw bytes
  // the way numbers are.
  return *reinterpret_cast<const std::string*>(context->data() + member_offset(index, sizeof(std::string)));
}

void DaedalusSymbol::set_string(std::string_view value, std::uint16_t index, DaedalusInstance* context) {
  check_type_and_index(DaedalusDataType::STRING, index);
  if (!is_member()) {
    // Assignment copies the characters, so the view need not outlive the call.
    own_element<std::string>(this, _m_value, index) = value;
  } else if (check_context(context)) {
    static_cast<DaedalusTransientInstance*>(context)->set_string(*this, index, value);
  } else {
    *reinterpret_cast<std::string*>(context->data() + member_offset(index, sizeof(std::string))) = value;
  }
}

const std::shared_ptr<DaedalusInstance>& DaedalusSymbol::get_instance() {
  if (_m_type != DaedalusDataType::INSTANCE)
    throw DaedalusIllegalTypeAccess(this, DaedalusDataType::INSTANCE);
  // std::get throws std::bad_variant_access if an INSTANCE symbol holds another alternative, a
  // case in which plain_instance gives null.
  return std::get<std::shared_ptr<DaedalusInstance>>(_m_value);
}

void DaedalusSymbol::set_instance(const std::shared_ptr<DaedalusInstance>& instance) {
  if (_m_type != DaedalusDataType::INSTANCE)
    throw DaedalusIllegalTypeAccess(this, DaedalusDataType::INSTANCE);
  // The symbol shares ownership until another reference is set; a null pointer clears it.
  std::get<std::shared_ptr<DaedalusInstance>>(_m_value) = instance;
}

void DaedalusSymbol::grow(std::uint32_t n) {
  if (!_m_owns_array || std::holds_alternative<std::shared_ptr<DaedalusInstance>>(_m_value))
    throw DaedalusIllegalTypeAccess(this, _m_type);
  // The new size starts from count(), not from the array's length: a count of 3 and n of 2 give 5
  // elements.
  const std::size_t size = std::size_t{_m_count} + n;
  std::visit(
      [size](auto& v) {
        // shared_ptr has no resize, so this branch must vanish at compile time even though the
        // test above rules that case out at run time.
        if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::shared_ptr<DaedalusInstance>>)
          v.resize(size);
      },
      _m_value);
  // Raised after the resize, so a failed allocation leaves count() unchanged.
  _m_count += n;
}

void DaedalusSymbol::set_access_trap_enable(bool enable) noexcept {
  if (enable)
    _m_flags |= DaedalusSymbolFlag::TRAP_ACCESS;
  else
    _m_flags &= ~DaedalusSymbolFlag::TRAP_ACCESS;
}

void DaedalusSymbol::set_local_variables_enable(bool enable) noexcept {
  if (enable)
    _m_flags |= DaedalusSymbolFlag::FUNC_LOCALS;
  else
    _m_flags &= ~DaedalusSymbolFlag::FUNC_LOCALS;
}

// The write position never passes the read position, so decoding in place cannot overwrite unread
// text.
void sr_internal_escape(std::string& text) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash does not escape another one: two backslashes followed by n become one backslash
    // and a line feed. A backslash at the very end has no partner and is copied.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      text[out++] = text[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      text[out++] = c;
    }
  }
  // Each decoded escape shortens the text by one character, and this cuts off the leftover tail.
  text.resize(out);
}
}  // namespace skarda
