#pragma once
#include <skarda/script_types.h>

#include <cstdint>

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
}  // namespace skarda
