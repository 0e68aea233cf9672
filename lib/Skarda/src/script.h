#pragma once
#include <skarda/script_binding.h>
#include <skarda/script_errors.h>
#include <skarda/script_instance.h>
#include <skarda/script_instruction.h>
#include <skarda/script_opaque.h>
#include <skarda/script_symbol.h>
#include <skarda/script_symbol_index.h>
#include <skarda/script_types.h>
#include <skarda/stream.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace skarda {
namespace detail {
class ScriptCursor;
}

/// A compiled script: the symbol table in file order, an index by name and one by code address,
/// and the bytecode, from which instructions are decoded on demand.
///
/// The script can be moved (symbol pointers stay valid) but not copied. One thread at a time:
/// decoding moves the single read position of the bytecode stream.
class DaedalusScript {
 public:
  DaedalusScript();
  DaedalusScript(DaedalusScript&&) noexcept            = default;
  DaedalusScript& operator=(DaedalusScript&&) noexcept = default;
  DaedalusScript(const DaedalusScript&)                = delete;
  DaedalusScript& operator=(const DaedalusScript&)     = delete;
  virtual ~DaedalusScript()                            = default;

  /// Reads a whole compiled script file into this empty script. Values cut by the end of the
  /// stream read as zeros or empty texts; a symbol count, element count or code size that needs
  /// more bytes than the stream has left raises `ParserError` ("DaedalusScript").
  void load(Read* r);

  [[nodiscard]] const std::vector<DaedalusSymbol>& symbols() const noexcept { return _m_symbols; }

  // Inline: the virtual machine looks a symbol up for most instructions it runs.
  [[nodiscard]] DaedalusSymbol* find_symbol_by_index(std::uint32_t index) {
    return index < _m_symbols.size() ? &_m_symbols[index] : nullptr;
  }
  [[nodiscard]] const DaedalusSymbol* find_symbol_by_index(std::uint32_t index) const {
    return index < _m_symbols.size() ? &_m_symbols[index] : nullptr;
  }
  /// The query is upper-cased (ASCII letters only); stored names are compared as they are.
  [[nodiscard]] DaedalusSymbol* find_symbol_by_name(std::string_view name);
  [[nodiscard]] const DaedalusSymbol* find_symbol_by_name(std::string_view name) const;
  [[nodiscard]] DaedalusSymbol* find_symbol_by_address(std::uint32_t address);
  [[nodiscard]] const DaedalusSymbol* find_symbol_by_address(std::uint32_t address) const;

  /// The `count()` symbols after the function, cut at the end of the table.
  [[nodiscard]] std::span<DaedalusSymbol> find_parameters_for_function(const DaedalusSymbol* function) {
    // Inline: every script call asks for its parameter count.
    const std::uint64_t start = std::uint64_t{function->index()} + 1;
    if (start > _m_symbols.size()) return {};
    const std::uint64_t length = std::min<std::uint64_t>(function->count(), _m_symbols.size() - start);
    return {_m_symbols.data() + start, static_cast<std::size_t>(length)};
  }
  [[nodiscard]] std::span<const DaedalusSymbol> find_parameters_for_function(
      const DaedalusSymbol* function) const;
  /// The run after the parameters whose names begin with the function's name and a dot.
  [[nodiscard]] std::span<DaedalusSymbol> find_locals_for_function(const DaedalusSymbol* function);
  [[nodiscard]] std::vector<DaedalusSymbol*> find_class_members(const DaedalusSymbol& cls);

  /// Calls `callback` for every constant instance of the class or of a prototype of it that
  /// stands before the instance in the table.
  void enumerate_instances_by_class_name(std::string_view class_name,
                                         const std::function<void(DaedalusSymbol&)>& callback);

  /// Decodes the instruction at `address` and leaves the code stream after it. At or past the
  /// end of the code the result is `ADD` of size 1.
  [[nodiscard]] DaedalusInstruction instruction_at(std::uint32_t address) const;
  /// Length of the bytecode in bytes.
  [[nodiscard]] std::uint32_t size() const;

  /// Appends the symbol that holds the virtual machine's temporary strings. Pointers to symbols
  /// taken before are invalid afterwards.
  DaedalusSymbol* add_temporary_strings_symbol();

  /// Binds the member symbol `name` (such as "C_ITEMREACT.NPC") to `field` of record type C.
  template <typename C, typename T>
  requires std::derived_from<C, DaedalusInstance> && DaedalusBindable<T, 1>
  void register_member(std::string_view name, T C::*field) {
    DaedalusSymbol* sym   = _check_member<T, 1>(name, &typeid(C));
    sym->_m_member_offset = field_offset(field);
    sym->_m_registered_to = &typeid(C);
  }

  template <typename C, typename T, std::size_t N>
  requires std::derived_from<C, DaedalusInstance> && DaedalusBindable<T, N>
  void register_member(std::string_view name, T (C::*field)[N]) {
    DaedalusSymbol* sym   = _check_member<T, N>(name, &typeid(C));
    sym->_m_member_offset = field_offset(field);
    sym->_m_registered_to = &typeid(C);
  }

  /// Lays the class's members out in a block of its own and binds the class and its members to
  /// `DaedalusOpaqueInstance`. A layout above `DaedalusOpaqueInstance::max_block_size` raises
  /// `DaedalusMemberRegistrationError` naming the member that crosses it, and changes nothing.
  void register_as_opaque(DaedalusSymbol* cls);

  /// The member check behind `register_member`; binds the class to `type` on the way.
  template <typename T, std::size_t N>
  requires DaedalusBindable<T, N> DaedalusSymbol* _check_member(std::string_view name,
                                                                const std::type_info* type) {
    return check_member(name, type, N, DaedalusMemberElement<T>::kind);
  }

 protected:
  std::vector<DaedalusSymbol> _m_symbols;
  DaedalusSymbolIndex _m_index;
  std::unique_ptr<Read> _m_text;
  std::uint8_t _m_version = 0;

 private:
  DaedalusSymbol* check_member(std::string_view name, const std::type_info* type, std::size_t n,
                               DaedalusMemberKind kind);
  void read_symbol(detail::ScriptCursor& r, DaedalusSymbol& sym, std::uint32_t position);

  /// Byte offset of a field from the start of its record, taken on a real object: the records
  /// are polymorphic, so `offsetof` does not apply.
  template <typename C, typename F>
  static std::uint32_t field_offset(F C::*field) {
    const auto probe = std::make_unique<C>();
    const auto* base = reinterpret_cast<const std::byte*>(probe.get());
    const auto* at   = reinterpret_cast<const std::byte*>(&((*probe).*field));
    return static_cast<std::uint32_t>(at - base);
  }
};
}  // namespace skarda
