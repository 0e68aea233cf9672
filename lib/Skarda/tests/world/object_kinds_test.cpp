/*
 * Pins down the numbers and names by which object classes are identified. A table pairs classes
 * with a type number and two version identifiers, and one loop builds an object of each class and
 * compares what it reports with its row. A second test covers the base classes that stay at the
 * default type and version, plus enumerators that are checked by number. The last test looks up
 * archive class names in the OBJECTS map and requires their exact spelling. The expected values
 * are written out as literals, so reordering the enumeration or changing an override shows up as a
 * failure instead of moving both sides together.
 */
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/material.h>
#include <skarda/save_game.h>
#include <skarda/vobs/camera.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/trigger.h>
#include <skarda/vobs/zone.h>
#include <skarda/world/ai.h>
#include <skarda/world/event_manager.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>
#include <skarda/world/way_net.h>
#include <skarda/world/world.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using namespace skarda;

// One row of expectations for a class. It holds plain values and a factory, so rows for unrelated
// classes can sit in one array and go through one loop.
struct Kind {
  const char* name;
  // Builds a fresh default-constructed object and hands it back as the base type, so later calls
  // go through the Object interface.
  std::function<std::shared_ptr<Object>()> make;
  // The class's static TYPE constant, kept apart from what an instance reports because the two can
  // disagree.
  ObjectType declared;
  // The number expected of both the static constant and the instance.
  int value;
  // Version identifier expected for GameVersion::MORRAK_1.
  std::uint16_t first;
  // Version identifier expected for GameVersion::MORRAK_2; it may equal the first, as for VNpc, or
  // differ, as for VLight with 0xB400 and 0x9900.
  std::uint16_t second;
};

// Fills a row from the class itself, so the type named in the angle brackets supplies both the
// factory and the declared type. T must be default-constructible, convertible to Object by pointer
// and have a static TYPE.
template <typename T>
Kind kind(const char* name, int value, std::uint16_t first, std::uint16_t second) {
  // The lambda needs no capture because T is fixed at compile time; the object is not built until
  // make is called.
  return {name, [] { return std::make_shared<T>(); }, T::TYPE, value, first, second};
}

