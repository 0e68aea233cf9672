/*
 * Connects the members of the script class C_PARTICLEFXEMITKEY to the fields of
 * IParticleEffectEmitKey. It logs the class and then binds the members in one straight run with no
 * presence tests, so a script that declares the class is expected to declare the whole list.
 * Members starting with PFX_ mostly repeat members of C_PARTICLEFX, while the others concern the
 * visual, the light, the sound and the EM group.
 */
#include <skarda/addon/particle_effect_emit_key.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IParticleEffectEmitKey::register_(DaedalusScript& script) {
  log_script_class_registration("C_PARTICLEFXEMITKEY", "IParticleEffectEmitKey");
  script.register_member("C_PARTICLEFXEMITKEY.VISNAME_S", &IParticleEffectEmitKey::vis_name_s);
  script.register_member("C_PARTICLEFXEMITKEY.VISSIZESCALE", &IParticleEffectEmitKey::vis_size_scale);
  script.register_member("C_PARTICLEFXEMITKEY.SCALEDURATION", &IParticleEffectEmitKey::scale_duration);
  // Counterpart of C_PARTICLEFX.PPSVALUE and a float as there. If the type of one changes, the
  // other needs the same look.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_PPSVALUE", &IParticleEffectEmitKey::pfx_pps_value);
  // The CHG ending marks integer counterparts of the particle effect's switches: this one goes
  // with PPSISSMOOTH, the next with PPSISLOOPING, and PFX_SHPISVOLUMECHG with SHPISVOLUME.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_PPSISSMOOTHCHG",
                         &IParticleEffectEmitKey::pfx_pps_is_smooth_chg);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_PPSISLOOPINGCHG",
                         &IParticleEffectEmitKey::pfx_pps_is_looping_chg);
  // Has no member of the same name in C_PARTICLEFX, unlike its neighbours.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SCTIME", &IParticleEffectEmitKey::pfx_sc_time);
  // Text here, whereas EMFLYGRAVITY further down is a float; the two are separate members with
  // different types.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_FLYGRAVITY_S", &IParticleEffectEmitKey::pfx_fly_gravity_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPDIM_S", &IParticleEffectEmitKey::pfx_shp_dim_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPISVOLUMECHG",
                         &IParticleEffectEmitKey::pfx_shp_is_volume_chg);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPSCALEFPS", &IParticleEffectEmitKey::pfx_shp_scale_fps);
  // As elsewhere, the string does the matching, so PFX_SHPDISTRIBWALKSPEED binds to
  // `pfx_shp_distrib_walks_peed` whatever the field is called.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPDISTRIBWALKSPEED",
                         &IParticleEffectEmitKey::pfx_shp_distrib_walks_peed);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPOFFSETVEC_S",
                         &IParticleEffectEmitKey::pfx_shp_offset_vec_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_SHPDISTRIBTYPE_S",
                         &IParticleEffectEmitKey::pfx_shp_distrib_type_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_DIRMODE_S", &IParticleEffectEmitKey::pfx_dir_mode_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_DIRFOR_S", &IParticleEffectEmitKey::pfx_dir_for_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_DIRMODETARGETFOR_S",
                         &IParticleEffectEmitKey::pfx_dir_mode_target_for_s);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_DIRMODETARGETPOS_S",
                         &IParticleEffectEmitKey::pfx_dir_mode_target_pos_s);
  // For speed and, on the next line, LSPPART, a key has only the average; the VAR partners exist
  // only in C_PARTICLEFX.
  script.register_member("C_PARTICLEFXEMITKEY.PFX_VELAVG", &IParticleEffectEmitKey::pfx_vel_avg);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_LSPPARTAVG", &IParticleEffectEmitKey::pfx_lsp_part_avg);
  script.register_member("C_PARTICLEFXEMITKEY.PFX_VISALPHASTART",
                         &IParticleEffectEmitKey::pfx_vis_alpha_start);
  // A std::string without the _S ending, as are SFXID and EMCREATEFXID below. The ending in the
  // script name is thus no sure guide to the type in this class.
  script.register_member("C_PARTICLEFXEMITKEY.LIGHTPRESETNAME", &IParticleEffectEmitKey::light_preset_name);
  script.register_member("C_PARTICLEFXEMITKEY.LIGHTRANGE", &IParticleEffectEmitKey::light_range);
  script.register_member("C_PARTICLEFXEMITKEY.SFXID", &IParticleEffectEmitKey::sfx_id);
  // A 32-bit integer serving as a switch, like EMCHECKCOLLISION below.
  script.register_member("C_PARTICLEFXEMITKEY.SFXISAMBIENT", &IParticleEffectEmitKey::sfx_is_ambient);
  script.register_member("C_PARTICLEFXEMITKEY.EMCREATEFXID", &IParticleEffectEmitKey::em_create_fx_id);
  script.register_member("C_PARTICLEFXEMITKEY.EMFLYGRAVITY", &IParticleEffectEmitKey::em_fly_gravity);
  script.register_member("C_PARTICLEFXEMITKEY.EMSELFROTVEL_S", &IParticleEffectEmitKey::em_self_rot_vel_s);
  script.register_member("C_PARTICLEFXEMITKEY.EMTRJMODE_S", &IParticleEffectEmitKey::em_trj_mode_s);
  script.register_member("C_PARTICLEFXEMITKEY.EMTRJEASEVEL", &IParticleEffectEmitKey::em_trj_ease_vel);
  script.register_member("C_PARTICLEFXEMITKEY.EMCHECKCOLLISION", &IParticleEffectEmitKey::em_check_collision);
  script.register_member("C_PARTICLEFXEMITKEY.EMFXLIFESPAN", &IParticleEffectEmitKey::em_fx_lifespan);
}
}  // namespace skarda
