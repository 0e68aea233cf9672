#pragma once

#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>

#include <memory>
#include <string>

namespace game_kit {

// A trigger record as a world file would give it: enabled, reacting to everything, without
// delays or limit, boxed by lo..hi around the origin.
inline std::shared_ptr<skarda::VTrigger> triggerRecord(std::string name, std::string target,
                                                       skarda::Vec3 lo = {}, skarda::Vec3 hi = {}) {
  auto r                  = std::make_shared<skarda::VTrigger>();
  r->type                 = skarda::VirtualObjectType::zCTrigger;
  r->id                   = 1;
  r->vob_name             = std::move(name);
  r->target               = std::move(target);
  r->max_activation_count = -1;
  r->start_enabled        = true;
  r->send_untrigger       = true;
  r->react_to_on_trigger  = true;
  r->react_to_on_touch    = true;
  r->respond_to_object    = true;
  r->respond_to_pc        = true;
  r->respond_to_npc       = true;
  r->bbox.min             = lo;
  r->bbox.max             = hi;
  return r;
}

}  // namespace game_kit