TEST(ObjectKinds, TypeAndVersionOfEveryClass) {
  // Rows run in numeric order from 0 to 72 but skip 44 and 45, which belong to ObjectType::ignored
  // and ObjectType::unknown and are checked in the next test. A new class needs its own row, since
  // nothing here detects one that is left out.
  const Kind kinds[] = {
      kind<VirtualObject>("VirtualObject", 0, 0x3001, 0xCC00),
      kind<VLevel>("VLevel", 1, 0x3001, 0xCC00),
      kind<VItem>("VItem", 2, 0, 0),
      kind<VNpc>("VNpc", 3, 0xCC00, 0xCC00),
      kind<VMoverController>("VMoverController", 4, 0, 0),
      kind<VScreenEffect>("VScreenEffect", 5, 0x3001, 0xCC00),
      kind<VStair>("VStair", 6, 0x3001, 0xCC00),
      kind<VParticleEffectController>("VParticleEffectController", 7, 0x3001, 0xCC00),
      kind<VAnimate>("VAnimate", 8, 0x3001, 0xCC00),
      kind<VLensFlare>("VLensFlare", 9, 0xFCC0, 0x00C1),
      kind<VLight>("VLight", 10, 0xB400, 0x9900),
      kind<VSpot>("VSpot", 11, 0x3001, 0xCC00),
      kind<VStartPoint>("VStartPoint", 12, 0x3001, 0xCC00),
      kind<VMessageFilter>("VMessageFilter", 13, 0, 0),
      kind<VCodeMaster>("VCodeMaster", 14, 0, 0),
      kind<VTriggerWorldStart>("VTriggerWorldStart", 15, 0xCC00, 0xCC00),
      kind<VCutsceneCamera>("VCutsceneCamera", 16, 0x7800, 0x8401),
      kind<VCameraTrajectoryFrame>("VCameraTrajectoryFrame", 17, 0x3001, 0xCC00),
      kind<VTouchDamage>("VTouchDamage", 18, 0x9001, 0x9001),
      kind<VTriggerUntouch>("VTriggerUntouch", 19, 0x00C1, 0x00C1),
      kind<VEarthquake>("VEarthquake", 20, 0xCC00, 0xCC00),
      kind<VMovableObject>("VMovableObject", 21, 0xB801, 0xB801),
      kind<VInteractiveObject>("VInteractiveObject", 22, 0x8B01, 0x8B01),
      kind<VBed>("VBed", 23, 0xF000, 0xF000),
      kind<VFire>("VFire", 24, 0x4801, 0x4801),
      kind<VLadder>("VLadder", 25, 0x8B01, 0x8B01),
      kind<VSwitch>("VSwitch", 26, 0x8B01, 0x8B01),
      kind<VWheel>("VWheel", 27, 0x8B01, 0x8B01),
      kind<VContainer>("VContainer", 28, 0xFC01, 0xFC01),
      kind<VDoor>("VDoor", 29, 0xFC01, 0xFC01),
      kind<VTrigger>("VTrigger", 30, 0xB801, 0xB801),
      kind<VTriggerList>("VTriggerList", 31, 0xE980, 0x1581),
      kind<VTriggerScript>("VTriggerScript", 32, 0x6001, 0x6001),
      kind<VTriggerChangeLevel>("VTriggerChangeLevel", 33, 0x6001, 0x6001),
      kind<VCutsceneTrigger>("VCutsceneTrigger", 34, 0x6001, 0x6001),
      kind<VMover>("VMover", 35, 0x9C00, 0x9C00),
      kind<VSound>("VSound", 36, 0x3001, 0x3001),
      kind<VSoundDaytime>("VSoundDaytime", 37, 0x3001, 0x3001),
      kind<VZoneMusic>("VZoneMusic", 38, 0, 0),
      kind<VZoneMusicDefault>("VZoneMusicDefault", 39, 0, 0),
      kind<VZoneFog>("VZoneFog", 40, 0xFCC0, 0x1581),
      kind<VZoneFogDefault>("VZoneFogDefault", 41, 0xFCC0, 0x1581),
      kind<VZoneFarPlane>("VZoneFarPlane", 42, 0x3001, 0xCC00),
      kind<VZoneFarPlaneDefault>("VZoneFarPlaneDefault", 43, 0x3001, 0xCC00),
      kind<VNpc::Talent>("VNpc::Talent", 46, 0, 0),
      kind<EventManager>("EventManager", 47, 0, 0),
      kind<VisualDecal>("VisualDecal", 48, 0, 0),
      kind<VisualMesh>("VisualMesh", 49, 0, 0),
      kind<VisualMultiResolutionMesh>("VisualMultiResolutionMesh", 50, 0, 0),
      kind<VisualParticleEffect>("VisualParticleEffect", 51, 0, 0),
      kind<VisualCamera>("VisualCamera", 52, 0, 0),
      kind<VisualModel>("VisualModel", 53, 0, 0),
      kind<VisualMorphMesh>("VisualMorphMesh", 54, 0, 0),
      kind<AiHuman>("AiHuman", 55, 0, 0),
      kind<AiMove>("AiMove", 56, 0, 0),
      kind<CutscenePlayer>("CutscenePlayer", 57, 0, 0),
      kind<SkyController>("SkyController", 58, 0, 0),
      kind<World>("World", 59, 0xFC01, 0xFC01),
      kind<WayNet>("WayNet", 60, 0, 0),
      kind<WayPoint>("WayPoint", 61, 0, 0),
      kind<Material>("Material", 62, 0x4400, 0x9C03),
      kind<SaveMetadata>("SaveMetadata", 63, 0, 0),
      kind<CutsceneManager>("CutsceneManager", 64, 0, 0),
      kind<CutscenePoolItem>("CutscenePoolItem", 65, 0, 0),
      kind<CutsceneBlock>("CutsceneBlock", 66, 0, 0),
      kind<Cutscene>("Cutscene", 67, 0, 0),
      kind<CutsceneContext>("CutsceneContext", 68, 0, 0),
      kind<ConversationMessageEvent>("ConversationMessageEvent", 69, 0, 0),
      kind<CutsceneAtomicBlock>("CutsceneAtomicBlock", 70, 0, 0),
      kind<CutsceneLibrary>("CutsceneLibrary", 71, 0, 0),
      kind<CutsceneProps>("CutsceneProps", 72, 0, 0),
  };
  // The checks are EXPECT, so a wrong row does not stop the loop, and the trace adds the class
  // name to the failure message.
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const auto obj = k.make();
    // Two checks against the same number: this one catches a wrong TYPE constant, the next an
    // instance that reports a different type, for example a derived class still answering with its
    // parent's.
    EXPECT_EQ(static_cast<int>(k.declared), k.value);
    EXPECT_EQ(static_cast<int>(obj->get_object_type()), k.value);
    EXPECT_EQ(obj->get_version_identifier(GameVersion::MORRAK_1), k.first);
    EXPECT_EQ(obj->get_version_identifier(GameVersion::MORRAK_2), k.second);
  }
}

