#pragma once
#include <skarda/vecmath.h>
#include <skarda/world/vob.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
enum class CameraCoordinateReference : std::uint32_t {
  WORLD  = 0,
  OBJECT = 1,

  world  = WORLD,
  object = OBJECT,
};

enum class CameraLoop : std::uint32_t {
  NONE     = 0,
  RESTART  = 1,
  PINGPONG = 2,

  none     = NONE,
  restart  = RESTART,
  pingpong = PINGPONG,
};

enum class CameraLerpType : std::uint32_t {
  UNDEFINED             = 0,
  PATH                  = 1,
  PATH_IGNORE_ROLL      = 2,
  PATH_ROTATION_SAMPLES = 3,

  undefined             = UNDEFINED,
  path                  = PATH,
  path_ignore_roll      = PATH_IGNORE_ROLL,
  path_rotation_samples = PATH_ROTATION_SAMPLES,
};

enum class CameraMotion : std::uint32_t {
  UNDEFINED = 0,
  SMOOTH    = 1,
  LINEAR    = 2,
  STEP      = 3,
  SLOW      = 4,
  FAST      = 5,
  CUSTOM    = 6,

  undefined = UNDEFINED,
  smooth    = SMOOTH,
  linear    = LINEAR,
  step      = STEP,
  slow      = SLOW,
  fast      = FAST,
  custom    = CUSTOM,
};

/// One key of a camera trajectory.
class VCameraTrajectoryFrame : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCamTrj_KeyFrame;

  float time                          = 0;
  float roll_angle                    = 0;
  float fov_scale                     = 0;
  CameraMotion motion_type            = CameraMotion::UNDEFINED;
  CameraMotion motion_type_fov        = CameraMotion::UNDEFINED;
  CameraMotion motion_type_roll       = CameraMotion::UNDEFINED;
  CameraMotion motion_type_time_scale = CameraMotion::UNDEFINED;
  float tension                       = 0;
  float cam_bias                      = 0;
  float continuity                    = 0;
  float time_scale                    = 0;
  bool time_fixed                     = false;
  /// The camera transform at the key; its translation is the key's position. All zero until read.
  Mat4 original_pose;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static VCameraTrajectoryFrame parse(ReadArchive& r, GameVersion version);
};

/// A cutscene camera: position keys, target keys and the settings of the whole move.
class VCutsceneCamera : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSCamera;

  CameraCoordinateReference trajectory_for        = CameraCoordinateReference::WORLD;
  CameraCoordinateReference target_trajectory_for = CameraCoordinateReference::WORLD;
  CameraLoop loop_mode                            = CameraLoop::NONE;
  CameraLerpType lerp_mode                        = CameraLerpType::UNDEFINED;
  bool ignore_for_vob_rotation                    = false;
  bool ignore_for_vob_rotation_target             = false;
  bool adapt                                      = false;
  bool ease_first                                 = false;
  bool ease_last                                  = false;
  float total_duration                            = 0;
  std::string auto_focus_vob;
  bool auto_player_movable        = false;
  bool auto_untrigger_last        = false;
  float auto_untrigger_last_delay = 0;
  std::int32_t position_count     = 0;
  std::int32_t target_count       = 0;
  /// In file order; a key that yielded no object stays as a null entry.
  std::vector<std::shared_ptr<VCameraTrajectoryFrame>> trajectory_frames;
  std::vector<std::shared_ptr<VCameraTrajectoryFrame>> target_frames;

  // Second-edition saved games only.
  bool paused         = false;
  bool started        = false;
  bool goto_time_mode = false;
  float cs_time       = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0x7800 : 0x8401;
  }
  /// Expects the archive inside the camera's object, as the object read leaves it; callers that
  /// read the object header themselves call it directly.
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VCutsceneCamera& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
