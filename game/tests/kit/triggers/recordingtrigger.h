#pragma once

#include <world/triggers/abstracttrigger.h>

#include <cstdint>
#include <vector>

namespace game_kit {

// A trigger that keeps every event its filter let through and counts its ticks.
class RecordingTrigger : public AbstractTrigger {
 public:
  using AbstractTrigger::AbstractTrigger;

  void tick(uint64_t dt) override {
    tickTime += dt;
    ++ticks;
  }

  std::vector<TriggerEvent> received;    // trigger, touch and start-up events
  std::vector<TriggerEvent> untriggers;
  std::vector<TriggerEvent> moves;
  uint64_t tickTime = 0;
  size_t ticks      = 0;

 protected:
  void onTrigger(const TriggerEvent& e) override { received.push_back(e); }
  void onUntrigger(const TriggerEvent& e) override { untriggers.push_back(e); }
  void onGotoMsg(const TriggerEvent& e) override { moves.push_back(e); }
};

}  // namespace game_kit
