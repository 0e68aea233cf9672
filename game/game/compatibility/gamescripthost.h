#pragma once

#include "dmahost.h"

class GameScript;

// The engine-memory layer's view of the game through the game script's binding.
class GameScriptHost final : public DmaHost {
 public:
  explicit GameScriptHost(GameScript& owner) : owner(owner) {}

  uint64_t tickCount() override;
  World* world() override;
  std::string setting(std::string_view section, std::string_view key) override;

 private:
  GameScript& owner;
};
