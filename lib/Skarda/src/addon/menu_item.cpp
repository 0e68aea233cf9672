/*
 * Binds the script's menu item class to the C++ menu item. The common fields are bound
 * unconditionally, then two optional groups are bound if the loaded script declares them: the
 * frame position and the rules for hiding an item by an option's value. Fields of a skipped group
 * stay zero or empty unless C++ code sets them.
 */
#include <skarda/addon/menu_item.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMenuItem::register_(DaedalusScript& script) {
  log_script_class_registration("C_MENU_ITEM", "IMenuItem");
  script.register_member("C_MENU_ITEM.FONTNAME", &IMenuItem::fontname);
  script.register_member("C_MENU_ITEM.TEXT", &IMenuItem::text);
  script.register_member("C_MENU_ITEM.BACKPIC", &IMenuItem::backpic);
  script.register_member("C_MENU_ITEM.ALPHAMODE", &IMenuItem::alphamode);
  script.register_member("C_MENU_ITEM.ALPHA", &IMenuItem::alpha);
  script.register_member("C_MENU_ITEM.TYPE", &IMenuItem::type);
  // This array and ONSELACTION_S have the same five slots and belong together by index: the string
  // in slot 2 is the argument of the action in slot 2.
  script.register_member("C_MENU_ITEM.ONSELACTION", &IMenuItem::on_sel_action);
  script.register_member("C_MENU_ITEM.ONSELACTION_S", &IMenuItem::on_sel_action_s);
  script.register_member("C_MENU_ITEM.ONCHGSETOPTION", &IMenuItem::on_chg_set_option);
  script.register_member("C_MENU_ITEM.ONCHGSETOPTIONSECTION", &IMenuItem::on_chg_set_option_section);
  // Slots are chosen by MenuItemSelectEvent, so the order of the script's array has to agree with
  // that enum.
  script.register_member("C_MENU_ITEM.ONEVENTACTION", &IMenuItem::on_event_action);
  script.register_member("C_MENU_ITEM.POSX", &IMenuItem::pos_x);
  script.register_member("C_MENU_ITEM.POSY", &IMenuItem::pos_y);
  script.register_member("C_MENU_ITEM.DIMX", &IMenuItem::dim_x);
  script.register_member("C_MENU_ITEM.DIMY", &IMenuItem::dim_y);
  script.register_member("C_MENU_ITEM.SIZESTARTSCALE", &IMenuItem::size_start_scale);
  script.register_member("C_MENU_ITEM.FLAGS", &IMenuItem::flags);
  script.register_member("C_MENU_ITEM.OPENDELAYTIME", &IMenuItem::open_delay_time);
  script.register_member("C_MENU_ITEM.OPENDURATION", &IMenuItem::open_duration);
  script.register_member("C_MENU_ITEM.USERFLOAT", &IMenuItem::user_float);
  script.register_member("C_MENU_ITEM.USERSTRING", &IMenuItem::user_string);
  script.register_member("C_MENU_ITEM.FRAMESIZEX", &IMenuItem::frame_sizex);
  script.register_member("C_MENU_ITEM.FRAMESIZEY", &IMenuItem::frame_sizey);
  // FRAMEPOSX answers for FRAMEPOSY too, whereas the frame size above is bound without a test.
  if (script.find_symbol_by_name("C_MENU_ITEM.FRAMEPOSX") != nullptr) {
    script.register_member("C_MENU_ITEM.FRAMEPOSX", &IMenuItem::frame_posx);
    script.register_member("C_MENU_ITEM.FRAMEPOSY", &IMenuItem::frame_posy);
  }
  // The section, option and value work as one rule, so a single test decides for all three.
  if (script.find_symbol_by_name("C_MENU_ITEM.HIDEIFOPTIONSECTIONSET") != nullptr) {
    script.register_member("C_MENU_ITEM.HIDEIFOPTIONSECTIONSET", &IMenuItem::hide_if_option_section_set);
    script.register_member("C_MENU_ITEM.HIDEIFOPTIONSET", &IMenuItem::hide_if_option_set);
    script.register_member("C_MENU_ITEM.HIDEONVALUE", &IMenuItem::hide_on_value);
  }
}
}  // namespace skarda
