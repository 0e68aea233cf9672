/*
 * Connects the members of the script class CFX_BASE to the fields of IEffectBase, so that a
 * script's effect definition can fill the C++ object. Every call pairs a qualified script name
 * with a member pointer, which also carries the field's type. All members but the last are bound
 * unconditionally; the last one is looked up in the script first. The calls follow the order of
 * the fields in the class, which makes a forgotten one easy to spot.
 */
#include <skarda/addon/effect_base.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
// Works on the class description, not on an effect: it is static and takes only the script. The
// log call comes first, so the class is announced before its first member is bound.
void IEffectBase::register_(DaedalusScript& script) {
  log_script_class_registration("CFX_BASE", "IEffectBase");
  script.register_member("CFX_BASE.VISNAME_S", &IEffectBase::vis_name_s);
  // A text field despite its name, like the other members ending in _S; any numbers in it arrive
  // as a string.
  script.register_member("CFX_BASE.VISSIZE_S", &IEffectBase::vis_size_s);
  script.register_member("CFX_BASE.VISALPHA", &IEffectBase::vis_alpha);
  script.register_member("CFX_BASE.VISALPHABLENDFUNC_S", &IEffectBase::vis_alpha_blend_func_s);
  script.register_member("CFX_BASE.VISTEXANIFPS", &IEffectBase::vis_tex_ani_fps);
  // Yes-or-no members are bound as 32-bit integers, not as bool, here and further down.
  script.register_member("CFX_BASE.VISTEXANIISLOOPING", &IEffectBase::vis_tex_ani_is_looping);
  script.register_member("CFX_BASE.EMTRJMODE_S", &IEffectBase::em_trj_mode_s);
  // The missing _S does not mean a number: this member, the target node, USERSTRING,
  // LIGHTPRESETNAME and SFXID are strings too. Go by the field's type, not by the suffix.
  script.register_member("CFX_BASE.EMTRJORIGINNODE", &IEffectBase::em_trj_origin_node);
  script.register_member("CFX_BASE.EMTRJTARGETNODE", &IEffectBase::em_trj_target_node);
  script.register_member("CFX_BASE.EMTRJTARGETRANGE", &IEffectBase::em_trj_target_range);
  script.register_member("CFX_BASE.EMTRJTARGETAZI", &IEffectBase::em_trj_target_azi);
  script.register_member("CFX_BASE.EMTRJTARGETELEV", &IEffectBase::em_trj_target_elev);
  script.register_member("CFX_BASE.EMTRJNUMKEYS", &IEffectBase::em_trj_num_keys);
  script.register_member("CFX_BASE.EMTRJNUMKEYSVAR", &IEffectBase::em_trj_num_keys_var);
  script.register_member("CFX_BASE.EMTRJANGLEELEVVAR", &IEffectBase::em_trj_angle_elev_var);
  script.register_member("CFX_BASE.EMTRJANGLEHEADVAR", &IEffectBase::em_trj_angle_head_var);
  script.register_member("CFX_BASE.EMTRJKEYDISTVAR", &IEffectBase::em_trj_key_dist_var);
  script.register_member("CFX_BASE.EMTRJLOOPMODE_S", &IEffectBase::em_trj_loop_mode_s);
  script.register_member("CFX_BASE.EMTRJEASEFUNC_S", &IEffectBase::em_trj_ease_func_s);
  script.register_member("CFX_BASE.EMTRJEASEVEL", &IEffectBase::em_trj_ease_vel);
  script.register_member("CFX_BASE.EMTRJDYNUPDATEDELAY", &IEffectBase::em_trj_dyn_update_delay);
  script.register_member("CFX_BASE.EMTRJDYNUPDATETARGETONLY", &IEffectBase::em_trj_dyn_update_target_only);
  script.register_member("CFX_BASE.EMFXCREATE_S", &IEffectBase::em_fx_create_s);
  script.register_member("CFX_BASE.EMFXINVESTORIGIN_S", &IEffectBase::em_fx_invest_origin_s);
  script.register_member("CFX_BASE.EMFXINVESTTARGET_S", &IEffectBase::em_fx_invest_target_s);
  script.register_member("CFX_BASE.EMFXTRIGGERDELAY", &IEffectBase::em_fx_trigger_delay);
  script.register_member("CFX_BASE.EMFXCREATEDOWNTRJ", &IEffectBase::em_fx_create_down_trj);
  script.register_member("CFX_BASE.EMACTIONCOLLDYN_S", &IEffectBase::em_action_coll_dyn_s);
  script.register_member("CFX_BASE.EMACTIONCOLLSTAT_S", &IEffectBase::em_action_coll_stat_s);
  script.register_member("CFX_BASE.EMFXCOLLSTAT_S", &IEffectBase::em_fx_coll_stat_s);
  script.register_member("CFX_BASE.EMFXCOLLDYN_S", &IEffectBase::em_fx_coll_dyn_s);
  script.register_member("CFX_BASE.EMFXCOLLSTATALIGN_S", &IEffectBase::em_fx_coll_stat_align_s);
  script.register_member("CFX_BASE.EMFXCOLLDYNALIGN_S", &IEffectBase::em_fx_coll_dyn_align_s);
  script.register_member("CFX_BASE.EMFXLIFESPAN", &IEffectBase::em_fx_lifespan);
  script.register_member("CFX_BASE.EMCHECKCOLLISION", &IEffectBase::em_check_collision);
  script.register_member("CFX_BASE.EMADJUSTSHPTOORIGIN", &IEffectBase::em_adjust_shp_to_origin);
  script.register_member("CFX_BASE.EMINVESTNEXTKEYDURATION", &IEffectBase::em_invest_next_key_duration);
  script.register_member("CFX_BASE.EMFLYGRAVITY", &IEffectBase::em_fly_gravity);
  script.register_member("CFX_BASE.EMSELFROTVEL_S", &IEffectBase::em_self_rot_vel_s);
  // One call binds the whole array of five strings; the elements have no names of their own.
  script.register_member("CFX_BASE.USERSTRING", &IEffectBase::user_string);
  script.register_member("CFX_BASE.LIGHTPRESETNAME", &IEffectBase::light_preset_name);
  script.register_member("CFX_BASE.SFXID", &IEffectBase::sfx_id);
  script.register_member("CFX_BASE.SFXISAMBIENT", &IEffectBase::sfx_is_ambient);
  script.register_member("CFX_BASE.SENDASSESSMAGIC", &IEffectBase::send_assess_magic);
  script.register_member("CFX_BASE.SECSPERDAMAGE", &IEffectBase::secs_per_damage);
  // Not every script has to declare this member. If the lookup finds nothing, the binding is
  // skipped and the field keeps its default, an empty string; code that reads it must accept that.
  if (script.find_symbol_by_name("CFX_BASE.EMFXCOLLDYNPERC_S") != nullptr) {
    script.register_member("CFX_BASE.EMFXCOLLDYNPERC_S", &IEffectBase::em_fx_coll_dyn_perc_s);
  }
}
}  // namespace skarda
