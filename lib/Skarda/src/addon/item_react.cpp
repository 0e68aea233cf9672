/*
 * Binds the trade reaction class to its C++ counterpart, one symbol per field. All seven bindings
 * are unconditional and take plain int32_t members, so the script class has to declare each symbol
 * by the name given here.
 */
#include <skarda/addon/item_react.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IItemReact::register_(DaedalusScript& script) {
  log_script_class_registration("C_ITEMREACT", "IItemReact");
  script.register_member("C_ITEMREACT.NPC", &IItemReact::npc);
  script.register_member("C_ITEMREACT.TRADE_ITEM", &IItemReact::trade_item);
  script.register_member("C_ITEMREACT.TRADE_AMOUNT", &IItemReact::trade_amount);
  script.register_member("C_ITEMREACT.REQUESTED_CAT", &IItemReact::requested_cat);
  script.register_member("C_ITEMREACT.REQUESTED_ITEM", &IItemReact::requested_item);
  script.register_member("C_ITEMREACT.REQUESTED_AMOUNT", &IItemReact::requested_amount);
  script.register_member("C_ITEMREACT.REACTION", &IItemReact::reaction);
}
}  // namespace skarda
