#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class World;

// What the engine-memory layer asks of the running game: its clock, its world and its settings.
// The game script's binding answers in the game; tests answer with doubles.
class DmaHost {
 public:
  virtual ~DmaHost() = default;
  // The session's game tick count in milliseconds.
  virtual uint64_t tickCount() = 0;
  // The current world, or null while none runs.
  virtual World* world() = 0;
  // A string setting of the program; empty when not set.
  virtual std::string setting(std::string_view section, std::string_view key) = 0;
};
