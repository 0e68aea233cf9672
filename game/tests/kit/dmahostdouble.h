#pragma once

#include "game/compatibility/dmahost.h"

#include <map>
#include <string>
#include <utility>

namespace game_kit {

// The game's side of the engine-memory layer, set by the test: a clock, a world and settings.
class DmaHostDouble final : public DmaHost {
 public:
  uint64_t tickCount() override { return ticks; }
  World* world() override { return currentWorld; }
  std::string setting(std::string_view section, std::string_view key) override {
    auto it = settings.find({std::string(section), std::string(key)});
    return it != settings.end() ? it->second : std::string();
  }

  uint64_t ticks      = 0;
  World* currentWorld = nullptr;
  std::map<std::pair<std::string, std::string>, std::string> settings;
};

}  // namespace game_kit
