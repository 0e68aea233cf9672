#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/graphics/lastingeffect.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game_kit::PoseModel;

Vantor::Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

Vantor::Matrix4x4 moved(float x, float y, float z) {
  auto m = Vantor::Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

MeshObjects::Mesh mesh(std::string_view name) { return MeshObjects::Mesh(name); }

PoseModel character() {
  return PoseModel(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
}

// A body model whose own skeleton is only its root: its rigid parts "ZS_HELMET" and "ZS_NOWHERE"
// have no node of their own, "BIP01" has. Loaded by the resource manager from its model file.
struct Armour {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const ProtoMesh* proto = files.model("ARMOR.MDL", {}, {"BIP01"}, {"ZS_HELMET", "BIP01", "ZS_NOWHERE"});
};

TEST(MdlVisualBody, StartsEmptyAtTheOrigin) {
  const MdlVisual v;
  EXPECT_EQ(at(v.transform()), (Vantor::Vec3{0, 0, 0}));
  EXPECT_EQ(v.transform().at(0, 0), 1.f);
  EXPECT_EQ(v.transform().at(1, 1), 1.f);
  EXPECT_EQ(v.transform().at(2, 2), 1.f);
  for (const auto* a : {&v.headAttach(), &v.swordAttach(), &v.bowAttach(), &v.shieldAttach(), &v.ammoAttach(),
                        &v.stateItem()}) {
    EXPECT_EQ(a->boneId, MdlVisual::noBone);
    EXPECT_TRUE(a->view.isEmpty());
    EXPECT_TRUE(a->bone.empty());
  }
  EXPECT_EQ(v.fightMode(), WeaponState::NoWeapon);
  EXPECT_EQ(v.visualSkeleton(), nullptr);
  EXPECT_EQ(v.pose().boneCount(), 0u) << "a pose exists before any skeleton";
  EXPECT_FALSE(v.isUsingTorch());
  EXPECT_FALSE(v.isGhost());
  EXPECT_TRUE(v.effectSlots().empty());
  EXPECT_TRUE(v.slotItems().empty());
  EXPECT_TRUE(v.modelAttaches().empty());
}

TEST(MdlVisualBody, BodyPartsWithoutNodeHangOnTheCharactersNodes) {
  const Armour armour;
  ASSERT_NE(armour.proto, nullptr);
  const ProtoMesh& body = *armour.proto;
  const PoseModel m     = character();
  const auto* sk        = m.skeleton();
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.bdFatness = 0.5f;

  MdlVisual v;
  v.setVisual(sk);
  v.setObjMatrix(moved(0, 0, 300), false);
  v.setVisualBody(npc, mesh("HEAD.MMB"), w.addView(&body), 3);

  // Only the part without node whose name the character knows; it is placed at once.
  ASSERT_EQ(v.modelAttaches().size(), 1u);
  const auto& helmet = v.modelAttaches()[0];
  EXPECT_EQ(helmet.view.visualName(), "ZS_HELMET");
  EXPECT_EQ(helmet.view.texVar(), 3) << "the texture variant reaches the part";
  EXPECT_EQ(helmet.bone, "ZS_HELMET");
  EXPECT_EQ(helmet.boneId, sk->findNode("ZS_HELMET", Skeleton::none));
  EXPECT_EQ(at(helmet.view.objMatrix()), at(v.pose().bone(helmet.boneId)));

  // The body takes the skeleton, the pose, the character's fatness; so does the head.
  EXPECT_EQ(v.bodyMesh().protoMesh(), &body);
  EXPECT_EQ(v.bodyMesh().boundSkeleton(), sk);
  EXPECT_EQ(v.bodyMesh().posedBy(), &v.pose());
  EXPECT_EQ(at(v.bodyMesh().objMatrix()), (Vantor::Vec3{0, 0, 300}));
  EXPECT_EQ(v.bodyMesh().fatness(), 0.5f);
  EXPECT_EQ(v.headAttach().view.fatness(), 0.5f);
  EXPECT_EQ(helmet.view.fatness(), 0.5f);
  EXPECT_EQ(v.headAttach().boneId, sk->BIP01_HEAD);

  // Fatness reaches body, head and body parts, never weapons or slot items.
  v.setSword(mesh("SWORD.3DS"));
  v.setSlotItem(mesh("HAT.3DS"), "ZS_BELT");
  v.setFatness(2);
  EXPECT_EQ(v.bodyMesh().fatness(), 2.f);
  EXPECT_EQ(v.headAttach().view.fatness(), 2.f);
  EXPECT_EQ(v.modelAttaches()[0].view.fatness(), 2.f);
  EXPECT_EQ(v.swordAttach().view.fatness(), 0.f);
  EXPECT_EQ(v.slotItems()[0].view.fatness(), 0.f);

  // A body of no prototype has no parts; the old ones go with the old body.
  v.setBody(npc, mesh("BODY.ASC"), 0);
  EXPECT_TRUE(v.modelAttaches().empty());
}

TEST(MdlVisualBody, GhostLookOnBodyHeadAndPartsOnly) {
  const Armour armour;
  ASSERT_NE(armour.proto, nullptr);
  const ProtoMesh& body = *armour.proto;
  const PoseModel m     = character();
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  v.setVisualBody(npc, mesh("HEAD.MMB"), w.addView(&body), 0);
  v.setSword(mesh("SWORD.3DS"));
  v.setShield(mesh("SHIELD.3DS"));
  v.setSlotItem(mesh("HAT.3DS"), "ZS_BELT");

  v.setNpcEffect(w, npc, "", skarda::NpcFlag::GHOST);
  EXPECT_TRUE(v.isGhost());
  EXPECT_TRUE(v.bodyMesh().isGhost());
  EXPECT_TRUE(v.headAttach().view.isGhost());
  EXPECT_TRUE(v.modelAttaches()[0].view.isGhost());
  EXPECT_FALSE(v.swordAttach().view.isGhost());
  EXPECT_FALSE(v.shieldAttach().view.isGhost());
  EXPECT_FALSE(v.slotItems()[0].view.isGhost());

  // A new body keeps the look.
  v.setArmor(npc, w.addView(&body));
  EXPECT_TRUE(v.bodyMesh().isGhost());
  EXPECT_TRUE(v.modelAttaches()[0].view.isGhost());

  // A new effect name without definition empties the effect and leaves the look to the next call.
  v.setNpcEffect(w, npc, "SPELLFX_NOWHERE", skarda::NpcFlag::NONE);
  EXPECT_TRUE(v.isGhost());
  EXPECT_TRUE(v.bodyMesh().isGhost());
  EXPECT_EQ(v.npcEffect().handle(), nullptr);
  v.setNpcEffect(w, npc, "SPELLFX_NOWHERE", skarda::NpcFlag::NONE);
  EXPECT_FALSE(v.isGhost());
  EXPECT_FALSE(v.bodyMesh().isGhost());
  EXPECT_FALSE(v.headAttach().view.isGhost());
  EXPECT_FALSE(v.modelAttaches()[0].view.isGhost());
}

TEST(MdlVisualBody, PlacementOrderAndFallbacks) {
  const PoseModel m = character();
  const auto* sk    = m.skeleton();
  MdlVisual v;
  v.setVisual(sk);
  v.setSword(mesh("SWORD.3DS"));
  v.setRangedWeapon(mesh("BOW.3DS"));
  v.setShield(mesh("SHIELD.3DS"));
  v.setAmmoItem(mesh("ARROW.3DS"), "ZS_RIGHTHAND");
  v.setStateItem(mesh("POTION.3DS"), "ZS_LEFTHAND");
  v.setSlotItem(mesh("HAT.3DS"), "ZS_HELMET");
  v.setObjMatrix(moved(5, 0, 7), true);
  const std::pair<const MdlVisual::MeshAttach*, const char*> rows[] = {
      {&v.swordAttach(), "ZS_RIGHTHAND"}, {&v.bowAttach(), "ZS_BOW"},       {&v.shieldAttach(), "ZS_SHIELD"},
      {&v.ammoAttach(), "ZS_RIGHTHAND"},  {&v.stateItem(), "ZS_LEFTHAND"}, {&v.slotItems()[0], "ZS_HELMET"},
  };
  for (const auto& [a, bone] : rows) {
    SCOPED_TRACE(bone);
    const size_t id = sk->findNode(bone, Skeleton::none);
    ASSERT_EQ(a->boneId, id);
    EXPECT_EQ(at(a->view.objMatrix()), at(v.pose().bone(id)));
    EXPECT_EQ(at(a->view.objMatrix()), (Vantor::Vec3{5 + 10 * float(id), 50, 7}));
  }
  // An index the pose does not have reads as the origin, never past the pose's bones.
  EXPECT_EQ(v.mapBone(v.pose().boneCount()), (Vantor::Vec3{5, 0, 7}));
  EXPECT_EQ(v.mapBone(Pose::maxBones + 10), (Vantor::Vec3{5, 0, 7}));
  EXPECT_EQ(v.mapBone(MdlVisual::noBone), (Vantor::Vec3{5, 0, 7}));
  EXPECT_EQ(v.mapHeadBone(), at(v.pose().bone(sk->BIP01_HEAD)));

  // A skeleton without head: 180 cm above the origin.
  const PoseModel headless(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy({"BIP01", "ZS_RIGHTHAND"}),
                           "CRAWLER");
  MdlVisual c;
  c.setVisual(headless.skeleton());
  c.setObjMatrix(moved(1, 2, 3), false);
  EXPECT_EQ(c.mapHeadBone(), (Vantor::Vec3{1, 182, 3}));
}

TEST(MdlVisualBody, WeaponBoneByMode) {
  const PoseModel m = character();
  const auto* sk    = m.skeleton();
  struct Row {
    WeaponState mode;
    const char* expect;
  };
  // Bows and crossbows shoot from the ammunition's bone, spells from the right hand.
  const Row rows[] = {
      {WeaponState::Bow, "ZS_LEFTHAND"},  {WeaponState::CBow, "ZS_LEFTHAND"}, {WeaponState::Mage, "ZS_RIGHTHAND"},
      {WeaponState::W1H, nullptr},        {WeaponState::NoWeapon, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.mode));
    MdlVisual v;
    v.setVisual(sk);
    v.setObjMatrix(moved(0, 0, 40), false);
    v.setAmmoItem(mesh("ARROW.3DS"), "ZS_LEFTHAND");
    v.setToFightMode(r.mode);
    const Vantor::Vec3 expect =
        r.expect != nullptr ? at(v.pose().bone(sk->findNode(r.expect, 0))) : Vantor::Vec3{0, 0, 40};
    EXPECT_EQ(v.mapWeaponBone(), expect);
  }
  // Without ammunition a bow shoots from the origin.
  MdlVisual v;
  v.setVisual(sk);
  v.setToFightMode(WeaponState::Bow);
  EXPECT_EQ(v.mapWeaponBone(), (Vantor::Vec3{0, 0, 0}));
}

TEST(MdlVisualBody, ViewDirectionOfTheRootNode) {
  constexpr float pi = 3.1415927f;
  for (float yaw : {0.f, 90.f, -45.f, 180.f}) {
    SCOPED_TRACE(yaw);
    MdlVisual v;
    auto m = Vantor::Matrix4x4::mkIdentity();
    m.rotateOY(yaw);
    v.setObjMatrix(m, false);
    const float x = m.at(2, 0), z = m.at(2, 2);
    EXPECT_FLOAT_EQ(v.viewDirection(), std::atan2(z, x) * 180.f / pi - 90.f);
  }
  EXPECT_EQ(MdlVisual().viewDirection(), 0.f);
}

TEST(MdlVisualBody, EffectsFollowTheSkeleton) {
  const PoseModel first  = character();
  const PoseModel second = character();
  World w("w");
  MdlVisual v;
  // Without a skeleton an effect has nowhere to go.
  v.startEffect(w, game_kit::lastingEffect(w, 100), 7, false);
  EXPECT_TRUE(v.effectSlots().empty());

  v.setVisual(first.skeleton());
  w.setTickCount(1000);
  v.startEffect(w, game_kit::lastingEffect(w, 100), 7, false);
  v.startEffect(w, game_kit::lastingEffect(w, 250), 7, false);
  ASSERT_EQ(v.effectSlots().size(), 1u) << "one id, one slot";
  EXPECT_EQ(v.effectSlots()[0].timeUntil, 1250u);
  EXPECT_EQ(v.effectSlots()[0].view.boundSkeleton(), first.skeleton());
  EXPECT_EQ(v.effectSlots()[0].view.emitterMesh(), &v.bodyMesh());
  v.startEffect(w, game_kit::lastingEffect(w, 0), 9, true);
  v.startEffect(w, game_kit::lastingEffect(w, 0), 9, false);
  ASSERT_EQ(v.effectSlots().size(), 3u) << "a slot of its own is never taken over";
  EXPECT_TRUE(v.effectSlots()[1].noSlot);
  EXPECT_FALSE(v.effectSlots()[2].noSlot);
  EXPECT_EQ(v.effectSlots()[2].timeUntil, 0u);

  // The magic weapon: the old one runs out in a slot of its own, the new one loops.
  Effect spell = game_kit::lastingEffect(w, 500);
  v.setMagicWeapon(std::move(spell), w);
  ASSERT_EQ(v.effectSlots().size(), 4u);
  EXPECT_TRUE(v.effectSlots()[3].noSlot);
  EXPECT_EQ(v.effectSlots()[3].id, 0);
  EXPECT_FALSE(v.effectSlots()[3].view.isActive());
  EXPECT_FALSE(v.effectSlots()[3].view.isLooped());
  EXPECT_TRUE(v.magicWeapon().isLooped());
  EXPECT_TRUE(v.magicWeapon().isPhysicsDisabled());
  EXPECT_EQ(v.magicWeapon().effectPrefferedTime(), 500u);
  EXPECT_EQ(v.magicWeapon().boundSkeleton(), first.skeleton());
  // Active only in Mage mode, as the weapon bones are chosen.
  v.updateWeaponSkeleton(nullptr, nullptr);
  EXPECT_FALSE(v.magicWeapon().isActive());
  v.setToFightMode(WeaponState::Mage);
  v.updateWeaponSkeleton(nullptr, nullptr);
  EXPECT_TRUE(v.magicWeapon().isActive());

  // Another skeleton binds every effect again.
  v.setVisual(second.skeleton());
  for (const auto& s : v.effectSlots()) EXPECT_EQ(s.view.boundSkeleton(), second.skeleton());
  EXPECT_EQ(v.magicWeapon().boundSkeleton(), second.skeleton());

  // Stopping by id takes the first of that id, a noSlot one too, and the last moves up.
  v.stopEffect(9);
  ASSERT_EQ(v.effectSlots().size(), 3u);
  EXPECT_EQ(v.effectSlots()[1].id, 0);
  v.stopEffect(9);
  ASSERT_EQ(v.effectSlots().size(), 2u);
  EXPECT_EQ(v.effectSlots()[0].id, 7);
  v.stopEffect(99);
  EXPECT_EQ(v.effectSlots().size(), 2u);
}

}  // namespace
