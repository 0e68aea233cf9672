#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Characters of saved worlds. Until their own fields are read, a character reads its base record
// and the archive reader skips the rest.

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
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
