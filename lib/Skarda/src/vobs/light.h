#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Light objects. The records read no fields of their own yet.

class VLight : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLight;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xB400 : 0x9900;
  }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
