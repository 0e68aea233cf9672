/*
 * Describes the trigger objects of a world and the state a saved game adds to them. Classes built
 * on VTrigger either use its load as it is or call it first and then read their own fields.
 * VTriggerWorldStart and VTriggerUntouch build on VirtualObject instead, so a cast to VTrigger
 * does not find them. Members starting with s_ hold saved-game state and otherwise keep their
 * defaults, except the activation count, which load derives from max_activation_count.
 */
#pragma once
#include <skarda/world/vob.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
enum class TriggerBatchMode : std::int32_t {
  ALL    = 0,
  NEXT   = 1,
  RANDOM = 2,

  all    = ALL,
  next   = NEXT,
  random = RANDOM,
};

class VTrigger : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTrigger;

  std::string target;
  /// The two stored bytes, kept whole; the truth values below are split from them.
  std::uint8_t flags        = 0;
  // Bits 0 to 2 give the react_to fields and bits 3 to 5 the respond_to fields: 0x09 sets
  // react_to_on_trigger and respond_to_object.
  std::uint8_t filter_flags = 0;
  std::string vob_target;
  std::int32_t max_activation_count = 0;
  float retrigger_delay_sec         = 0;
  float damage_threshold            = 0;
  float fire_delay_sec              = 0;

  // Split from flags by load: bit 0 gives this and bit 2 gives send_untrigger, so 0x05 sets both.
  // Changing flags later does not update them.
  bool start_enabled       = false;
  bool send_untrigger      = false;
  bool react_to_on_trigger = false;
  bool react_to_on_touch   = false;
  bool react_to_on_damage  = false;
  bool respond_to_object   = false;
  bool respond_to_pc       = false;
  bool respond_to_npc      = false;

  float s_next_time_triggerable = 0;
  /// Saved games only; shares the object. Never the trigger itself, which would then own itself.
  std::shared_ptr<VirtualObject> s_other_vob;
  // Starts as max_activation_count after a load; a saved game then replaces it with its own stored
  // count.
  std::int32_t s_count_can_be_activated = 0;
  // Stored only by MORRAK_2 saved games, so after loading any other archive it is still true.
  bool s_is_enabled                     = true;

  VTrigger() = default;
  /// Releases chains of triggers whose other object is the next trigger without recursion.
  ~VTrigger() override;
  // With the destructor and copies declared, no move operations are generated: moving a trigger
  // copies it, and both then share s_other_vob.
  VTrigger(const VTrigger&)            = default;
  VTrigger& operator=(const VTrigger&) = default;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xB801; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTrigger& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VTriggerList : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerList;

  // One entry of the stored list, its name before its delay.
  struct Target {
    std::string name;
    /// Seconds.
    float delay = 0;
  };

  TriggerBatchMode mode = TriggerBatchMode::ALL;
  /// A one-byte count stores at most 255.
  std::vector<Target> targets;

  // These two follow the targets in a saved game, so they can be read only once the whole list has
  // been consumed.
  std::uint8_t s_act_target = 0;
  bool s_send_on_trigger    = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // Unlike the other triggers here, the list's identifier depends on the game version.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xE980 : 0x1581;
  }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTriggerList& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VTriggerScript : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerScript;

  // Stored after the complete trigger part, including its saved-game fields.
  std::string function;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTriggerScript& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VTriggerChangeLevel : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerChangeLevel;

  // Both names come after the complete trigger part, level_name first.
  std::string level_name;
  std::string start_vob;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTriggerChangeLevel& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

/// Reads exactly the trigger's fields.
class VCutsceneTrigger : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSTrigger;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
};

// Has no flag bytes, delays or activation count; fire_once is stored as a plain bool.
class VTriggerWorldStart : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerWorldStart;

  std::string target;
  bool fire_once = false;
  /// Second-edition saved games only.
  bool s_has_fired = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTriggerWorldStart& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

// Adds only a target to the base object and reads no saved-game state of its own.
class VTriggerUntouch : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerUntouch;

  std::string target;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x00C1; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VTriggerUntouch& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
