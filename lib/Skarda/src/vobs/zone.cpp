/*
 * Reads the zone objects, each starting with the base object's part. The fields have no fallback
 * order, so the sequence of reads must match the stored one.
 */
#include <skarda/archive.h>
#include <skarda/vobs/zone.h>

namespace skarda {
void VZoneMusic::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  enabled   = r.read_bool();
  priority  = r.read_int();
  ellipsoid = r.read_bool();
  reverb    = r.read_float();
  volume    = r.read_float();
  loop      = r.read_bool();

  // Other archives lack these three flags, and the members keep their defaults.
  if (r.is_save_game()) {
    s_local_enabled       = r.read_bool();
    s_day_entrance_done   = r.read_bool();
    s_night_entrance_done = r.read_bool();
  }
}

void VZoneFog::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  range_center           = r.read_float();
  inner_range_percentage = r.read_float();
  color                  = r.read_color();
  // Only this version stores the two flags; reading them elsewhere would consume whatever follows
  // the color.
  if (version == GameVersion::MORRAK_2) {
    fade_out_sky   = r.read_bool();
    override_color = r.read_bool();
  }
}

void VZoneFarPlane::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  vob_far_plane_z        = r.read_float();
  inner_range_percentage = r.read_float();
}
}  // namespace skarda
