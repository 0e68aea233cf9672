#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Cutscene cameras and their key frames. The records read no fields of their own yet.

class VCutsceneCamera : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSCamera;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0x7800 : 0x8401;
  }
  void load(ReadArchive& r, GameVersion version) override;
};

class VCameraTrajectoryFrame : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCamTrj_KeyFrame;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
