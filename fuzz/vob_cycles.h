// Shared by the world-object fuzz targets: the records allow a saved trigger to hold an object
// that holds the trigger again (two saved triggers naming each other, or a trigger naming an
// ancestor in the object tree). Such a ring of shared pointers is never freed, which the leak
// check reports. The targets break the rings after reading; the readers keep what the file says.
#pragma once
#include <skarda/object.h>
#include <skarda/vobs/camera.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace fuzz_support {
/// Clears every saved other object reachable from `roots`, without recursion.
inline void break_trigger_rings(const std::vector<std::shared_ptr<skarda::Object>>& roots) {
  std::vector<std::shared_ptr<skarda::VirtualObject>> todo;
  std::vector<std::shared_ptr<skarda::VirtualObject>> keep;  // holds what a cleared edge released
  std::unordered_set<const void*> seen;
  const auto push = [&](const std::shared_ptr<skarda::VirtualObject>& v) {
    if (v != nullptr && seen.insert(v.get()).second) todo.push_back(v);
  };
  for (const auto& r : roots) push(std::dynamic_pointer_cast<skarda::VirtualObject>(r));
  while (!todo.empty()) {
    auto v = std::move(todo.back());
    todo.pop_back();
    for (const auto& c : v->children) push(c);
    if (auto* t = dynamic_cast<skarda::VTrigger*>(v.get()); t != nullptr && t->s_other_vob != nullptr) {
      push(t->s_other_vob);
      keep.push_back(std::move(t->s_other_vob));
      t->s_other_vob.reset();
    }
    if (auto* c = dynamic_cast<skarda::VContainer*>(v.get()))
      for (const auto& i : c->s_items) push(i);
    if (auto* cam = dynamic_cast<skarda::VCutsceneCamera*>(v.get())) {
      for (const auto& f : cam->trajectory_frames) push(f);
      for (const auto& f : cam->target_frames) push(f);
    }
  }
}
}  // namespace fuzz_support
