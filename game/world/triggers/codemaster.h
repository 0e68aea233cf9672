#pragma once

#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/misc.h>

#include <string>
#include <vector>

// Waits until its slave triggers have all fired, in order when asked, then fires its target; a
// wrong order fires the failure target instead.
class CodeMaster : public AbstractTrigger {
 public:
  CodeMaster(Vob* parent, World& owner, const skarda::VCodeMaster& rec, Flags flags);

  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;

  std::vector<bool> keys;
  std::vector<std::string> slaves;
  uint32_t count           = 0;
  bool ordered             = false;
  bool firstFalseIsFailure = false;
  std::string failureTarget;
  bool untriggeredCancels = false;

 protected:
  void onTrigger(const TriggerEvent& evt) override;

 private:
  void onSuccess();
  void onFailure();
  void zeroState();
};
