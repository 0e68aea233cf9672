#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A sound effect: its file, pitch, volume and loop.
class ISoundEffect : public DaedalusInstance {
 public:
  std::string file;
  std::int32_t pitch_off{};
  std::int32_t pitch_var{};
  std::int32_t vol{};
  std::int32_t loop{};
  std::int32_t loop_start_offset{};
  std::int32_t loop_end_offset{};
  float reverb_level{};
  std::string pfx_name;

  /// Binds the script class "C_SFX" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
