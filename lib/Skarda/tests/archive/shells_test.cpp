/*
 * Fixes the class hierarchy of the archive records at compile time and the state of newly built
 * ones at run time. A broken inheritance link stops the build, while wrong defaults, type tags or
 * enum numbers fail the single test at the end.
 */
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

#include <type_traits>

namespace {
using namespace skarda;

// Folds is_base_of over the pack with &&, so one class off the base makes the whole constant
// false. An empty list gives true and would check nothing.
template <typename Base, typename... Derived>
constexpr bool all_on = (std::is_base_of_v<Base, Derived> && ...);

// The bases the later loaders rely on: each `load` grows on its base's.
static_assert(all_on<VInteractiveObject, VBed, VFire, VLadder, VSwitch, VWheel, VContainer, VDoor>);
static_assert(all_on<VMovableObject, VInteractiveObject>);
static_assert(all_on<VTrigger, VTriggerList, VTriggerScript, VTriggerChangeLevel, VCutsceneTrigger, VMover>);
// These two are named like triggers but must not be handled through a VTrigger pointer.
static_assert(!std::is_base_of_v<VTrigger, VTriggerWorldStart> &&
              !std::is_base_of_v<VTrigger, VTriggerUntouch>);
static_assert(all_on<VSound, VSoundDaytime> && all_on<VZoneMusic, VZoneMusicDefault> &&
              all_on<VZoneFog, VZoneFogDefault> && all_on<VZoneFarPlane, VZoneFarPlaneDefault>);
static_assert(all_on<Visual, VisualDecal, VisualMesh, VisualMultiResolutionMesh, VisualParticleEffect,
                     VisualCamera, VisualModel, VisualMorphMesh>);
static_assert(all_on<Ai, AiHuman, AiMove> && !std::is_base_of_v<VirtualObject, Ai>);
static_assert(all_on<CutsceneBlock, Cutscene, CutsceneContext> && all_on<Cutscene, CutsceneContext>);
static_assert(all_on<Object, VirtualObject, VNpc::Talent, EventManager, Material, World, WayNet, WayPoint,
                     CutsceneLibrary, ConversationMessageEvent, SaveMetadata>);
static_assert(!std::is_base_of_v<VirtualObject, VNpc::Talent> && !std::is_base_of_v<VirtualObject, Material>);

TEST(ArchiveClasses, NewRecords) {
  const VirtualObject vob;
  EXPECT_EQ(vob.type, VirtualObjectType::UNKNOWN);
  EXPECT_EQ(static_cast<int>(vob.type), -1);
  EXPECT_EQ(vob.id, 0u);
  // Comparing the number, not just the name, catches an enumerator inserted or removed further up
  // that would shift the later values.
  EXPECT_EQ(static_cast<int>(VirtualObjectType::zCZoneVobFarPlaneDefault), 43);

  // Two blocks are needed to show that each creates its own message; a shared default would let a
  // change in one appear in the other.
  const CutsceneAtomicBlock a, b;
  ASSERT_NE(a.message, nullptr);
  EXPECT_NE(a.message, b.message);
  EXPECT_EQ(a.message->get_object_type(), ObjectType::oCMsgConversation);

  EXPECT_EQ(Material().get_object_type(), ObjectType::zCMaterial);
  EXPECT_EQ(static_cast<int>(Material::TYPE), 62);
  EXPECT_EQ(VNpc::Talent().get_object_type(), ObjectType::oCNpcTalent);
  EXPECT_EQ(Object().get_object_type(), ObjectType::unknown);
  EXPECT_EQ(Object().get_version_identifier(GameVersion::MORRAK_2), 0);
}
}  // namespace
