#pragma once

#include "world/triggers/triggerevent.h"
#include "world/vob.h"

#include <string>
#include <string_view>
#include <vector>

// Base of the trigger kinds of a level, addressed by object name. This form receives events
// and ticks and keeps what it got; the trigger layer adds the event filter and the reactions.
class AbstractTrigger : public Vob {
 public:
  AbstractTrigger(Vob* parent, World& owner, const skarda::VirtualObject& data, Flags flags);

  std::string_view name() const { return vobName; }
  void processEvent(const TriggerEvent& e);
  // Releases the waiting event.
  void processDelayedEvents();
  bool hasDelayedEvents() const { return !delayedEvent.target.empty(); }
  virtual void tick(uint64_t dt);

  std::string vobName;
  TriggerEvent delayedEvent;
  std::vector<TriggerEvent> received;
  uint64_t tickTime = 0;
  size_t ticks      = 0;
};
