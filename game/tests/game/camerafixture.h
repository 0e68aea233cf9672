#pragma once

#include <camera.h>
#include <game/definitions/cameradefinitions.h>

#include <skarda/addon/camera.h>

#include <string>
#include <utility>
#include <vector>

namespace camerafixture {

// A camera mode: ranges in metres, angles in degrees.
inline skarda::ICamera mode(float best, float min, float max, float elevation, float azimuth = 0, float rotZ = 0) {
  skarda::ICamera c;
  c.best_range     = best;
  c.min_range      = min;
  c.max_range      = max;
  c.best_elevation = elevation;
  c.best_azimuth   = azimuth;
  c.best_rot_z     = rotZ;
  c.velo_trans     = 40;
  c.velo_rot       = 20;
  c.translate      = 1;
  return c;
}

// Every mode its own best range, so the definition in use shows in the camera's range; the
// swimming camera is fixed at its distance.
inline CameraDefinitions definitions(bool collision = false) {
  std::vector<std::pair<std::string, skarda::ICamera>> modes = {
      {"CAMMODNORMAL", mode(3, 1, 5, 30)},        {"CAMMODMELEE", mode(2.5f, 1, 4, 20, 10)},
      {"CAMMODRANGED", mode(2.25f, 1, 4, 15)},    {"CAMMODMAGIC", mode(2.75f, 1, 4, 25)},
      {"CAMMODSWIM", mode(4, 4, 4, 10)},          {"CAMMODDIVE", mode(1.5f, 1, 3, 0)},
      {"CAMMODFALL", mode(3.5f, 1, 6, 60)},       {"CAMMODDEATH", mode(5, 2, 8, 70)},
      {"CAMMODINVENTORY", mode(1.25f, 1, 2, 5, 180)}, {"CAMMODDIALOG", mode(2, 1, 3, 0)},
      {"CAMMODLOOKBACK", mode(3.25f, 1, 5, 30, 180)}, {"CAMMODFIRSTPERSON", mode(1.75f, 1, 3, 0)},
      {"CAMMODMOBDEFAULT", mode(1.1f, 1, 2, 40)}, {"CAMMODMOBBENCH", mode(1.3f, 1, 2, 35)},
      {"CAMMODMOBBENCH_FRONT", mode(1.2f, 1, 2, 30)},
  };
  for (auto& m : modes) m.second.collision = collision ? 1 : 0;
  return CameraDefinitions(std::move(modes));
}

}  // namespace camerafixture
