#pragma once
#include <skarda/script_types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// Writes bytecode. Jumps may name labels defined before or after them, and symbol operands may
/// name symbols; both are resolved when the code is assembled (by `ScriptBuilder::build`).
///
///     ScriptAssembler a;
///     a.label("LOOP").pushv("X").bz("DONE").b("LOOP").label("DONE").op(DaedalusOpcode::RSR);
///
/// The operand table is the kit's own, written from the file layout, so that the assembler and
/// the library's decoder check each other.
class ScriptAssembler {
 public:
  enum class Operand {
    NONE,          // 1 byte
    ADDRESS,       // u32 code address: BL, B, BZ
    SYMBOL,        // u32 symbol index: BE, PUSHV, PUSHVI, GMOVI
    IMMEDIATE,     // i32: PUSHI
    SYMBOL_INDEX,  // u32 symbol index, u8 element index: PUSHVV
  };
  static Operand operand_of(skarda::DaedalusOpcode op);
  /// 1, 5 or 6.
  static std::size_t size_of(skarda::DaedalusOpcode op);

  /// Defines `name` at the current address. A name may be defined once.
  ScriptAssembler& label(const std::string& name);

  /// An opcode without operand. Throws std::invalid_argument for one that takes an operand.
  ScriptAssembler& op(skarda::DaedalusOpcode op);
  /// Any opcode with its operand given as raw numbers (ignored when the form has none).
  ScriptAssembler& emit(skarda::DaedalusOpcode op, std::uint32_t operand = 0, std::uint8_t index = 0);

  ScriptAssembler& bl(const std::string& label);
  ScriptAssembler& b(const std::string& label);
  ScriptAssembler& bz(const std::string& label);

  ScriptAssembler& pushv(const std::string& symbol);
  ScriptAssembler& pushvi(const std::string& symbol);
  ScriptAssembler& gmovi(const std::string& symbol);
  ScriptAssembler& be(const std::string& symbol);
  ScriptAssembler& pushvv(const std::string& symbol, std::uint8_t index);
  ScriptAssembler& pushi(std::int32_t value);

  /// Bytes as given, for damaged or unknown code.
  ScriptAssembler& raw(std::initializer_list<std::uint8_t> bytes);

  /// Address of the next instruction.
  [[nodiscard]] std::uint32_t address() const noexcept { return static_cast<std::uint32_t>(_m_code.size()); }
  [[nodiscard]] std::optional<std::uint32_t> label_address(std::string_view name) const;

  /// The code with every label and symbol name replaced by its number. Throws
  /// std::invalid_argument naming an undefined label or an unknown symbol.
  [[nodiscard]] std::vector<std::byte> assemble(
      const std::function<std::optional<std::uint32_t>(std::string_view)>& symbol_index) const;

  bool operator==(const ScriptAssembler&) const = default;

 private:
  struct Fixup {
    std::size_t at;
    std::string name;
    bool is_label;

    bool operator==(const Fixup&) const = default;
  };
  ScriptAssembler& with_label(skarda::DaedalusOpcode op, const std::string& label);
  ScriptAssembler& with_symbol(skarda::DaedalusOpcode op, const std::string& symbol, std::uint8_t index = 0);
  void put_u32(std::uint32_t v);

  std::vector<std::uint8_t> _m_code;
  std::map<std::string, std::uint32_t, std::less<>> _m_labels;
  std::vector<Fixup> _m_fixups;
};
}  // namespace skarda_kit
