/*
 * Turns bytecode into instructions, either from a stream or from an address in a byte span. In
 * both decoders the one-byte opcode decides which operand follows and how many bytes the
 * instruction takes.
 */
#include <skarda/script_instruction.h>
#include <skarda/stream.h>

namespace skarda {
DaedalusInstruction DaedalusInstruction::decode(Read* r) {
  DaedalusInstruction s;
  s.op = static_cast<DaedalusOpcode>(r->read_ubyte());
  switch (s.op) {
    case DaedalusOpcode::BL:
    case DaedalusOpcode::B:
    case DaedalusOpcode::BZ:
      s.address = r->read_uint();
      s.size    = 5;
      break;
    case DaedalusOpcode::BE:
    case DaedalusOpcode::PUSHV:
    case DaedalusOpcode::PUSHVI:
    case DaedalusOpcode::GMOVI:
      s.symbol = r->read_uint();
      s.size   = 5;
      break;
    case DaedalusOpcode::PUSHI:
      s.immediate = r->read_int();
      s.size      = 5;
      break;
    case DaedalusOpcode::PUSHVV:
      s.symbol = r->read_uint();
      s.index  = r->read_ubyte();
      s.size   = 6;
      break;
    // An opcode without an operand keeps the default size of 1 and reads nothing more.
    default:
      break;
  }
  return s;
}

namespace {
// Giving zero past the end lets a cut-off instruction decode without reading outside the span.
std::uint8_t byte_at(std::span<const std::byte> code, std::size_t at) noexcept {
  return at < code.size() ? static_cast<std::uint8_t>(code[at]) : 0;
}
}  // namespace

DaedalusPackedInstruction DaedalusPackedInstruction::decode(std::span<const std::byte> code,
                                                            std::uint32_t address) noexcept {
  DaedalusPackedInstruction p;
  const std::size_t at = address;
  p.op                 = static_cast<DaedalusOpcode>(byte_at(code, at));
  const auto kind      = detail::operand_kind(p.op);
  if (kind == detail::OperandKind::none) return p;
  // The operand is little-endian: bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300.
  for (std::size_t i = 0; i < 4; ++i) p.operand |= std::uint32_t{byte_at(code, at + 1 + i)} << (8 * i);
  p.size = 5;
  if (kind == detail::OperandKind::symbol_and_index) {
    p.index = byte_at(code, at + 5);
    p.size  = 6;
  }
  return p;
}

}  // namespace skarda
