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
    default:
      break;
  }
  return s;
}
}  // namespace skarda
