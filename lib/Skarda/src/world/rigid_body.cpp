/*
 * Fills a saved object's physics state from the archive, in stored field order; the version
 * changes nothing here.
 */
#include <skarda/archive.h>
#include <skarda/world/rigid_body.h>

namespace skarda {
void RigidBody::load(ReadArchive& r, GameVersion) {
  vel             = r.read_vec3();
  mode            = r.read_byte();
  gravity_enabled = r.read_bool();
  gravity_scale   = r.read_float();
  slide_direction = r.read_vec3();
}
}  // namespace skarda
