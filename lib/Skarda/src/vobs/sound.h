/*
 * Describes sounds placed in a world as plain records whose defaults hold until load overwrites
 * them. VSoundDaytime extends VSound, and its load runs the base load first, so the shared fields
 * are filled before the daytime ones.
 */
#pragma once
#include <skarda/world/vob.h>

#include <cstdint>
#include <string>

namespace skarda {
enum class SoundMode : std::uint32_t {
  LOOP   = 0,
  ONCE   = 1,
  RANDOM = 2,

  // Aliases of the values above, so either spelling compares equal.
  loop   = LOOP,
  once   = ONCE,
  random = RANDOM,
};

enum class SoundTriggerVolumeType : std::uint32_t {
  SPHERICAL   = 0,
  ELLIPSOIDAL = 1,

  spherical   = SPHERICAL,
  ellipsoidal = ELLIPSOIDAL,
};

class VSound : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSound;

  float volume                       = 0;
  SoundMode mode                     = SoundMode::ONCE;
  float random_delay                 = 0;
  float random_delay_var             = 0;
  bool initially_playing             = false;
  bool ambient3d                     = false;
  bool obstruction                   = true;
  float cone_angle                   = 0;
  SoundTriggerVolumeType volume_type = SoundTriggerVolumeType::SPHERICAL;
  float radius                       = 0;
  std::string sound_name;

  // Filled from saved games only; otherwise both stay false.
  bool s_is_running        = false;
  bool s_is_allowed_to_run = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // VSoundDaytime does not override this, so it reports 0x3001 too.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x3001; }
  void load(ReadArchive& r, GameVersion version) override;

  // The call is virtual: given a VSoundDaytime, it reads the daytime fields as well.
  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

/// A sound that plays `sound_name` between two game hours and `sound_name2` outside them.
class VSoundDaytime : public VSound {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSoundDaytime;

  float start_time = 0;
  float end_time   = 0;
  std::string sound_name2;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
