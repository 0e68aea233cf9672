/*
 * Connects the nine members of the script class C_SFX to the fields of ISoundEffect. The class is
 * logged first, then the members are bound without presence tests, so a script with this class
 * must declare the full set.
 */
#include <skarda/addon/registration.h>
#include <skarda/addon/sound_effect.h>
#include <skarda/script.h>

namespace skarda {
void ISoundEffect::register_(DaedalusScript& script) {
  log_script_class_registration("C_SFX", "ISoundEffect");
  script.register_member("C_SFX.FILE", &ISoundEffect::file);
  // Pitch, volume and loop members are integers here; only REVERBLEVEL is a float.
  script.register_member("C_SFX.PITCHOFF", &ISoundEffect::pitch_off);
  script.register_member("C_SFX.PITCHVAR", &ISoundEffect::pitch_var);
  script.register_member("C_SFX.VOL", &ISoundEffect::vol);
  // The loop switch is independent of the two offsets below: the binding stores all three as given
  // and does not check them against each other.
  script.register_member("C_SFX.LOOP", &ISoundEffect::loop);
  script.register_member("C_SFX.LOOPSTARTOFFSET", &ISoundEffect::loop_start_offset);
  script.register_member("C_SFX.LOOPENDOFFSET", &ISoundEffect::loop_end_offset);
  script.register_member("C_SFX.REVERBLEVEL", &ISoundEffect::reverb_level);
  script.register_member("C_SFX.PFXNAME", &ISoundEffect::pfx_name);
}
}  // namespace skarda
