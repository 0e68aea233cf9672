#pragma once
#include <skarda/object.h>

namespace skarda {
// AI sub-objects of world objects. The records read no fields of their own yet.

/// Base of the AI records; never created from a file on its own.
class Ai : public Object {};

class AiHuman : public Ai {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCAIHuman;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class AiMove : public Ai {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCAIVobMove;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
