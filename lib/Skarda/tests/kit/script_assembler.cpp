/*
 * Appends bytecode to one growing buffer and leaves names to be filled in at the end. A named
 * operand is emitted as four zero bytes, with a note of where they lie; assemble copies the buffer
 * and overwrites those gaps. Instruction lengths don't depend on the names, so addresses are final
 * as soon as code is written and a jump may come before its label. A label takes the buffer's
 * current end, so it must be defined just before the instruction it marks.
 */
#include <skarda_kit/script_assembler.h>

#include <stdexcept>

namespace skarda_kit {
using skarda::DaedalusOpcode;

// Switches on the raw opcode number; a number not listed counts as having no operand and so takes
// one byte.
ScriptAssembler::Operand ScriptAssembler::operand_of(DaedalusOpcode op) {
  switch (static_cast<std::uint8_t>(op)) {
    case 61:
    case 75:
    case 76:
      return Operand::ADDRESS;
    case 62:
    case 65:
    case 67:
    case 80:
      return Operand::SYMBOL;
    case 64:
      return Operand::IMMEDIATE;
    case 245:
      return Operand::SYMBOL_INDEX;
    default:
      return Operand::NONE;
  }
}

std::size_t ScriptAssembler::size_of(DaedalusOpcode op) {
  switch (operand_of(op)) {
    case Operand::NONE:
      return 1;
    case Operand::SYMBOL_INDEX:
      return 6;
    default:
      return 5;
  }
}

// emplace keeps an existing entry, so a second definition throws and the first address stays.
ScriptAssembler& ScriptAssembler::label(const std::string& name) {
  if (!_m_labels.emplace(name, address()).second) throw std::invalid_argument("label defined twice: " + name);
  return *this;
}

ScriptAssembler& ScriptAssembler::op(DaedalusOpcode op) {
  if (operand_of(op) != Operand::NONE)
    throw std::invalid_argument("opcode " + std::to_string(int(op)) + " takes an operand");
  _m_code.push_back(static_cast<std::uint8_t>(op));
  return *this;
}

// Low byte first: 0x01020304 is stored as 04 03 02 01.
void ScriptAssembler::put_u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) _m_code.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

ScriptAssembler& ScriptAssembler::emit(DaedalusOpcode op, std::uint32_t operand, std::uint8_t index) {
  _m_code.push_back(static_cast<std::uint8_t>(op));
  const Operand form = operand_of(op);
  if (form != Operand::NONE) put_u32(operand);
  if (form == Operand::SYMBOL_INDEX) _m_code.push_back(index);
  return *this;
}

// The position must be taken before emit grows the buffer; the 1 skips the opcode byte. With 10
// bytes written, the opcode lands at 10 and the fixup covers 11 to 14.
ScriptAssembler& ScriptAssembler::with_label(DaedalusOpcode op, const std::string& label) {
  _m_fixups.push_back({_m_code.size() + 1, label, true});
  return emit(op);
}

// Only the symbol's number waits for assemble; the element index is written at once, behind the
// four bytes to be patched.
ScriptAssembler& ScriptAssembler::with_symbol(DaedalusOpcode op, const std::string& symbol,
                                              std::uint8_t index) {
  _m_fixups.push_back({_m_code.size() + 1, symbol, false});
  return emit(op, 0, index);
}

ScriptAssembler& ScriptAssembler::bl(const std::string& label) {
  return with_label(DaedalusOpcode::BL, label);
}
ScriptAssembler& ScriptAssembler::b(const std::string& label) {
  return with_label(DaedalusOpcode::B, label);
}
ScriptAssembler& ScriptAssembler::bz(const std::string& label) {
  return with_label(DaedalusOpcode::BZ, label);
}

ScriptAssembler& ScriptAssembler::pushv(const std::string& s) {
  return with_symbol(DaedalusOpcode::PUSHV, s);
}
ScriptAssembler& ScriptAssembler::pushvi(const std::string& s) {
  return with_symbol(DaedalusOpcode::PUSHVI, s);
}
ScriptAssembler& ScriptAssembler::gmovi(const std::string& s) {
  return with_symbol(DaedalusOpcode::GMOVI, s);
}
ScriptAssembler& ScriptAssembler::be(const std::string& s) {
  return with_symbol(DaedalusOpcode::BE, s);
}
ScriptAssembler& ScriptAssembler::pushvv(const std::string& s, std::uint8_t index) {
  return with_symbol(DaedalusOpcode::PUSHVV, s, index);
}
ScriptAssembler& ScriptAssembler::pushi(std::int32_t value) {
  return emit(DaedalusOpcode::PUSHI, static_cast<std::uint32_t>(value));
}

// These bytes count towards the addresses of later labels, but no name in them is ever resolved.
ScriptAssembler& ScriptAssembler::raw(std::initializer_list<std::uint8_t> bytes) {
  _m_code.insert(_m_code.end(), bytes.begin(), bytes.end());
  return *this;
}

std::optional<std::uint32_t> ScriptAssembler::label_address(std::string_view name) const {
  const auto it = _m_labels.find(name);
  if (it == _m_labels.end()) return std::nullopt;
  return it->second;
}

// Patches a copy, so the same code can be assembled again with another symbol lookup or after more
// instructions were added.
std::vector<std::byte> ScriptAssembler::assemble(
    const std::function<std::optional<std::uint32_t>(std::string_view)>& symbol_index) const {
  std::vector<std::uint8_t> code = _m_code;
  for (const Fixup& f : _m_fixups) {
    const std::optional<std::uint32_t> value = f.is_label ? label_address(f.name) : symbol_index(f.name);
    if (!value) throw std::invalid_argument((f.is_label ? "undefined label: " : "unknown symbol: ") + f.name);
    for (int i = 0; i < 4; ++i) code[f.at + i] = static_cast<std::uint8_t>(*value >> (8 * i));
  }
  std::vector<std::byte> bytes(code.size());
  for (std::size_t i = 0; i < code.size(); ++i) bytes[i] = std::byte(code[i]);
  return bytes;
}
}  // namespace skarda_kit
