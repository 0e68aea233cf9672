#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Sound objects. The records read no fields of their own yet.

class VSound : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSound;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x3001; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VSoundDaytime : public VSound {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSoundDaytime;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
