#pragma once
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// A camera mode: the ranges and angles the camera keeps to its target, and how fast it follows.
class ICamera : public DaedalusInstance {
 public:
  float best_range{};
  float min_range{};
  float max_range{};
  float best_elevation{};
  float min_elevation{};
  float max_elevation{};
  float best_azimuth{};
  float min_azimuth{};
  float max_azimuth{};
  float best_rot_z{};
  float min_rot_z{};
  float max_rot_z{};
  float rot_offset_x{};
  float rot_offset_y{};
  float rot_offset_z{};
  float target_offset_x{};
  float target_offset_y{};
  float target_offset_z{};
  float velo_trans{};
  float velo_rot{};
  std::int32_t translate{};
  std::int32_t rotate{};
  std::int32_t collision{};

  /// Binds the script class "CCAMSYS" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
