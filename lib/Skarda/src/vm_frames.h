#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <memory>
#include <variant>

namespace skarda {
class DaedalusSymbol;

/// One slot of the value stack: a plain int, float or instance, or a reference to one element
/// of a symbol, read through `context` when the symbol is a member.
struct DaedalusStackFrame {
  std::shared_ptr<DaedalusInstance> context;
  bool reference = false;
  std::variant<std::int32_t, float, DaedalusSymbol*, std::shared_ptr<DaedalusInstance>> value;
  std::uint16_t index = 0;
};

/// One running script call.
struct DaedalusCallStackFrame {
  const DaedalusSymbol* function = nullptr;
  /// The program counter when the call was made: the address of the calling instruction.
  std::uint32_t program_counter = 0;
  /// Stack position of the first argument.
  std::uint32_t stack_ptr = 0;
  /// The current instance when the call was made, restored when it returns.
  std::shared_ptr<DaedalusInstance> context;
};
}  // namespace skarda
