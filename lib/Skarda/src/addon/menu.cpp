/*
 * Binds the script's menu class to the C++ menu, with no optional fields.
 */
#include <skarda/addon/menu.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMenu::register_(DaedalusScript& script) {
  log_script_class_registration("C_MENU", "IMenu");
  script.register_member("C_MENU.BACKPIC", &IMenu::back_pic);
  script.register_member("C_MENU.BACKWORLD", &IMenu::back_world);
  script.register_member("C_MENU.POSX", &IMenu::pos_x);
  script.register_member("C_MENU.POSY", &IMenu::pos_y);
  script.register_member("C_MENU.DIMX", &IMenu::dim_x);
  script.register_member("C_MENU.DIMY", &IMenu::dim_y);
  script.register_member("C_MENU.ALPHA", &IMenu::alpha);
  script.register_member("C_MENU.MUSICTHEME", &IMenu::music_theme);
  script.register_member("C_MENU.EVENTTIMERMSEC", &IMenu::event_timer_msec);
  // Binds all 150 item names in one call; the count is a uint8_t, so it cannot grow past 255
  // without a wider type.
  script.register_member("C_MENU.ITEMS", &IMenu::items);
  // Accepted as an integer through the DaedalusMemberElement specialisation for MenuFlag in
  // menu_enums.h.
  script.register_member("C_MENU.FLAGS", &IMenu::flags);
  script.register_member("C_MENU.DEFAULTOUTGAME", &IMenu::default_outgame);
  script.register_member("C_MENU.DEFAULTINGAME", &IMenu::default_ingame);
}
}  // namespace skarda
