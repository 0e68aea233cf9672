/*
 * Declares the objects a character can handle as a chain of records: VMovableObject extends
 * VirtualObject, VInteractiveObject extends that, and the concrete kinds extend
 * VInteractiveObject. A kind with extra stored fields overrides load and calls its parent's
 * version first; one without them inherits the interactive layout unchanged. Each class has its
 * own TYPE, which separates kinds that share a layout or a version number. VItem comes from misc.h
 * because a container owns the items of a saved game.
 */
#pragma once
#include <skarda/vobs/misc.h>
#include <skarda/world/vob.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
// Upper-case and lower-case names share their values, so METAL and metal are both 2.
// VMovableObject::load casts the stored number without a range check, so code that switches on a
// material must cope with numbers above 5.
enum class SoundMaterialType : std::uint32_t {
  WOOD    = 0,
  STONE   = 1,
  METAL   = 2,
  LEATHER = 3,
  CLAY    = 4,
  GLASS   = 5,

  wood    = WOOD,
  stone   = STONE,
  metal   = METAL,
  leather = LEATHER,
  clay    = CLAY,
  glass   = GLASS,
};

class VMovableObject : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMOB;

  /// The focus name.
  std::string name;
  std::int32_t hp            = 0;
  std::int32_t damage        = 0;
  bool movable               = false;
  bool takable               = false;
  bool focus_override        = false;
  SoundMaterialType material = SoundMaterialType::WOOD;
  std::string visual_destroyed;
  std::string owner;
  std::string owner_guild;
  bool destroyed = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // Derived classes return this number too unless they override it, as VInteractiveObject does.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xB801; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VMovableObject& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VInteractiveObject : public VMovableObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobInter;

  /// One stored value under two names.
  union {
    // A union allows a default initialiser on one member only, so this one sets the start value
    // for both names. Both must keep the same type, since load writes state alone.
    std::int32_t state = 0;
    std::int32_t state_count;
  };
  std::string target;
  std::string item;
  std::string condition_function;
  std::string on_state_change_function;
  bool rewind = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // VLadder, VSwitch and VWheel declare no number of their own and so return this one. Changing it
  // changes theirs as well.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x8B01; }
  void load(ReadArchive& r, GameVersion version) override;

  // Called as VLadder::parse, VSwitch::parse, VWheel::parse or VBed::parse, this same function
  // runs, since those classes declare none. The object binds as its base, and the virtual load
  // still follows its real class.
  static void parse(VInteractiveObject& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VBed : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobBed;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // A bed has its own number but adds no fields, so it is read by VInteractiveObject::load.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xF000; }
};

class VFire : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobFire;

  /// The model node the fire sits at, and the object bundle shown there while it burns.
  std::string slot;
  std::string vob_tree;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x4801; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VFire& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VLadder : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobLadder;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VSwitch : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobSwitch;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VWheel : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobWheel;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VContainer : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobContainer;

  bool locked = false;
  std::string key;
  std::string pick_string;
  /// The initial contents as stored: "instance[:count]" entries separated by commas.
  std::string contents;
  /// Saved games only: the items held when the game was saved; an unresolved entry stays empty.
  std::vector<std::shared_ptr<VItem>> s_items;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // VDoor returns the same number although its record is shorter, so the two can be told apart by
  // TYPE but not by this value.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xFC01; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VContainer& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VDoor : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobDoor;

  bool locked = false;
  std::string key;
  /// Lock-pick combination of the letters L and R.
  std::string pick_string;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xFC01; }
  // Reads the same three lock fields as a container and then stops, in saved games too.
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VDoor& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
