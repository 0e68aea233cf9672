#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// Settings of the sound system.
class ISoundSystem : public DaedalusInstance {
 public:
  float volume{};
  std::int32_t bit_resolution{};
  std::int32_t sample_rate{};
  std::int32_t use_stereo{};
  std::int32_t num_sfx_channels{};
  std::string used_3d_provider_name;

  /// Binds the script class "C_SNDSYS_CFG" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
