#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A short piece of music played over the themes.
class IMusicJingle : public DaedalusInstance {
 public:
  std::string name;
  std::int32_t loop{};
  float vol{};
  std::int32_t transsubtype{};

  /// Binds the script class "C_MUSICJINGLE" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
