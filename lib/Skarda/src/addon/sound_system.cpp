/*
 * Connects the six members of the script class C_SNDSYS_CFG to the fields of ISoundSystem, after
 * logging the class. None of them is optional here.
 */
#include <skarda/addon/registration.h>
#include <skarda/addon/sound_system.h>
#include <skarda/script.h>

namespace skarda {
void ISoundSystem::register_(DaedalusScript& script) {
  log_script_class_registration("C_SNDSYS_CFG", "ISoundSystem");
  // The one float in this class; C_SFX.VOL, by contrast, is an integer, so the two volumes are not
  // of one type.
  script.register_member("C_SNDSYS_CFG.VOLUME", &ISoundSystem::volume);
  script.register_member("C_SNDSYS_CFG.BITRESOLUTION", &ISoundSystem::bit_resolution);
  script.register_member("C_SNDSYS_CFG.SAMPLERATE", &ISoundSystem::sample_rate);
  // Bound as an integer, so code reading it tests for nonzero.
  script.register_member("C_SNDSYS_CFG.USESTEREO", &ISoundSystem::use_stereo);
  script.register_member("C_SNDSYS_CFG.NUMSFXCHANNELS", &ISoundSystem::num_sfx_channels);
  script.register_member("C_SNDSYS_CFG.USED3DPROVIDERNAME", &ISoundSystem::used_3d_provider_name);
}
}  // namespace skarda
