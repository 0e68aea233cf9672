#pragma once
#include <skarda/script_types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace skarda {
class Read;

/// One decoded instruction. Fields the opcode does not use are 0.
struct DaedalusInstruction {
  DaedalusOpcode op      = DaedalusOpcode::ADD;
  std::uint32_t address  = 0;
  std::uint32_t symbol   = 0;
  std::int32_t immediate = 0;
  std::uint8_t index     = 0;
  std::uint8_t size      = 1;

  /// Reads one instruction at the stream's position and leaves the stream after it.
  static DaedalusInstruction decode(Read* r);
};

namespace detail {
enum class OperandKind : std::uint8_t { none, address, symbol, immediate, symbol_and_index };

constexpr OperandKind operand_kind(DaedalusOpcode op) noexcept {
  switch (op) {
    case DaedalusOpcode::BL:
    case DaedalusOpcode::B:
    case DaedalusOpcode::BZ:
      return OperandKind::address;
    case DaedalusOpcode::BE:
    case DaedalusOpcode::PUSHV:
    case DaedalusOpcode::PUSHVI:
    case DaedalusOpcode::GMOVI:
      return OperandKind::symbol;
    case DaedalusOpcode::PUSHI:
      return OperandKind::immediate;
    case DaedalusOpcode::PUSHVV:
      return OperandKind::symbol_and_index;
    default:
      return OperandKind::none;
  }
}
}  // namespace detail

/// An instruction in eight bytes: its one operand (branch address, symbol index or immediate)
/// is kept in a single field, which the opcode says how to read.
struct DaedalusPackedInstruction {
  DaedalusOpcode op     = DaedalusOpcode::ADD;
  std::uint8_t size     = 1;
  std::uint8_t index    = 0;
  std::uint32_t operand = 0;

  /// Decodes the instruction at `address` of `code` as `DaedalusInstruction::decode` does from
  /// a stream: operand bytes past the end read as zero, the size stays that of the opcode.
  static DaedalusPackedInstruction decode(std::span<const std::byte> code, std::uint32_t address) noexcept;
  [[nodiscard]] DaedalusInstruction unpack() const noexcept {
    DaedalusInstruction s;
    s.op    = op;
    s.size  = size;
    s.index = index;
    switch (detail::operand_kind(op)) {
      case detail::OperandKind::address:
        s.address = operand;
        break;
      case detail::OperandKind::symbol:
      case detail::OperandKind::symbol_and_index:
        s.symbol = operand;
        break;
      case detail::OperandKind::immediate:
        s.immediate = static_cast<std::int32_t>(operand);
        break;
      case detail::OperandKind::none:
        break;
    }
    return s;
  }
};
static_assert(sizeof(DaedalusPackedInstruction) == 8);
}  // namespace skarda
