/*
 * Connects the members of the script class C_PARTICLEFX to the fields of IParticleEffect, one call
 * per member. The function logs the class first, then binds the members that it expects in any
 * script with this class, and last a group of five that it binds only if the script has the first
 * of them. Each call pairs a qualified script name with a pointer to a native field, so the two
 * sides are tied by this list and not by their spelling or by the field order in the class.
 */
#include <skarda/addon/particle_effect.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IParticleEffect::register_(DaedalusScript& script) {
  // Logged before the first binding, so a failure further down comes after the line that names the
  // class.
  log_script_class_registration("C_PARTICLEFX", "IParticleEffect");
  // The pointer to member fixes the native type, here float, and the compiler checks that the
  // field exists. The script name is a plain string, so a mistake in it shows only when the script
  // is bound.
  script.register_member("C_PARTICLEFX.PPSVALUE", &IParticleEffect::pps_value);
  // Script names ending in _S are bound to std::string fields throughout this function, while the
  // ending _B goes with a 32-bit integer. A field's type has to be changed with its script member
  // in mind.
  script.register_member("C_PARTICLEFX.PPSSCALEKEYS_S", &IParticleEffect::pps_scale_keys_s);
  // Yes-or-no members such as this one are held as 32-bit integers and not as bool, because they
  // bind to script integers.
  script.register_member("C_PARTICLEFX.PPSISLOOPING", &IParticleEffect::pps_is_looping);
  script.register_member("C_PARTICLEFX.PPSISSMOOTH", &IParticleEffect::pps_is_smooth);
  script.register_member("C_PARTICLEFX.PPSFPS", &IParticleEffect::pps_fps);
  script.register_member("C_PARTICLEFX.PPSCREATEEM_S", &IParticleEffect::pps_create_em_s);
  script.register_member("C_PARTICLEFX.PPSCREATEEMDELAY", &IParticleEffect::pps_create_em_delay);
  script.register_member("C_PARTICLEFX.SHPTYPE_S", &IParticleEffect::shp_type_s);
  script.register_member("C_PARTICLEFX.SHPFOR_S", &IParticleEffect::shp_for_s);
  script.register_member("C_PARTICLEFX.SHPOFFSETVEC_S", &IParticleEffect::shp_offset_vec_s);
  script.register_member("C_PARTICLEFX.SHPDISTRIBTYPE_S", &IParticleEffect::shp_distrib_type_s);
  script.register_member("C_PARTICLEFX.SHPDISTRIBWALKSPEED", &IParticleEffect::shp_distrib_walk_speed);
  script.register_member("C_PARTICLEFX.SHPISVOLUME", &IParticleEffect::shp_is_volume);
  // Dimensions stay as the script's text here; nothing in the binding splits or converts them.
  script.register_member("C_PARTICLEFX.SHPDIM_S", &IParticleEffect::shp_dim_s);
  script.register_member("C_PARTICLEFX.SHPMESH_S", &IParticleEffect::shp_mesh_s);
  script.register_member("C_PARTICLEFX.SHPMESHRENDER_B", &IParticleEffect::shp_mesh_render_b);
  script.register_member("C_PARTICLEFX.SHPSCALEKEYS_S", &IParticleEffect::shp_scale_keys_s);
  script.register_member("C_PARTICLEFX.SHPSCALEISLOOPING", &IParticleEffect::shp_scale_is_looping);
  script.register_member("C_PARTICLEFX.SHPSCALEISSMOOTH", &IParticleEffect::shp_scale_is_smooth);
  script.register_member("C_PARTICLEFX.SHPSCALEFPS", &IParticleEffect::shp_scale_fps);
  script.register_member("C_PARTICLEFX.DIRMODE_S", &IParticleEffect::dir_mode_s);
  script.register_member("C_PARTICLEFX.DIRFOR_S", &IParticleEffect::dir_for_s);
  // Differs from DIRFOR_S just above by name alone, both being strings, so swapping the two fields
  // would still compile.
  script.register_member("C_PARTICLEFX.DIRMODETARGETFOR_S", &IParticleEffect::dir_mode_target_for_s);
  script.register_member("C_PARTICLEFX.DIRMODETARGETPOS_S", &IParticleEffect::dir_mode_target_pos_s);
  // The angles come as pairs, a value and its VAR partner, as do VELAVG with VELVAR and LSPPARTAVG
  // with LSPPARTVAR. Both halves of a pair are floats, so the compiler cannot notice if they are
  // exchanged.
  script.register_member("C_PARTICLEFX.DIRANGLEHEAD", &IParticleEffect::dir_angle_head);
  script.register_member("C_PARTICLEFX.DIRANGLEHEADVAR", &IParticleEffect::dir_angle_head_var);
  script.register_member("C_PARTICLEFX.DIRANGLEELEV", &IParticleEffect::dir_angle_elev);
  script.register_member("C_PARTICLEFX.DIRANGLEELEVVAR", &IParticleEffect::dir_angle_elev_var);
  script.register_member("C_PARTICLEFX.VELAVG", &IParticleEffect::vel_avg);
  script.register_member("C_PARTICLEFX.VELVAR", &IParticleEffect::vel_var);
  script.register_member("C_PARTICLEFX.LSPPARTAVG", &IParticleEffect::lsp_part_avg);
  script.register_member("C_PARTICLEFX.LSPPARTVAR", &IParticleEffect::lsp_part_var);
  script.register_member("C_PARTICLEFX.FLYGRAVITY_S", &IParticleEffect::fly_gravity_s);
  script.register_member("C_PARTICLEFX.FLYCOLLDET_B", &IParticleEffect::fly_colldet_b);
  script.register_member("C_PARTICLEFX.VISNAME_S", &IParticleEffect::vis_name_s);
  script.register_member("C_PARTICLEFX.VISORIENTATION_S", &IParticleEffect::vis_orientation_s);
  script.register_member("C_PARTICLEFX.VISTEXISQUADPOLY", &IParticleEffect::vis_tex_is_quadpoly);
  script.register_member("C_PARTICLEFX.VISTEXANIFPS", &IParticleEffect::vis_tex_ani_fps);
  script.register_member("C_PARTICLEFX.VISTEXANIISLOOPING", &IParticleEffect::vis_tex_ani_is_looping);
  script.register_member("C_PARTICLEFX.VISTEXCOLORSTART_S", &IParticleEffect::vis_tex_color_start_s);
  script.register_member("C_PARTICLEFX.VISTEXCOLOREND_S", &IParticleEffect::vis_tex_color_end_s);
  // The start size is text but the end size is a float named as a scale, so the two cannot be
  // handled alike.
  script.register_member("C_PARTICLEFX.VISSIZESTART_S", &IParticleEffect::vis_size_start_s);
  script.register_member("C_PARTICLEFX.VISSIZEENDSCALE", &IParticleEffect::vis_size_end_scale);
  script.register_member("C_PARTICLEFX.VISALPHAFUNC_S", &IParticleEffect::vis_alpha_func_s);
  script.register_member("C_PARTICLEFX.VISALPHASTART", &IParticleEffect::vis_alpha_start);
  script.register_member("C_PARTICLEFX.VISALPHAEND", &IParticleEffect::vis_alpha_end);
  script.register_member("C_PARTICLEFX.TRLFADESPEED", &IParticleEffect::trl_fade_speed);
  script.register_member("C_PARTICLEFX.TRLTEXTURE_S", &IParticleEffect::trl_texture_s);
  script.register_member("C_PARTICLEFX.TRLWIDTH", &IParticleEffect::trl_width);
  // The lookup uses the string alone: MRKFADESPEED reaches `mrk_fades_peed` although the words are
  // divided differently. Renaming the field therefore needs no change to the script name.
  script.register_member("C_PARTICLEFX.MRKFADESPEED", &IParticleEffect::mrk_fades_peed);
  script.register_member("C_PARTICLEFX.MRKTEXTURE_S", &IParticleEffect::mrkt_exture_s);
  script.register_member("C_PARTICLEFX.MRKSIZE", &IParticleEffect::mrk_size);
  // One test decides for the whole group: a script that declares FLOCKMODE is taken to declare the
  // other four as well. Without the test, a script lacking them would be asked for members it does
  // not have. When the group is skipped, the five fields keep their initial empty strings and
  // zeros.
  if (script.find_symbol_by_name("C_PARTICLEFX.FLOCKMODE") != nullptr) {
    // A string although its script name has no _S ending, so the ending cannot be relied on to
    // find the string members.
    script.register_member("C_PARTICLEFX.FLOCKMODE", &IParticleEffect::flock_mode);
    script.register_member("C_PARTICLEFX.FLOCKSTRENGTH", &IParticleEffect::flock_strength);
    script.register_member("C_PARTICLEFX.USEEMITTERSFOR", &IParticleEffect::use_emitters_for);
    script.register_member("C_PARTICLEFX.TIMESTARTEND_S", &IParticleEffect::time_start_end_s);
    script.register_member("C_PARTICLEFX.M_BISAMBIENTPFX", &IParticleEffect::m_bis_ambient_pfx);
  }
}
}  // namespace skarda
