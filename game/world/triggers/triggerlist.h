#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/trigger.h>

#include <vector>

// Fans one firing out to several targets, each after its delay: all of them, the next in turn,
// or one at random.
class TriggerList : public AbstractTrigger {
 public:
  TriggerList(Vob* parent, World& owner, const skarda::VTriggerList& rec, Flags flags);

  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;

  uint32_t next = 0;
  std::vector<skarda::VTriggerList::Target> targets;
  skarda::TriggerBatchMode listProcess = skarda::TriggerBatchMode::ALL;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
};
