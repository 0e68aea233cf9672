/*
 * Holds the data of one visual effect as plain public fields, with one static method that ties
 * them to the script class. Numbers start at zero and strings empty, so a field the script leaves
 * alone has a defined value.
 */
#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A visual effect: what it shows, how it flies and what it sets off on collision.
class IEffectBase : public DaedalusInstance {
 public:
  // Sets the length of user_string, which is bound to the script as one array, so it has to agree
  // with the array size there.
  static constexpr std::uint8_t user_string_count = 5;

  std::string vis_name_s;
  std::string vis_size_s;
  float vis_alpha{};
  std::string vis_alpha_blend_func_s;
  float vis_tex_ani_fps{};
  // An integer rather than bool, to match the script's integer type.
  std::int32_t vis_tex_ani_is_looping{};
  std::string em_trj_mode_s;
  std::string em_trj_origin_node;
  std::string em_trj_target_node;
  float em_trj_target_range{};
  float em_trj_target_azi{};
  float em_trj_target_elev{};
  std::int32_t em_trj_num_keys{};
  std::int32_t em_trj_num_keys_var{};
  float em_trj_angle_elev_var{};
  float em_trj_angle_head_var{};
  float em_trj_key_dist_var{};
  std::string em_trj_loop_mode_s;
  std::string em_trj_ease_func_s;
  float em_trj_ease_vel{};
  float em_trj_dyn_update_delay{};
  std::int32_t em_trj_dyn_update_target_only{};
  std::string em_fx_create_s;
  std::string em_fx_invest_origin_s;
  std::string em_fx_invest_target_s;
  float em_fx_trigger_delay{};
  std::int32_t em_fx_create_down_trj{};
  std::string em_action_coll_dyn_s;
  std::string em_action_coll_stat_s;
  std::string em_fx_coll_stat_s;
  std::string em_fx_coll_dyn_s;
  std::string em_fx_coll_stat_align_s;
  std::string em_fx_coll_dyn_align_s;
  float em_fx_lifespan{};
  std::int32_t em_check_collision{};
  std::int32_t em_adjust_shp_to_origin{};
  float em_invest_next_key_duration{};
  float em_fly_gravity{};
  std::string em_self_rot_vel_s;
  std::string user_string[user_string_count]{};
  std::string light_preset_name;
  std::string sfx_id;
  std::int32_t sfx_is_ambient{};
  std::int32_t send_assess_magic{};
  float secs_per_damage{};
  // Stays empty for scripts that do not declare the member, because register_ binds it only when
  // it exists.
  std::string em_fx_coll_dyn_perc_s;

  /// Binds the script class "CFX_BASE" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
