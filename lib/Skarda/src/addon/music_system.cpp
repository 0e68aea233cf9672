/*
 * Binds the music system settings to the script class C_MUSICSYS_CFG, whose name differs from that
 * of the C++ class. The volume is a float and the other five settings are int32_t, so the script's
 * types have to agree.
 */
#include <skarda/addon/music_system.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMusicSystem::register_(DaedalusScript& script) {
  log_script_class_registration("C_MUSICSYS_CFG", "IMusicSystem");
  script.register_member("C_MUSICSYS_CFG.VOLUME", &IMusicSystem::volume);
  script.register_member("C_MUSICSYS_CFG.BITRESOLUTION", &IMusicSystem::bit_resolution);
  script.register_member("C_MUSICSYS_CFG.GLOBALREVERBENABLED", &IMusicSystem::global_reverb_enabled);
  script.register_member("C_MUSICSYS_CFG.SAMPLERATE", &IMusicSystem::sample_rate);
  script.register_member("C_MUSICSYS_CFG.NUMCHANNELS", &IMusicSystem::num_channels);
  script.register_member("C_MUSICSYS_CFG.REVERBBUFFERSIZE", &IMusicSystem::reverb_buffer_size);
}
}  // namespace skarda
