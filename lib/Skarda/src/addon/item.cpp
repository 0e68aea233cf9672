/*
 * Connects the script's item class to the C++ item, one symbol name to one member pointer, so that
 * both sides work on the same fields. Most bindings are unconditional. Two groups at the end, the
 * inventory view and the effect name, depend on what the loaded script declares, and a group that
 * is skipped leaves its members out of the script's reach.
 */
#include <skarda/addon/item.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IItem::register_(DaedalusScript& script) {
  log_script_class_registration("C_ITEM", "IItem");
  script.register_member("C_ITEM.ID", &IItem::id);
  script.register_member("C_ITEM.NAME", &IItem::name);
  script.register_member("C_ITEM.NAMEID", &IItem::name_id);
  script.register_member("C_ITEM.HP", &IItem::hp);
  script.register_member("C_ITEM.HP_MAX", &IItem::hp_max);
  script.register_member("C_ITEM.MAINFLAG", &IItem::main_flag);
  // The member is an ItemFlag and not a plain integer; the DaedalusMemberElement specialisation in
  // item_flag.h describes it as one INT.
  script.register_member("C_ITEM.FLAGS", &IItem::flags);
  script.register_member("C_ITEM.WEIGHT", &IItem::weight);
  script.register_member("C_ITEM.VALUE", &IItem::value);
  script.register_member("C_ITEM.DAMAGETYPE", &IItem::damage_type);
  script.register_member("C_ITEM.DAMAGETOTAL", &IItem::damage_total);
  // One call covers the whole array, because the type of the member pointer carries the element
  // count.
  script.register_member("C_ITEM.DAMAGE", &IItem::damage);
  script.register_member("C_ITEM.WEAR", &IItem::wear);
  script.register_member("C_ITEM.PROTECTION", &IItem::protection);
  script.register_member("C_ITEM.NUTRITION", &IItem::nutrition);
  script.register_member("C_ITEM.COND_ATR", &IItem::cond_atr);
  script.register_member("C_ITEM.COND_VALUE", &IItem::cond_value);
  script.register_member("C_ITEM.CHANGE_ATR", &IItem::change_atr);
  script.register_member("C_ITEM.CHANGE_VALUE", &IItem::change_value);
  script.register_member("C_ITEM.MAGIC", &IItem::magic);
  script.register_member("C_ITEM.ON_EQUIP", &IItem::on_equip);
  script.register_member("C_ITEM.ON_UNEQUIP", &IItem::on_unequip);
  script.register_member("C_ITEM.ON_STATE", &IItem::on_state);
  script.register_member("C_ITEM.OWNER", &IItem::owner);
  script.register_member("C_ITEM.OWNERGUILD", &IItem::owner_guild);
  script.register_member("C_ITEM.DISGUISEGUILD", &IItem::disguise_guild);
  script.register_member("C_ITEM.VISUAL", &IItem::visual);
  script.register_member("C_ITEM.VISUAL_CHANGE", &IItem::visual_change);
  script.register_member("C_ITEM.VISUAL_SKIN", &IItem::visual_skin);
  // The symbol is found by this exact string, whose spelling differs from the C++ member name;
  // changing it would name another symbol.
  script.register_member("C_ITEM.SCEMENAME", &IItem::scheme_name);
  script.register_member("C_ITEM.MATERIAL", &IItem::material);
  script.register_member("C_ITEM.MUNITION", &IItem::munition);
  script.register_member("C_ITEM.SPELL", &IItem::spell);
  script.register_member("C_ITEM.RANGE", &IItem::range);
  script.register_member("C_ITEM.MAG_CIRCLE", &IItem::mag_circle);
  script.register_member("C_ITEM.DESCRIPTION", &IItem::description);
  script.register_member("C_ITEM.TEXT", &IItem::text);
  script.register_member("C_ITEM.COUNT", &IItem::count);
  // One symbol stands for the whole group: a script that declares INV_ZBIAS is taken to declare
  // the other four as well. Without it, all five members stay at zero unless C++ code sets them.
  if (script.find_symbol_by_name("C_ITEM.INV_ZBIAS") != nullptr) {
    script.register_member("C_ITEM.INV_ZBIAS", &IItem::inv_zbias);
    script.register_member("C_ITEM.INV_ROTX", &IItem::inv_rot_x);
    script.register_member("C_ITEM.INV_ROTY", &IItem::inv_rot_y);
    script.register_member("C_ITEM.INV_ROTZ", &IItem::inv_rot_z);
    script.register_member("C_ITEM.INV_ANIMATE", &IItem::inv_animate);
  }
  // Tested apart from the inventory group, so a script may have either one without the other.
  if (script.find_symbol_by_name("C_ITEM.EFFECT") != nullptr) {
    script.register_member("C_ITEM.EFFECT", &IItem::effect);
  }
}
}  // namespace skarda
