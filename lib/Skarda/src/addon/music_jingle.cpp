/*
 * Binds the script's jingle class to its C++ members; the transition subtype is a plain int32_t
 * here, while IMusicTheme uses an enum for it.
 */
#include <skarda/addon/music_jingle.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMusicJingle::register_(DaedalusScript& script) {
  log_script_class_registration("C_MUSICJINGLE", "IMusicJingle");
  script.register_member("C_MUSICJINGLE.NAME", &IMusicJingle::name);
  script.register_member("C_MUSICJINGLE.LOOP", &IMusicJingle::loop);
  script.register_member("C_MUSICJINGLE.VOL", &IMusicJingle::vol);
  script.register_member("C_MUSICJINGLE.TRANSSUBTYPE", &IMusicJingle::transsubtype);
}
}  // namespace skarda
