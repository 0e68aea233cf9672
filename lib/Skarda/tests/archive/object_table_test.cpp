/*
 * Checks the table that links stored class names, object types and C++ classes. The rows below are
 * the expected side. For each row and encoding, the main test writes an object with nothing but
 * its markers, reads it back and looks at what the reader created. A factory hook keeps hold of
 * that object, because the read itself may throw before it returns anything. The other tests look
 * at the two lookup maps directly, for exact matching and for agreement in both directions.
 */
#include "archive_support.h"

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
#include <skarda_kit/mesh_material.h>

#include <gtest/gtest.h>

#include <typeindex>

namespace {
using namespace skarda_kit;
using skarda::ObjectType;

// std::type_info cannot be copied, so the expected class is held as a std::type_index, which can
// be stored in an array and compared.
struct Row {
  const char* class_name;
  ObjectType type;
  std::type_index created;
};

// Written out here rather than taken from the library, so that a wrong row there shows.
const Row rows[] = {
    {"zCVob", ObjectType::zCVob, typeid(skarda::VirtualObject)},
    {"zCVobLevelCompo:zCVob", ObjectType::zCVobLevelCompo, typeid(skarda::VLevel)},
    {"oCItem:zCVob", ObjectType::oCItem, typeid(skarda::VItem)},
    {"oCNpc:zCVob", ObjectType::oCNpc, typeid(skarda::VNpc)},
    {"zCMoverControler:zCVob", ObjectType::zCMoverController, typeid(skarda::VMoverController)},
    {"zCVobScreenFX:zCVob", ObjectType::zCVobScreenFX, typeid(skarda::VScreenEffect)},
    {"zCVobStair:zCVob", ObjectType::zCVobStair, typeid(skarda::VStair)},
    {"zCPFXControler:zCVob", ObjectType::zCPFXController, typeid(skarda::VParticleEffectController)},
    {"zCVobAnimate:zCVob", ObjectType::zCVobAnimate, typeid(skarda::VAnimate)},
    {"zCVobLensFlare:zCVob", ObjectType::zCVobLensFlare, typeid(skarda::VLensFlare)},
    {"zCVobLight:zCVob", ObjectType::zCVobLight, typeid(skarda::VLight)},
    {"zCVobSpot:zCVob", ObjectType::zCVobSpot, typeid(skarda::VSpot)},
    {"zCVobStartpoint:zCVob", ObjectType::zCVobStartpoint, typeid(skarda::VStartPoint)},
    {"zCMessageFilter:zCVob", ObjectType::zCMessageFilter, typeid(skarda::VMessageFilter)},
    {"zCCodeMaster:zCVob", ObjectType::zCCodeMaster, typeid(skarda::VCodeMaster)},
    {"zCTriggerWorldStart:zCVob", ObjectType::zCTriggerWorldStart, typeid(skarda::VTriggerWorldStart)},
    {"zCCSCamera:zCVob", ObjectType::zCCSCamera, typeid(skarda::VCutsceneCamera)},
    {"zCCamTrj_KeyFrame:zCVob", ObjectType::zCCamTrj_KeyFrame, typeid(skarda::VCameraTrajectoryFrame)},
    {"oCTouchDamage:zCTouchDamage:zCVob", ObjectType::oCTouchDamage, typeid(skarda::VTouchDamage)},
    {"zCTriggerUntouch:zCVob", ObjectType::zCTriggerUntouch, typeid(skarda::VTriggerUntouch)},
    {"zCEarthquake:zCVob", ObjectType::zCEarthquake, typeid(skarda::VEarthquake)},
    {"oCMOB:zCVob", ObjectType::oCMOB, typeid(skarda::VMovableObject)},
    {"oCMobInter:oCMOB:zCVob", ObjectType::oCMobInter, typeid(skarda::VInteractiveObject)},
    {"oCMobBed:oCMobInter:oCMOB:zCVob", ObjectType::oCMobBed, typeid(skarda::VBed)},
    {"oCMobFire:oCMobInter:oCMOB:zCVob", ObjectType::oCMobFire, typeid(skarda::VFire)},
    {"oCMobLadder:oCMobInter:oCMOB:zCVob", ObjectType::oCMobLadder, typeid(skarda::VLadder)},
    {"oCMobSwitch:oCMobInter:oCMOB:zCVob", ObjectType::oCMobSwitch, typeid(skarda::VSwitch)},
    {"oCMobWheel:oCMobInter:oCMOB:zCVob", ObjectType::oCMobWheel, typeid(skarda::VWheel)},
    {"oCMobContainer:oCMobInter:oCMOB:zCVob", ObjectType::oCMobContainer, typeid(skarda::VContainer)},
    {"oCMobDoor:oCMobInter:oCMOB:zCVob", ObjectType::oCMobDoor, typeid(skarda::VDoor)},
    {"zCTrigger:zCVob", ObjectType::zCTrigger, typeid(skarda::VTrigger)},
    {"zCTriggerList:zCTrigger:zCVob", ObjectType::zCTriggerList, typeid(skarda::VTriggerList)},
    {"oCTriggerScript:zCTrigger:zCVob", ObjectType::oCTriggerScript, typeid(skarda::VTriggerScript)},
    {"oCTriggerChangeLevel:zCTrigger:zCVob", ObjectType::oCTriggerChangeLevel,
     typeid(skarda::VTriggerChangeLevel)},
    {"oCCSTrigger:zCTrigger:zCVob", ObjectType::oCCSTrigger, typeid(skarda::VCutsceneTrigger)},
    {"zCMover:zCTrigger:zCVob", ObjectType::zCMover, typeid(skarda::VMover)},
    {"zCVobSound:zCVob", ObjectType::zCVobSound, typeid(skarda::VSound)},
    {"zCVobSoundDaytime:zCVobSound:zCVob", ObjectType::zCVobSoundDaytime, typeid(skarda::VSoundDaytime)},
    {"oCZoneMusic:zCVob", ObjectType::oCZoneMusic, typeid(skarda::VZoneMusic)},
    {"oCZoneMusicDefault:oCZoneMusic:zCVob", ObjectType::oCZoneMusicDefault,
     typeid(skarda::VZoneMusicDefault)},
    {"zCZoneZFog:zCVob", ObjectType::zCZoneZFog, typeid(skarda::VZoneFog)},
    {"zCZoneZFogDefault:zCZoneZFog:zCVob", ObjectType::zCZoneZFogDefault, typeid(skarda::VZoneFogDefault)},
    {"zCZoneVobFarPlane:zCVob", ObjectType::zCZoneVobFarPlane, typeid(skarda::VZoneFarPlane)},
    {"zCZoneVobFarPlaneDefault:zCZoneVobFarPlane:zCVob", ObjectType::zCZoneVobFarPlaneDefault,
     typeid(skarda::VZoneFarPlaneDefault)},
    {"oCNpcTalent", ObjectType::oCNpcTalent, typeid(skarda::VNpc::Talent)},
    {"zCEventManager", ObjectType::zCEventManager, typeid(skarda::EventManager)},
    {"zCDecal", ObjectType::zCDecal, typeid(skarda::VisualDecal)},
    {"zCMesh", ObjectType::zCMesh, typeid(skarda::VisualMesh)},
    {"zCProgMeshProto", ObjectType::zCProgMeshProto, typeid(skarda::VisualMultiResolutionMesh)},
    {"zCParticleFX", ObjectType::zCParticleFX, typeid(skarda::VisualParticleEffect)},
    {"zCAICamera", ObjectType::zCAICamera, typeid(skarda::VisualCamera)},
    {"zCModel", ObjectType::zCModel, typeid(skarda::VisualModel)},
    {"zCMorphMesh", ObjectType::zCMorphMesh, typeid(skarda::VisualMorphMesh)},
    {"oCAIHuman:oCAniCtrl_Human:zCAIPlayer", ObjectType::oCAIHuman, typeid(skarda::AiHuman)},
    {"oCAIVobMove", ObjectType::oCAIVobMove, typeid(skarda::AiMove)},
    {"oCCSPlayer:zCCSPlayer", ObjectType::oCCSPlayer, typeid(skarda::CutscenePlayer)},
    {"zCSkyControler_Outdoor", ObjectType::zCSkyControler_Outdoor, typeid(skarda::SkyController)},
    {"oCWorld:zCWorld", ObjectType::oCWorld, typeid(skarda::World)},
    {"zCWayNet", ObjectType::zCWayNet, typeid(skarda::WayNet)},
    {"zCWaypoint", ObjectType::zCWaypoint, typeid(skarda::WayPoint)},
    {"zCMaterial", ObjectType::zCMaterial, typeid(skarda::Material)},
    {"oCSavegameInfo", ObjectType::oCSavegameInfo, typeid(skarda::SaveMetadata)},
    {"oCCSManager:zCCSManager", ObjectType::oCCSManager, typeid(skarda::CutsceneManager)},
    {"zCCSPoolItem", ObjectType::zCCSPoolItem, typeid(skarda::CutscenePoolItem)},
    {"zCCSBlock", ObjectType::zCCSBlock, typeid(skarda::CutsceneBlock)},
    {"zCCutscene:zCCSBlock", ObjectType::zCCutscene, typeid(skarda::Cutscene)},
    {"zCCSCutsceneContext:zCCutscene:zCCSBlock", ObjectType::zCCSCutsceneContext,
     typeid(skarda::CutsceneContext)},
    {"oCMsgConversation:oCNpcMessage:zCEventMessage", ObjectType::oCMsgConversation,
     typeid(skarda::ConversationMessageEvent)},
    {"zCCSAtomicBlock", ObjectType::zCCSAtomicBlock, typeid(skarda::CutsceneAtomicBlock)},
    {"zCCSLib", ObjectType::zCCSLib, typeid(skarda::CutsceneLibrary)},
    {"zCCSProps", ObjectType::zCCSProps, typeid(skarda::CutsceneProps)},
};

// Shared between the factory hook and the test. Holding a shared_ptr keeps the object alive after
// a failing read has dropped its own reference.
std::shared_ptr<skarda::Object> s_last_created;

// Returns the same object that it stores, so the test looks at the very instance that the reader
// goes on to fill, not at a second one of the same type.
std::shared_ptr<skarda::Object> remember_created(skarda::ObjectType type) {
  s_last_created = skarda::detail::create_object(type);
  return s_last_created;
}

// The records read their own fields, which these bare objects lack; what counts here is the record
// the reader creates for each class name, so each object is read alone and a failing field read
// does not matter.
TEST(ObjectTable, EveryStoredClassNameCreatesItsClass) {
  // Guards the list itself: a row lost from it would otherwise just go untested. A new class needs
  // a row here and a higher count, both here and in the map size checks at the end.
  ASSERT_EQ(std::size(rows), 71u);
  // The hook belongs to no single archive, so setting it once before the loops covers all the
  // archives opened in them.
  skarda::detail::set_object_factory(remember_created);
  for (auto encoding : all_encodings) {
    // Gives the objects of one encoding different indexes, so an id cannot match by being left
    // over from another row. The fourth row, oCNpc, gets 103 and the last gets 170.
    std::uint32_t index = 100;
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + " " + row.class_name);
      auto doc = archive_test::document(encoding);
      doc.add(archive_object(row.class_name, index));
      auto a = archive_test::open(doc);
      // Without this reset, a class name for which the reader creates nothing would be judged by
      // the object of the row before it, and the null check below could not fail.
      s_last_created.reset();
      // The result is dropped on purpose, since the hook has already stored the object by the time
      // a field can fail. Catching std::exception covers ParserError as well as errors of the
      // standard library.
      try {
        (void)a->read_object(skarda::GameVersion::MORRAK_1);
      } catch (const std::exception&) {
      }
      const auto obj = s_last_created;
      ASSERT_NE(obj, nullptr);
      // typeid applied to a reference to a polymorphic class gives the class of the actual object,
      // so a VBed reached through Object is told apart from a plain VInteractiveObject.
      const auto& made = *obj;
      EXPECT_EQ(std::type_index(typeid(made)), row.created);
      EXPECT_EQ(obj->get_object_type(), row.type);
      // Types with values up to 43 are the ones expected to be vobs. The cast to a reference
      // throws std::bad_cast if such a class does not derive from VirtualObject.
      if (static_cast<int>(row.type) <= 43) {
        const auto& vob = dynamic_cast<const skarda::VirtualObject&>(*obj);
        // The vob has a type enum of its own, compared here by number, so both enums must use the
        // same values in this range. This and the id are checked even after a failed read, which
        // means that they have to be set before the first field is read.
        EXPECT_EQ(static_cast<int>(vob.type), static_cast<int>(row.type));
        EXPECT_EQ(vob.id, index);
      }
      ++index;
    }
  }
  // Later tests in the same process must not create their objects through this hook, and the last
  // object should not live on in a global.
  skarda::detail::set_object_factory(nullptr);
  s_last_created.reset();
}

// Lookup takes the whole stored string, with its case, spaces and chain of base classes. The
// spelling with a single l, as in "zCPFXControler:zCVob", is the stored one; the ObjectType names
// with a double l are not valid keys.
TEST(ObjectTable, NamesAreMatchedExactly) {
  for (const char* name :
       {"zcvob", "zCVob ", "zCPFXController:zCVob", "zCMoverController:zCVob", "zCVob:zCVob"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(skarda::OBJECTS.count(name), 0u);
  }
}

// Equal sizes together with a match for each row leave no room for extra entries in either map.
// They also show that the relation is one to one: if two class names shared a type, CLASS_NAMES
// would hold fewer than 71 entries. A missing row makes at() throw std::out_of_range, which fails
// the test too.
TEST(ObjectTable, ClassNamesHoldTheSameRowsInReverse) {
  EXPECT_EQ(skarda::OBJECTS.size(), 71u);
  EXPECT_EQ(skarda::CLASS_NAMES.size(), 71u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.class_name);
    EXPECT_EQ(skarda::OBJECTS.at(row.class_name), row.type);
    EXPECT_EQ(skarda::CLASS_NAMES.at(row.type), row.class_name);
  }
}
}  // namespace