TEST(ObjectKinds, BaseObjectVisualAndAiKeepTheBaseValues) {
  const Object base;
  const Visual visual;
  const Ai ai;
  // The casts give the list a single element type; without them the braces would mix three pointer
  // types and the loop would not compile.
  for (const Object* obj : {&base, static_cast<const Object*>(&visual), static_cast<const Object*>(&ai)}) {
    EXPECT_EQ(obj->get_object_type(), ObjectType::unknown);
    // The enumerator comparison alone would still pass if unknown moved to another number, so the
    // number is checked too.
    EXPECT_EQ(static_cast<int>(obj->get_object_type()), 45);
    EXPECT_EQ(obj->get_version_identifier(GameVersion::MORRAK_1), 0);
    EXPECT_EQ(obj->get_version_identifier(GameVersion::MORRAK_2), 0);
  }
  // This value has no row in the class table, so its number is held only here.
  EXPECT_EQ(static_cast<int>(ObjectType::ignored), 44);
  // The table reaches the enumeration through each class's TYPE; these lines tie the enumerator
  // names themselves to numbers 4, 7 and 58.
  EXPECT_EQ(static_cast<int>(ObjectType::zCMoverController), 4);
  EXPECT_EQ(static_cast<int>(ObjectType::zCPFXController), 7);
  EXPECT_EQ(static_cast<int>(ObjectType::zCSkyControler_Outdoor), 58);
}

// The map keys spell "Controler" with one l, while two of the enumerators they lead to use two, so
// a key cannot be derived from its enumerator's name.
TEST(ObjectKinds, ArchiveClassNamesKeepTheGamesSpelling) {
  const std::pair<const char*, ObjectType> names[] = {
      {"zCMoverControler:zCVob", ObjectType::zCMoverController},
      {"zCPFXControler:zCVob", ObjectType::zCPFXController},
      {"zCSkyControler_Outdoor", ObjectType::zCSkyControler_Outdoor},
      {"oCWorld:zCWorld", ObjectType::oCWorld},
  };
  for (const auto& [name, type] : names) {
    SCOPED_TRACE(name);
    const auto row = OBJECTS.find(name);
    // Must stay an ASSERT: the next line dereferences the iterator, which is invalid when the name
    // is not found.
    ASSERT_NE(row, OBJECTS.end());
    EXPECT_EQ(row->second, type);
  }
  // The double-l spelling must stay out of the map, so adding it as an alias makes this fail.
  EXPECT_EQ(OBJECTS.count("zCMoverController:zCVob"), 0u);
}
}  // namespace
