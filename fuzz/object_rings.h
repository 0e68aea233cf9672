// Shared by the object-archive fuzz targets: the records allow rings of shared pointers that the
// file makes on purpose or by damage, through the fields that hold any earlier object: a saved
// trigger's other object, a character's carried object and enemy (a character may name itself),
// a cut-scene context's stage objects (a context may name itself). A ring is never freed, which
// the leak check reports; the readers keep what the file says, and the targets break the rings.
//
// The recorder sees every object the archive reader creates while it lives, also those that no
// result holds any more (a character held only by its own enemy field), and on destruction
// empties those fields before letting the objects go.
#pragma once
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/object.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/trigger.h>

#include <memory>
#include <vector>

namespace fuzz_support {
class RingBreaker {
 public:
  RingBreaker() {
    created().clear();
    skarda::detail::set_object_factory(&record);
  }
  ~RingBreaker() {
    skarda::detail::set_object_factory(nullptr);
    for (const auto& obj : created()) {
      if (auto* t = dynamic_cast<skarda::VTrigger*>(obj.get())) t->s_other_vob.reset();
      if (auto* n = dynamic_cast<skarda::VNpc*>(obj.get())) {
        n->carry_vob.reset();
        n->enemy.reset();
      }
      if (auto* c = dynamic_cast<skarda::CutsceneContext*>(obj.get())) {
        c->stage.reset();
        c->alt_stage.reset();
      }
    }
    created().clear();
  }
  RingBreaker(const RingBreaker&)            = delete;
  RingBreaker& operator=(const RingBreaker&) = delete;

 private:
  static std::vector<std::shared_ptr<skarda::Object>>& created() {
    static std::vector<std::shared_ptr<skarda::Object>> objects;
    return objects;
  }
  static std::shared_ptr<skarda::Object> record(skarda::ObjectType type) {
    auto obj = skarda::detail::create_object(type);
    if (obj != nullptr) created().push_back(obj);
    return obj;
  }
};
}  // namespace fuzz_support
