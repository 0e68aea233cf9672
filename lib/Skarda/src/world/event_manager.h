#pragma once
#include <skarda/object.h>

#include <memory>

namespace skarda {
class CutsceneContext;

/// The event manager a saved game stores with a world object.
class EventManager : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCEventManager;

  bool cleared = false;
  bool active  = false;
  std::weak_ptr<CutsceneContext> cutscene;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
