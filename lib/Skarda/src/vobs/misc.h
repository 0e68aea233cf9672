/*
 * Declares records for the simpler objects of a world archive, each derived directly from
 * VirtualObject. An object is built with the defaults written here, then the virtual load fills it
 * from a ReadArchive; parse, where a class has one, is a static way into that same load. TYPE
 * names the kind when only the class is known, while get_object_type answers the same question
 * through a base pointer. Other objects are referred to by name strings, so these records keep
 * nothing else alive.
 */
#pragma once
#include <skarda/vecmath.h>
#include <skarda/world/vob.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
// The lower-case names are aliases with equal values, so BOX and box are both 1 and a switch that
// lists both does not compile. The values are fixed 32-bit numbers and must not be renumbered.
enum class TouchCollisionType : std::uint32_t {
  NONE  = 0,
  BOX   = 1,
  POINT = 2,

  none  = NONE,
  box   = BOX,
  point = POINT,
};

// With a fixed underlying type, a variable can hold any 32-bit number, named or not: a cast from 9
// is valid and matches no enumerator. A switch over it therefore needs a path for values outside 0
// to 5.
enum class MessageFilterAction : std::uint32_t {
  NONE      = 0,
  TRIGGER   = 1,
  UNTRIGGER = 2,
  ENABLE    = 3,
  DISABLE   = 4,
  TOGGLE    = 5,

  none      = NONE,
  trigger   = TRIGGER,
  untrigger = UNTRIGGER,
  enable    = ENABLE,
  disable   = DISABLE,
  toggle    = TOGGLE,
};

// FIXED_DIRECT is 0, so it is also what a value-initialised message holds. The lower-case
// spellings compare equal to the upper-case ones.
enum class MoverMessageType : std::uint32_t {
  FIXED_DIRECT = 0,
  FIXED_ORDER  = 1,
  NEXT         = 2,
  PREVIOUS     = 3,

  fixed_direct = FIXED_DIRECT,
  fixed_order  = FIXED_ORDER,
  next         = NEXT,
  previous     = PREVIOUS,
};

// The four markers read exactly their base record.

class VLevel : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLevelCompo;

  // TYPE is looked up in the scope of the class that contains this body, not in the class of the
  // object. A derived class that declares a new TYPE must therefore repeat this override, or it
  // would still report its parent's kind.
  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VStair : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobStair;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VSpot : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSpot;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VStartPoint : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobStartpoint;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VItem : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCItem;

  /// The item's script instance.
  std::string instance;
  std::int32_t s_amount = 0;
  // The inventory loader of VNpc tests bit 0x200 here right after reading the item, and takes one
  // more int from the archive when it is set. With flags 0x600 the test yields 0x200 and the int
  // is consumed; with 0x400 it yields 0 and nothing more is read. A wrong value here would shift
  // the reads that follow.
  std::int32_t s_flags  = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;

  // Takes any Object but reads no type from it: the call is virtual, so the load that runs is that
  // of the object's real class. Passing another kind of object compiles and fills that object by
  // its own layout.
  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VMoverController : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMoverController;

  std::string target;
  // Together with a key of 0, this makes a controller that has not been loaded look like a direct
  // request for key 0, so the defaults cannot serve as a sign of missing data.
  MoverMessageType message = MoverMessageType::FIXED_DIRECT;
  std::int32_t key         = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

/// Holds nothing of its own; saved games carry its run state, which is read and dropped.
class VScreenEffect : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobScreenFX;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VParticleEffectController : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCPFXController;

  std::string pfx_name;
  bool kill_when_done    = false;
  bool initially_running = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VAnimate : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobAnimate;

  bool start_on     = false;
  // The default equals a stored false, so false alone does not tell whether the archive held a
  // value.
  bool s_is_running = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VLensFlare : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLensFlare;

  std::string fx;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // The one number in this header that depends on the edition: MORRAK_1 gives 0xFCC0 and any other
  // version gives 0x00C1. A further edition would fall into the second case unless it gets its own
  // branch.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xFCC0 : 0x00C1;
  }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VMessageFilter : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMessageFilter;

  std::string target;
  // The two actions are set independently, so on_trigger may hold UNTRIGGER while on_untrigger
  // holds NONE.
  MessageFilterAction on_trigger   = MessageFilterAction::NONE;
  MessageFilterAction on_untrigger = MessageFilterAction::NONE;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

// The targets and slaves are names, not pointers. They have to be looked up by whoever uses them,
// and a name may match no object.
class VCodeMaster : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCodeMaster;

  std::string target;
  bool ordered                = false;
  bool first_false_is_failure = false;
  std::string failure_target;
  bool untriggered_cancels = false;
  /// Object names; a one-byte count stores at most 255.
  std::vector<std::string> slaves;
  /// Second-edition saved games only.
  std::uint8_t s_num_triggered_slaves = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VTouchDamage : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTouchDamage;

  float damage                 = 0;
  // These eight flags are separate and can be combined, unlike the collision value below, which
  // holds one choice. The flag called point has nothing to do with TouchCollisionType::POINT.
  bool barrier                 = false;
  bool blunt                   = false;
  bool edge                    = false;
  bool fire                    = false;
  bool fly                     = false;
  bool magic                   = false;
  bool point                   = false;
  bool fall                    = false;
  float repeat_delay_sec       = 0;
  float volume_scale           = 0;
  TouchCollisionType collision = TouchCollisionType::NONE;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x9001; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VEarthquake : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCEarthquake;

  float radius   = 0;
  float duration = 0;
  Vec3 amplitude;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // The version argument is unnamed because the number is the same for each edition.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
