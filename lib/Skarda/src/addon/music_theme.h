#pragma once
#include <skarda/addon/music_enums.h>
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A music theme and how the music changes into it.
class IMusicTheme : public DaedalusInstance {
 public:
  std::string file;
  float vol{};
  std::int32_t loop{};
  float reverbmix{};
  float reverbtime{};
  MusicTransitionEffect transtype{};
  MusicTransitionType transsubtype{};

  /// Binds the script class "C_MUSICTHEME" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
