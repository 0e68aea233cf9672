#pragma once
#include <skarda/object.h>

namespace skarda {
// Event managers of saved games. The records read no fields of their own yet.

class EventManager : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCEventManager;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
