/*
 * Holds tuning values per guild in parallel arrays that scripts can reach. One guild number picks
 * the same slot in each array, so guild 5 has its knee depth in water_depth_knee[5] and its turn
 * speed in turn_speed[5]. The numbers start at zero and the strings empty.
 */
#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// Movement, fight and blood values of every guild, one array entry per guild.
class IGuildValues : public DaedalusInstance {
 public:
  // Length of each array below, so valid guild indices run from 0 to 65. Plain arrays do no bounds
  // check, and index 66 would read past the end.
  static constexpr std::uint32_t count = 66;

  std::int32_t water_depth_knee[count]{};
  std::int32_t water_depth_chest[count]{};
  std::int32_t jumpup_height[count]{};
  std::int32_t swim_time[count]{};
  std::int32_t dive_time[count]{};
  std::int32_t step_height[count]{};
  std::int32_t jumplow_height[count]{};
  std::int32_t jumpmid_height[count]{};
  std::int32_t slide_angle[count]{};
  std::int32_t slide_angle2[count]{};
  std::int32_t disable_autoroll[count]{};
  std::int32_t surface_align[count]{};
  std::int32_t climb_heading_angle[count]{};
  std::int32_t climb_horiz_angle[count]{};
  std::int32_t climb_ground_angle[count]{};
  std::int32_t fight_range_base[count]{};
  std::int32_t fight_range_fist[count]{};
  std::int32_t fight_range_g[count]{};
  std::int32_t fight_range_1hs[count]{};
  std::int32_t fight_range_1ha[count]{};
  std::int32_t fight_range_2hs[count]{};
  std::int32_t fight_range_2ha[count]{};
  std::int32_t falldown_height[count]{};
  std::int32_t falldown_damage[count]{};
  std::int32_t blood_disabled[count]{};
  std::int32_t blood_max_distance[count]{};
  std::int32_t blood_amount[count]{};
  std::int32_t blood_flow[count]{};
  std::string blood_emitter[count]{};
  std::string blood_texture[count]{};
  std::int32_t turn_speed[count]{};

  /// Binds the script class "C_GILVALUES" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
