#pragma once
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// Settings of the music system.
class IMusicSystem : public DaedalusInstance {
 public:
  float volume{};
  std::int32_t bit_resolution{};
  std::int32_t global_reverb_enabled{};
  std::int32_t sample_rate{};
  std::int32_t num_channels{};
  std::int32_t reverb_buffer_size{};

  /// Binds the script class "C_MUSICSYS_CFG" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
