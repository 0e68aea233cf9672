/*
 * Fills sound objects from an archive in stored order: the base object's part, the sound's own
 * fields, then the daytime fields. Each read moves the archive on, so the assignments cannot be
 * reordered.
 */
#include <skarda/archive.h>
#include <skarda/vobs/sound.h>

namespace skarda {
void VSound::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  volume            = r.read_float();
  mode              = static_cast<SoundMode>(r.read_enum());
  random_delay      = r.read_float();
  random_delay_var  = r.read_float();
  initially_playing = r.read_bool();
  ambient3d         = r.read_bool();
  obstruction       = r.read_bool();
  cone_angle        = r.read_float();
  volume_type       = static_cast<SoundTriggerVolumeType>(r.read_enum());
  radius            = r.read_float();
  sound_name        = r.read_string();

  // Stored in saved games only; read from another archive, these would consume the daytime fields
  // that follow.
  if (r.is_save_game()) {
    s_is_running        = r.read_bool();
    s_is_allowed_to_run = r.read_bool();
  }
}

void VSoundDaytime::load(ReadArchive& r, GameVersion version) {
  // The saved-game flags of the sound part stand before the daytime fields.
  VSound::load(r, version);
  start_time  = r.read_float();
  end_time    = r.read_float();
  sound_name2 = r.read_string();
}
}  // namespace skarda
