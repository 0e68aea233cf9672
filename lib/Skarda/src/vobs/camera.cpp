/*
 * Fills cutscene cameras and their trajectory key frames from an archive. A camera's load reads
 * the base record, the settings and two counts, then has read_frames pull key-frame objects for
 * the position path and again for the target path. Reads are sequential, so their order mirrors
 * the storage layout and must not change.
 */
#include <skarda/archive.h>
#include <skarda/vobs/camera.h>
#include <skarda/world/count_limit.h>

namespace skarda {
namespace {
// A 4x4 matrix of 4-byte floats: 16 * 4 = 64 bytes.
constexpr std::size_t pose_size = 64;

/// Appends `count` typed key-frame reads; the loop ends early at the end of the stream or after a
/// read that consumed nothing.
void read_frames(ReadArchive& r, GameVersion version, std::int32_t count,
                 std::vector<std::shared_ptr<VCameraTrajectoryFrame>>& out) {
  if (count <= 0) return;
  // Adds to the current size because frames are appended, not replaced, when `out` already holds
  // some.
  out.reserve(out.size() + detail::reservable(r, count));
  // A null result is pushed too, so an entry must be checked before it is used.
  for (detail::EntryLoop frames(r, count); frames.next();)
    out.push_back(r.read_object<VCameraTrajectoryFrame>(version));
}
}  // namespace

void VCameraTrajectoryFrame::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  time                   = r.read_float();
  roll_angle             = r.read_float();
  fov_scale              = r.read_float();
  motion_type            = static_cast<CameraMotion>(r.read_enum());
  motion_type_fov        = static_cast<CameraMotion>(r.read_enum());
  motion_type_roll       = static_cast<CameraMotion>(r.read_enum());
  motion_type_time_scale = static_cast<CameraMotion>(r.read_enum());
  tension                = r.read_float();
  cam_bias               = r.read_float();
  continuity             = r.read_float();
  time_scale             = r.read_float();
  time_fixed             = r.read_bool();
  original_pose          = r.read_raw(pose_size)->read_mat4();
}

VCameraTrajectoryFrame VCameraTrajectoryFrame::parse(ReadArchive& r, GameVersion version) {
  VCameraTrajectoryFrame frame;
  frame.load(r, version);
  return frame;
}

void VCutsceneCamera::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  trajectory_for                 = static_cast<CameraCoordinateReference>(r.read_enum());
  target_trajectory_for          = static_cast<CameraCoordinateReference>(r.read_enum());
  loop_mode                      = static_cast<CameraLoop>(r.read_enum());
  lerp_mode                      = static_cast<CameraLerpType>(r.read_enum());
  ignore_for_vob_rotation        = r.read_bool();
  ignore_for_vob_rotation_target = r.read_bool();
  adapt                          = r.read_bool();
  ease_first                     = r.read_bool();
  ease_last                      = r.read_bool();
  total_duration                 = r.read_float();
  auto_focus_vob                 = r.read_string();
  auto_player_movable            = r.read_bool();
  auto_untrigger_last            = r.read_bool();
  auto_untrigger_last_delay      = r.read_float();
  position_count                 = r.read_int();
  target_count                   = r.read_int();

  // No marker between the two lists is read: with counts 3 and 2, the first three objects become
  // position keys and the next two target keys. A list can end up shorter than its count, so walk
  // the vectors by their own size.
  read_frames(r, version, position_count, trajectory_frames);
  read_frames(r, version, target_count, target_frames);

  // Stored behind the key frames; for other archives these four fields keep their values.
  if (r.is_save_game() && version == GameVersion::MORRAK_2) {
    paused         = r.read_bool();
    started        = r.read_bool();
    goto_time_mode = r.read_bool();
    cs_time        = r.read_float();
  }
}
}  // namespace skarda
