/*
 * Stores the values of one visual effect key, with zero or an empty string as the starting value
 * of each field. The `pfx_` fields take the same types as their namesakes in IParticleEffect, so
 * values can be compared or carried over without conversion.
 */
#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// The values a key of a visual effect changes when the effect reaches it.
class IParticleEffectEmitKey : public DaedalusInstance {
 public:
  std::string vis_name_s;
  float vis_size_scale{};
  float scale_duration{};
  float pfx_pps_value{};
  // An integer and not a bool. Its initial 0 is the same as a 0 written by the script, so the
  // field alone cannot tell the two apart.
  std::int32_t pfx_pps_is_smooth_chg{};
  std::int32_t pfx_pps_is_looping_chg{};
  float pfx_sc_time{};
  std::string pfx_fly_gravity_s;
  std::string pfx_shp_dim_s;
  std::int32_t pfx_shp_is_volume_chg{};
  float pfx_shp_scale_fps{};
  float pfx_shp_distrib_walks_peed{};
  std::string pfx_shp_offset_vec_s;
  std::string pfx_shp_distrib_type_s;
  std::string pfx_dir_mode_s;
  std::string pfx_dir_for_s;
  std::string pfx_dir_mode_target_for_s;
  std::string pfx_dir_mode_target_pos_s;
  float pfx_vel_avg{};
  float pfx_lsp_part_avg{};
  float pfx_vis_alpha_start{};
  std::string light_preset_name;
  float light_range{};
  std::string sfx_id;
  std::int32_t sfx_is_ambient{};
  std::string em_create_fx_id;
  // A float, although `pfx_fly_gravity_s` above holds its gravity as text.
  float em_fly_gravity{};
  std::string em_self_rot_vel_s;
  std::string em_trj_mode_s;
  float em_trj_ease_vel{};
  std::int32_t em_check_collision{};
  float em_fx_lifespan{};

  /// Binds the script class "C_PARTICLEFXEMITKEY" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
