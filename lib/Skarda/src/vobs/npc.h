#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Characters of saved worlds. The records read no fields of their own yet.

class VNpc : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCNpc;

  class Talent : public Object {
   public:
    static constexpr ObjectType TYPE = ObjectType::oCNpcTalent;

    [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
    void load(ReadArchive& r, GameVersion version) override;
  };

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
