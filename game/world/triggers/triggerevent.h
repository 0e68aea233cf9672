#pragma once

#include <cstdint>
#include <string>

class Serialize;

// A message to the triggers of a world, addressed by object name. It may carry a game time before
// which it must not be delivered.
class TriggerEvent {
 public:
  enum Type : uint8_t {
    T_Trigger          = 0,
    T_Untrigger        = 1,
    T_Enable           = 2,
    T_Disable          = 3,
    T_ToggleEnable     = 4,
    T_Touch            = 5,
    T_StartupFirstTime = 6,
    T_Startup          = 7,
    T_Move             = 8,
  };

  // How a mover picks its target key; only T_Move uses it.
  struct Move {
    int32_t msg = 0;
    int32_t key = 0;
  };

  TriggerEvent() = default;
  TriggerEvent(std::string target, std::string emitter, Type type)
      : target(std::move(target)), emitter(std::move(emitter)), type(type) {}
  TriggerEvent(std::string target, std::string emitter, uint64_t timeBarrier, Type type)
      : target(std::move(target)), emitter(std::move(emitter)), type(type), timeBarrier(timeBarrier) {}

  // target and emitter as strings, u8 type, u64 time barrier, and for T_Move u8 msg, i32 key.
  void save(Serialize& fout) const;
  void load(Serialize& fin);

  std::string target;
  std::string emitter;
  Type type            = T_Trigger;
  uint64_t timeBarrier = 0;
  Move move;
};
