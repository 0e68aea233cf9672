/*
 * Binds the script's music theme class to its C++ members. The last two are enums, which the
 * binding can take because music_enums.h describes each of them as a single INT.
 */
#include <skarda/addon/music_theme.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMusicTheme::register_(DaedalusScript& script) {
  log_script_class_registration("C_MUSICTHEME", "IMusicTheme");
  script.register_member("C_MUSICTHEME.FILE", &IMusicTheme::file);
  script.register_member("C_MUSICTHEME.VOL", &IMusicTheme::vol);
  script.register_member("C_MUSICTHEME.LOOP", &IMusicTheme::loop);
  script.register_member("C_MUSICTHEME.REVERBMIX", &IMusicTheme::reverbmix);
  script.register_member("C_MUSICTHEME.REVERBTIME", &IMusicTheme::reverbtime);
  script.register_member("C_MUSICTHEME.TRANSTYPE", &IMusicTheme::transtype);
  script.register_member("C_MUSICTHEME.TRANSSUBTYPE", &IMusicTheme::transsubtype);
}
}  // namespace skarda
