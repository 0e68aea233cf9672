/*
 * Stores one particle emitter definition as the script gives it, with numbers as floats or 32-bit
 * integers and the richer values as unparsed text. Numeric fields start at zero and strings start
 * empty, so a member that is not bound or not set by the script reads as zero or empty. Field
 * names follow the script names in lower case with underscores, and their prefixes keep related
 * values together.
 */
#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A particle emitter: how often it emits, from what shape, in which direction, and how each
/// particle looks over its life.
class IParticleEffect : public DaedalusInstance {
 public:
  float pps_value{};
  std::string pps_scale_keys_s;
  // An integer used as a switch, like the other `is_` fields in this class.
  std::int32_t pps_is_looping{};
  std::int32_t pps_is_smooth{};
  float pps_fps{};
  std::string pps_create_em_s;
  float pps_create_em_delay{};
  std::string shp_type_s;
  std::string shp_for_s;
  std::string shp_offset_vec_s;
  std::string shp_distrib_type_s;
  float shp_distrib_walk_speed{};
  std::int32_t shp_is_volume{};
  std::string shp_dim_s;
  std::string shp_mesh_s;
  std::int32_t shp_mesh_render_b{};
  std::string shp_scale_keys_s;
  std::int32_t shp_scale_is_looping{};
  std::int32_t shp_scale_is_smooth{};
  float shp_scale_fps{};
  std::string dir_mode_s;
  std::string dir_for_s;
  std::string dir_mode_target_for_s;
  std::string dir_mode_target_pos_s;
  float dir_angle_head{};
  float dir_angle_head_var{};
  float dir_angle_elev{};
  float dir_angle_elev_var{};
  float vel_avg{};
  float vel_var{};
  float lsp_part_avg{};
  float lsp_part_var{};
  std::string fly_gravity_s;
  std::int32_t fly_colldet_b{};
  std::string vis_name_s;
  std::string vis_orientation_s;
  std::int32_t vis_tex_is_quadpoly{};
  float vis_tex_ani_fps{};
  std::int32_t vis_tex_ani_is_looping{};
  std::string vis_tex_color_start_s;
  std::string vis_tex_color_end_s;
  // Text, unlike `vis_size_end_scale` below, which is a single float.
  std::string vis_size_start_s;
  float vis_size_end_scale{};
  std::string vis_alpha_func_s;
  float vis_alpha_start{};
  float vis_alpha_end{};
  float trl_fade_speed{};
  std::string trl_texture_s;
  float trl_width{};
  float mrk_fades_peed{};
  std::string mrkt_exture_s;
  float mrk_size{};
  // This field and the four after it are bound only when the script declares FLOCKMODE; otherwise
  // they keep these initial values.
  std::string flock_mode;
  float flock_strength{};
  std::int32_t use_emitters_for{};
  std::string time_start_end_s;
  std::int32_t m_bis_ambient_pfx{};

  /// Binds the script class "C_PARTICLEFX" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
