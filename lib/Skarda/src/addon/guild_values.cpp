/*
 * Connects the members of the script class C_GILVALUES to the fields of IGuildValues. Each call
 * pairs a qualified script name with a member pointer, so type and size come from the field's
 * declaration and are not repeated here. The list is fixed except for its last entry, which
 * depends on what the loaded script declares.
 */
#include <skarda/addon/guild_values.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
// Only sets up the link between names and fields; no guild value is read or changed here. A new
// member needs a field in the class and a line here.
void IGuildValues::register_(DaedalusScript& script) {
  log_script_class_registration("C_GILVALUES", "IGuildValues");
  script.register_member("C_GILVALUES.WATER_DEPTH_KNEE", &IGuildValues::water_depth_knee);
  script.register_member("C_GILVALUES.WATER_DEPTH_CHEST", &IGuildValues::water_depth_chest);
  script.register_member("C_GILVALUES.JUMPUP_HEIGHT", &IGuildValues::jumpup_height);
  script.register_member("C_GILVALUES.SWIM_TIME", &IGuildValues::swim_time);
  script.register_member("C_GILVALUES.DIVE_TIME", &IGuildValues::dive_time);
  script.register_member("C_GILVALUES.STEP_HEIGHT", &IGuildValues::step_height);
  script.register_member("C_GILVALUES.JUMPLOW_HEIGHT", &IGuildValues::jumplow_height);
  script.register_member("C_GILVALUES.JUMPMID_HEIGHT", &IGuildValues::jumpmid_height);
  script.register_member("C_GILVALUES.SLIDE_ANGLE", &IGuildValues::slide_angle);
  // A member of its own beside SLIDE_ANGLE, not a second element of it.
  script.register_member("C_GILVALUES.SLIDE_ANGLE2", &IGuildValues::slide_angle2);
  script.register_member("C_GILVALUES.DISABLE_AUTOROLL", &IGuildValues::disable_autoroll);
  script.register_member("C_GILVALUES.SURFACE_ALIGN", &IGuildValues::surface_align);
  script.register_member("C_GILVALUES.CLIMB_HEADING_ANGLE", &IGuildValues::climb_heading_angle);
  script.register_member("C_GILVALUES.CLIMB_HORIZ_ANGLE", &IGuildValues::climb_horiz_angle);
  script.register_member("C_GILVALUES.CLIMB_GROUND_ANGLE", &IGuildValues::climb_ground_angle);
  // The fight ranges are separate members, one for each suffix, and each needs its own call; the
  // one ending in _G is handled at the end.
  script.register_member("C_GILVALUES.FIGHT_RANGE_BASE", &IGuildValues::fight_range_base);
  script.register_member("C_GILVALUES.FIGHT_RANGE_FIST", &IGuildValues::fight_range_fist);
  script.register_member("C_GILVALUES.FIGHT_RANGE_1HS", &IGuildValues::fight_range_1hs);
  script.register_member("C_GILVALUES.FIGHT_RANGE_1HA", &IGuildValues::fight_range_1ha);
  script.register_member("C_GILVALUES.FIGHT_RANGE_2HS", &IGuildValues::fight_range_2hs);
  script.register_member("C_GILVALUES.FIGHT_RANGE_2HA", &IGuildValues::fight_range_2ha);
  script.register_member("C_GILVALUES.FALLDOWN_HEIGHT", &IGuildValues::falldown_height);
  script.register_member("C_GILVALUES.FALLDOWN_DAMAGE", &IGuildValues::falldown_damage);
  script.register_member("C_GILVALUES.BLOOD_DISABLED", &IGuildValues::blood_disabled);
  script.register_member("C_GILVALUES.BLOOD_MAX_DISTANCE", &IGuildValues::blood_max_distance);
  script.register_member("C_GILVALUES.BLOOD_AMOUNT", &IGuildValues::blood_amount);
  script.register_member("C_GILVALUES.BLOOD_FLOW", &IGuildValues::blood_flow);
  script.register_member("C_GILVALUES.BLOOD_EMITTER", &IGuildValues::blood_emitter);
  script.register_member("C_GILVALUES.BLOOD_TEXTURE", &IGuildValues::blood_texture);
  script.register_member("C_GILVALUES.TURN_SPEED", &IGuildValues::turn_speed);
  // The lookup comes first, so register_member is called only when the script has this symbol.
  // Without it the field stays unbound and no script value reaches it, while the other members
  // work as usual.
  if (script.find_symbol_by_name("C_GILVALUES.FIGHT_RANGE_G") != nullptr) {
    script.register_member("C_GILVALUES.FIGHT_RANGE_G", &IGuildValues::fight_range_g);
  }
}
}  // namespace skarda
