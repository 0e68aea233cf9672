/*
 * Checks what a model visual decides and remembers, without drawing: meshes are handles made from
 * a name, and small fixture models supply skeletons and sequences. A test usually gives the visual
 * a skeleton first, since attachments are resolved to bone indices by name and animation requests
 * to sequences of that model. The fight mode then selects the weapon bones once
 * updateWeaponSkeleton is called, and the object matrix places the meshes when it is synced. The
 * world lends its tick count to starts, steps, events and overlay expiry, so the tests move time
 * by setting it.
 */
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "game/itmflags.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <skarda/addon/item.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using A  = AnimationSolver;
using WS = WeaponState;

Vantor::Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

Vantor::Matrix4x4 moved(float x, float y, float z) {
  auto m = Vantor::Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

MeshObjects::Mesh mesh(std::string_view name) { return MeshObjects::Mesh(name); }

// A character model of the usual nodes and the named loops.
PoseModel model(const std::vector<std::string>& loops, std::string name = "HUMANS") {
  return PoseModel(game_kit::loopAnims(loops), game_kit::namedHierarchy(game_kit::characterNodes()), name);
}

// The layer's body state of the sequence that plays under that name, or all ones when none does.
uint32_t stateOf(const MdlVisual& v, std::string_view name) {
  // The first layer with that name decides. The all-ones result after the loop lets a sequence
  // that is not playing show up as a failed comparison.
  for (const auto& l : v.pose().layers())
    if (l.seq->name == name) return l.bs;
  return uint32_t(-1);
}

// An unknown code such as 77 falls to NoWeapon, while INVALID leaves the mode as it was and
// reports no change.
TEST(MdlVisualTest, FightModeFromModelScriptCodes) {
  using skarda::MdsFightMode;
  struct Row {
    MdsFightMode code;
    WS expect;
  };
  const Row rows[] = {
      {MdsFightMode::FIST, WS::Fist},         {MdsFightMode::SINGLE_HANDED, WS::W1H},
      {MdsFightMode::DUAL_HANDED, WS::W2H},   {MdsFightMode::BOW, WS::Bow},
      {MdsFightMode::CROSSBOW, WS::CBow},     {MdsFightMode::MAGIC, WS::Mage},
      {MdsFightMode::NONE, WS::NoWeapon},     {MdsFightMode(77), WS::NoWeapon},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.code));
    MdlVisual v;
    // setFightMode returns true for a change of mode, so the visual has to start in another mode
    // than the one expected: Mage in general, Fist for the Mage row itself.
    v.setToFightMode(WS::Mage == r.expect ? WS::Fist : WS::Mage);
    EXPECT_TRUE(v.setFightMode(r.code));
    EXPECT_EQ(v.fightMode(), r.expect);
    // The same mode again is no change.
    EXPECT_FALSE(v.setFightMode(r.code));
  }
  MdlVisual v;
  v.setToFightMode(WS::Bow);
  EXPECT_FALSE(v.setFightMode(MdsFightMode::INVALID));
  EXPECT_EQ(v.fightMode(), WS::Bow);
  EXPECT_FALSE(v.setToFightMode(WS::Bow));
  EXPECT_TRUE(v.setToFightMode(WS::NoWeapon));
}

// The drawn weapon goes to a hand and the rest stay at their carrying places. The sword is in the
// right hand in W1H and W2H, otherwise at ZS_LONGSWORD if the melee item is two-handed and at
// ZS_SWORD if not. The bow is in the left hand in Bow and in the right in CBow, otherwise at
// ZS_CROSSBOW or ZS_BOW by the ranged item. The shield is on the left arm in W1H and at ZS_SHIELD
// in the other modes. A null item counts as one-handed or as a bow.
TEST(MdlVisualTest, WeaponBonesFollowTheFightMode) {
  const PoseModel m = model({"S_RUN"});
  World w("w");
  Item twoHanded(w, 1, Item::T_Inventory), crossbow(w, 2, Item::T_Inventory);
  twoHanded.handle().flags = skarda::ItemFlag(ITM_2HD_SWD);
  crossbow.handle().flags  = skarda::ItemFlag(ITM_CROSSBOW);
  struct Row {
    WS mode;
    const Item* melee;
    const Item* range;
    const char *sword, *bow, *shield;
  };
  const Row rows[] = {
      {WS::W1H, nullptr, nullptr, "ZS_RIGHTHAND", "ZS_BOW", "ZS_LEFTARM"},
      {WS::W1H, &twoHanded, &crossbow, "ZS_RIGHTHAND", "ZS_CROSSBOW", "ZS_LEFTARM"},
      {WS::W2H, &twoHanded, nullptr, "ZS_RIGHTHAND", "ZS_BOW", "ZS_SHIELD"},
      {WS::Bow, &twoHanded, nullptr, "ZS_LONGSWORD", "ZS_LEFTHAND", "ZS_SHIELD"},
      {WS::Bow, nullptr, &crossbow, "ZS_SWORD", "ZS_LEFTHAND", "ZS_SHIELD"},
      {WS::CBow, nullptr, &crossbow, "ZS_SWORD", "ZS_RIGHTHAND", "ZS_SHIELD"},
      {WS::NoWeapon, &twoHanded, &crossbow, "ZS_LONGSWORD", "ZS_CROSSBOW", "ZS_SHIELD"},
      {WS::Fist, nullptr, nullptr, "ZS_SWORD", "ZS_BOW", "ZS_SHIELD"},
      {WS::Mage, nullptr, &crossbow, "ZS_SWORD", "ZS_CROSSBOW", "ZS_SHIELD"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(int(r.mode)) + " sword " + r.sword);
    MdlVisual v;
    v.setVisual(m.skeleton());
    v.setSword(mesh("SWORD.3DS"));
    v.setRangedWeapon(mesh("BOW.3DS"));
    v.setShield(mesh("SHIELD.3DS"));
    v.setToFightMode(r.mode);
    // Comes after the mode and the skeleton are set, since the bone names are chosen by the one
    // and looked up in the other.
    v.updateWeaponSkeleton(r.melee, r.range);
    const auto* sk = m.skeleton();
    EXPECT_EQ(v.swordAttach().bone, r.sword);
    EXPECT_EQ(v.swordAttach().boneId, sk->findNode(r.sword, Skeleton::none));
    EXPECT_EQ(v.bowAttach().bone, r.bow);
    EXPECT_EQ(v.bowAttach().boneId, sk->findNode(r.bow, Skeleton::none));
    EXPECT_EQ(v.shieldAttach().bone, r.shield);
    EXPECT_EQ(v.shieldAttach().boneId, sk->findNode(r.shield, Skeleton::none));
    // The meshes stay with their attachments and stand at their bones.
    EXPECT_EQ(v.swordAttach().view.visualName(), "SWORD.3DS");
    EXPECT_EQ(at(v.swordAttach().view.objMatrix()), at(v.pose().bone(v.swordAttach().boneId)));
    EXPECT_EQ(v.magicWeapon().isActive(), r.mode == WS::Mage);
  }
}

TEST(MdlVisualTest, AttachmentsStandAtTheirBonesOrTheOrigin) {
  const PoseModel m = model({"S_RUN"});
  MdlVisual v;
  v.setVisual(m.skeleton());
  v.setAmmoItem(mesh("ARROW.3DS"), "ZS_RIGHTHAND");
  v.setStateItem(mesh("POTION.3DS"), "ZS_NOWHERE");
  v.setObjMatrix(moved(100, 0, 200), true);
  const auto hand = m.skeleton()->findNode("ZS_RIGHTHAND", Skeleton::none);
  ASSERT_NE(hand, Skeleton::none);
  EXPECT_EQ(at(v.ammoAttach().view.objMatrix()), at(v.pose().bone(hand)));
  // The root stands above the origin and each node 10 cm per index beside it, all moved with the
  // object.
  EXPECT_EQ(at(v.pose().bone(hand)), (Vantor::Vec3{100 + 10 * float(hand), 50, 200}));
  EXPECT_EQ(v.stateItem().boneId, MdlVisual::noBone);
  EXPECT_EQ(v.stateItem().bone, "") << "no node, no name to rebind by";
  {
    // A slot name built on the fly: the attachment keeps the model's own copy.
    std::string slot = "ZS_RIGHT";
    slot += "HAND";
    v.setAmmoItem(mesh("BOLT.3DS"), slot);
    // Overwrites the caller's characters in place: an attachment that merely viewed this buffer
    // would no longer hold the bone's name.
    slot.assign(slot.size(), 'X');
  }
  EXPECT_EQ(v.ammoAttach().bone, "ZS_RIGHTHAND");
  EXPECT_EQ(at(v.stateItem().view.objMatrix()), (Vantor::Vec3{100, 0, 200}));
  EXPECT_EQ(v.mapBone(hand), at(v.pose().bone(hand)));
  EXPECT_EQ(v.mapBone(MdlVisual::noBone), (Vantor::Vec3{100, 0, 200}));

  // Without a skeleton nothing has a bone and everything stands at the object.
  MdlVisual bare;
  bare.setSword(mesh("SWORD.3DS"));
  bare.setObjMatrix(moved(1, 2, 3), true);
  EXPECT_EQ(bare.swordAttach().boneId, MdlVisual::noBone);
  EXPECT_EQ(at(bare.swordAttach().view.objMatrix()), (Vantor::Vec3{1, 2, 3}));
  // With no head bone to ask for, the height is 180 above the object: 2 + 180 = 182.
  EXPECT_EQ(bare.mapHeadBone(), (Vantor::Vec3{1, 182, 3}));
  EXPECT_EQ(bare.displayPosition(), (Vantor::Vec3{}));
  EXPECT_EQ(bare.viewDirection(), 0.f);
  // 180 * 1.6 = 288, and the object's shift to (100, 0, 200) is not part of it.
  EXPECT_EQ(v.displayPosition(), (Vantor::Vec3{0, 180 * 1.6f, 0}));
}

TEST(MdlVisualTest, SlotItems) {
  const PoseModel m = model({"S_RUN"});
  const auto* sk    = m.skeleton();
  {
    SCOPED_TRACE("the head's bone belongs to a present head");
    World w("w");
    Npc npc(w, size_t(-1), "");
    MdlVisual v;
    v.setVisual(sk);
    v.setVisualBody(npc, mesh("HEAD.MMB"), mesh("BODY.ASC"), 0);
    v.setSlotItem(mesh("HAT.3DS"), "BIP01 HEAD");
    EXPECT_TRUE(v.slotItems().empty());
    EXPECT_EQ(v.headAttach().view.visualName(), "HEAD.MMB");
    EXPECT_EQ(v.bodyMesh().visualName(), "BODY.ASC");
  }
  {
    SCOPED_TRACE("without a head mesh the slot takes the item");
    MdlVisual v;
    v.setVisual(sk);
    v.setSlotItem(mesh("HAT.3DS"), "BIP01 HEAD");
    ASSERT_EQ(v.slotItems().size(), 1u);
    EXPECT_EQ(v.slotItems()[0].bone, "BIP01 HEAD");
  }
  MdlVisual v;
  v.setVisual(sk);
  // Five requests leave two items: B replaces A on the same bone, C gets an entry of its own, and
  // the last two add nothing.
  v.setSlotItem(mesh("A.3DS"), "ZS_BELT");
  v.setSlotItem(mesh("B.3DS"), "ZS_BELT");
  v.setSlotItem(mesh("C.3DS"), "ZS_HELMET");
  v.setSlotItem(mesh("D.3DS"), "ZS_NOWHERE");
  v.setSlotItem(mesh("E.3DS"), "");
  ASSERT_EQ(v.slotItems().size(), 2u);
  EXPECT_EQ(v.slotItems()[0].view.visualName(), "B.3DS");
  EXPECT_EQ(v.slotItems()[1].view.visualName(), "C.3DS");
  EXPECT_EQ(at(v.slotItems()[1].view.objMatrix()), at(v.pose().bone(sk->findNode("ZS_HELMET", 0))));
  // A bone the model lacks takes the first item; a known bone without item takes nothing.
  v.clearSlotItem("ZS_LEFTHAND");
  EXPECT_EQ(v.slotItems().size(), 2u);
  // B is the first entry, so the unknown name takes it and C moves up. Callers must not treat an
  // unknown name as a request without effect.
  v.clearSlotItem("ZS_NOWHERE");
  ASSERT_EQ(v.slotItems().size(), 1u);
  EXPECT_EQ(v.slotItems()[0].view.visualName(), "C.3DS");
  v.clearSlotItem("ZS_HELMET");
  EXPECT_TRUE(v.slotItems().empty());
  v.clearSlotItem("ZS_HELMET");
  EXPECT_TRUE(v.slotItems().empty());
}

// Attachments keep the bone's name beside its index, and setVisual looks the index up again by
// that name. An attachment whose name the new skeleton lacks ends with noBone, as the shield does
// here.
TEST(MdlVisualTest, AnotherSkeletonRebindsByName) {
  const PoseModel first = model({"S_RUN"});
  // The same names in another order, one of them missing.
  auto names = game_kit::characterNodes();
  // The root stays in front and the other nodes are turned round, so an index carried over from
  // the first model could point at a different bone.
  std::reverse(names.begin() + 1, names.end());
  // The find has to succeed, as erasing the end iterator is undefined, so ZS_SHIELD must remain
  // one of the kit's nodes.
  names.erase(std::find(names.begin(), names.end(), "ZS_SHIELD"));
  const PoseModel second(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(names), "ORC");

  MdlVisual v;
  v.setVisual(first.skeleton());
  World w("w");
  Npc npc(w, size_t(-1), "");
  v.setVisualBody(npc, mesh("HEAD.MMB"), mesh("BODY.ASC"), 0);
  v.setSword(mesh("S"));
  v.setRangedWeapon(mesh("B"));
  v.setShield(mesh("SH"));
  v.setAmmoItem(mesh("AM"), "ZS_RIGHTHAND");
  v.setStateItem(mesh("ST"), "ZS_LEFTHAND");
  v.setSlotItem(mesh("IT"), "ZS_BELT");

  v.setVisual(second.skeleton());
  const auto* sk = second.skeleton();
  EXPECT_EQ(v.headAttach().boneId, sk->findNode("BIP01 HEAD", Skeleton::none));
  EXPECT_EQ(v.swordAttach().boneId, sk->findNode("ZS_RIGHTHAND", Skeleton::none));
  EXPECT_EQ(v.bowAttach().boneId, sk->findNode("ZS_BOW", Skeleton::none));
  EXPECT_EQ(v.shieldAttach().boneId, MdlVisual::noBone);
  EXPECT_EQ(v.ammoAttach().boneId, sk->findNode("ZS_RIGHTHAND", Skeleton::none));
  EXPECT_EQ(v.stateItem().boneId, sk->findNode("ZS_LEFTHAND", Skeleton::none));
  ASSERT_EQ(v.slotItems().size(), 1u);
  EXPECT_EQ(v.slotItems()[0].boneId, sk->findNode("ZS_BELT", Skeleton::none));
  EXPECT_EQ(v.visualSkeletonScheme(), "ORC");
}

// The scheme ends before the first underscore or dot of the file name, whichever comes first.
// A.B_C.MDH gives A by its dot, ORC_BODY.MDH gives ORC by its underscore, and _LEAD.MDH gives
// nothing as the underscore leads.
TEST(MdlVisualTest, SchemeOfTheSkeletonName) {
  // The fixture names the skeleton's file after the model: name + ".MDH".
  const std::pair<const char*, const char*> rows[] = {
      {"HUMANS", "HUMANS"}, {"ORC_BODY", "ORC"}, {"_LEAD", ""}, {"A.B_C", "A"}};
  for (const auto& [name, scheme] : rows) {
    SCOPED_TRACE(name);
    const PoseModel m = model({"S_RUN"}, name);
    MdlVisual v;
    v.setVisual(m.skeleton());
    EXPECT_EQ(v.visualSkeletonScheme(), scheme);
  }
  MdlVisual v;
  EXPECT_EQ(v.visualSkeletonScheme(), "");
}

// Kind, weapon mode and walk bits together pick the sequence, and the body state does not follow
// from the kind alone: MoveBack is BS_PARADE in W1H but BS_RUN in Bow, and sneaking turns into
// BS_RUN once a bow is out. A swimmer's death plays S_DROWNED and keeps BS_SWIM.
TEST(MdlVisualTest, RequestsByKindCarryTheirBodyState) {
  const PoseModel m = model({"S_RUN", "S_RUNL", "S_WALKL", "S_1HRUNL", "T_1HJUMPB", "T_BOWJUMPB", "S_SWIM",
                             "S_SNEAKL", "S_BOWSNEAKL", "S_BOWRUNL", "S_DEAD", "S_DROWNED", "T_STUMBLE", "S_DIVE", "S_FALLDN",
                             "S_JUMPUPLOW"});
  struct Row {
    const char* name;
    A::Anim a;
    WS st;
    WalkBit wlk;
    const char* seq;
    uint32_t bs;
  };
  const Row rows[] = {
      {"run", A::Move, WS::NoWeapon, WM_Run, "S_RUNL", BS_RUN},
      {"walk", A::Move, WS::NoWeapon, WM_Walk, "S_WALKL", BS_WALK},
      {"stand", A::Idle, WS::NoWeapon, WM_Run, "S_RUN", BS_STAND},
      {"parade back", A::MoveBack, WS::W1H, WM_Run, "T_1HJUMPB", BS_PARADE},
      {"bow back", A::MoveBack, WS::Bow, WM_Run, "T_BOWJUMPB", BS_RUN},
      {"sneak", A::Move, WS::NoWeapon, WM_Sneak, "S_SNEAKL", BS_SNEAK},
      {"sneak with a bow", A::Move, WS::Bow, WM_Sneak, "S_BOWSNEAKL", BS_RUN},
      {"dead while swimming", A::DeadA, WS::NoWeapon, WM_Swim, "S_DROWNED", BS_SWIM},
      {"stumble", A::StumbleA, WS::NoWeapon, WM_Run, "T_STUMBLE", BS_STUMBLE},
      {"diving", A::Move, WS::NoWeapon, WM_Dive, "S_DIVE", BS_DIVE},
      {"fall", A::Fall, WS::NoWeapon, WM_Run, "S_FALLDN", BS_FALL},
      {"climb", A::JumpUpLow, WS::NoWeapon, WM_Run, "S_JUMPUPLOW", BS_CLIMB},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    w.setTickCount(100);
    Npc npc(w, size_t(-1), "");
    MdlVisual v;
    v.setVisual(m.skeleton());
    const auto* sq = v.startAnimAndGet(npc, r.a, 0, r.st, r.wlk);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), r.bs);
    EXPECT_EQ(v.pose().layers()[0].sAnim, 100u);
  }
}

TEST(MdlVisualTest, RequestsThatStartNothing) {
  const PoseModel m = model({"S_RUN", "S_RUNL"});
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  // Something has to be playing, so that a failed request which stopped it would be noticed.
  ASSERT_NE(v.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run), nullptr);
  // A kind the model cannot show leaves what plays.
  EXPECT_EQ(v.startAnimAndGet(npc, A::Jump, 0, WS::NoWeapon, WM_Run), nullptr);
  EXPECT_EQ(v.startAnimAndGet(npc, "S_NOTHERE", 0, BS_NONE), nullptr);
  EXPECT_EQ(v.startAnimAndGet(npc, A::InteractIn, 0, WS::NoWeapon, WM_Run), nullptr);
  ASSERT_EQ(v.pose().layers().size(), 1u);
  EXPECT_EQ(v.pose().layers()[0].seq->name, "S_RUNL");
  // NoAnim stops everything.
  EXPECT_EQ(v.startAnimAndGet(npc, A::NoAnim, 0, WS::NoWeapon, WM_Run), nullptr);
  // NoAnim returns null as the failures do, so the return value cannot tell them apart and the
  // pose is asked instead.
  EXPECT_FALSE(v.pose().hasAnim());
  // hasAnim answers whether the model can show a sequence, not whether it plays: S_RUN counts
  // below although the pose has just been emptied.
  EXPECT_FALSE(v.hasAnim("S_NOTHERE"));
  EXPECT_TRUE(v.hasAnim("S_RUN"));
  EXPECT_TRUE(v.hasAnim(A::Idle, WS::NoWeapon, WM_Run));
  EXPECT_FALSE(v.hasAnim(A::Jump, WS::NoWeapon, WM_Run));
}

TEST(MdlVisualTest, StoppingFallsBackToStanding) {
  const PoseModel m = model({"S_RUN", "S_RUNL", "T_DIALOGGESTURE_01"});
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual& v = npc.visual;
  v.edition = 2;
  v.setVisual(m.skeleton());
  v.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run);
  // Stopping the walk swaps S_RUNL for the standing S_RUN, so the pose keeps one layer and does
  // not go bare.
  v.stopWalkAnim(npc);
  ASSERT_EQ(v.pose().layers().size(), 1u);
  EXPECT_EQ(v.pose().layers()[0].seq->name, "S_RUN");
  EXPECT_EQ(v.pose().layers()[0].bs, BS_STAND);
  v.stopAnim(npc, "S_RUN");
  ASSERT_EQ(v.pose().layers().size(), 1u);
  EXPECT_EQ(v.pose().layers()[0].seq->name, "S_RUN");

  // A drawn weapon: the gesture counts as done without playing.
  v.setToFightMode(WS::W1H);
  EXPECT_TRUE(v.startAnimDialog(npc));
  EXPECT_FALSE(v.pose().isInAnim("T_DIALOGGESTURE_01"));
  v.setToFightMode(WS::NoWeapon);
  // Some gesture of 1 to 11 is asked for; only the first exists.
  bool played = false;
  // If the picks are even, a try misses ten times in eleven, so 200 misses in a row have a chance
  // of about 5 in a billion. A true result alone is not enough, since a gesture may count as done
  // without playing.
  for (int i = 0; i < 200 && !played; ++i) played = v.startAnimDialog(npc) && v.pose().isInAnim("T_DIALOGGESTURE_01");
  EXPECT_TRUE(played);
  v.stopDlgAnim(npc);
  EXPECT_FALSE(v.pose().isInAnim("T_DIALOGGESTURE_01"));
}

// startAnim with a mode plays the transition and leaves fightMode as it is, so a caller cannot
// read success from the mode. Which transition plays depends on whether the character is moving:
// T_1H_2_1HRUN from standing, T_MOVE_2_1HMOVE from a run.
TEST(MdlVisualTest, DrawAndSheathe) {
  const PoseModel m = model({"S_RUN", "S_RUNL", "T_1H_2_1HRUN", "T_MOVE_2_1HMOVE"});
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  // Already there: true at once.
  EXPECT_TRUE(v.startAnim(npc, WS::NoWeapon));
  // Standing draws with the standing transition.
  EXPECT_TRUE(v.startAnim(npc, WS::W1H));
  EXPECT_EQ(stateOf(v, "T_1H_2_1HRUN"), BS_STAND);
  // The mode changes only by the animation's event.
  EXPECT_EQ(v.fightMode(), WS::NoWeapon);
  // Running draws with the moving one; a weapon the model cannot draw gives false.
  MdlVisual r;
  r.setVisual(m.skeleton());
  r.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run);
  EXPECT_TRUE(r.startAnim(npc, WS::W1H));
  EXPECT_EQ(stateOf(r, "T_MOVE_2_1HMOVE"), BS_RUN);
  EXPECT_FALSE(r.startAnim(npc, WS::Bow));
}

TEST(MdlVisualTest, OverlaysExpireWithTheAnimationStep) {
  const PoseModel base    = model({"S_RUN", "S_RUNL"});
  const PoseModel overlay = model({"S_RUNL"}, "HUMANS_FAST");
  World w("w");
  MdlVisual v;
  v.setVisual(base.skeleton());
  // The time is a world tick, and the last one still counts: the overlay holds at 5000 and is gone
  // after the step at 5001.
  v.addOverlay(overlay.skeleton(), 5000);
  EXPECT_TRUE(v.hasOverlay(overlay.skeleton()));
  EXPECT_EQ(v.animationSolver().solveFrm("S_RUNL"), overlay.seq("S_RUNL"));
  w.setTickCount(5000);
  v.updateAnimation(nullptr, nullptr, w, 16, false);
  EXPECT_TRUE(v.hasOverlay(overlay.skeleton()));
  w.setTickCount(5001);
  v.updateAnimation(nullptr, nullptr, w, 16, false);
  EXPECT_FALSE(v.hasOverlay(overlay.skeleton()));
  EXPECT_EQ(v.animationSolver().solveFrm("S_RUNL"), base.seq("S_RUNL"));
}

TEST(MdlVisualTest, UpdateReportsAChangedPose) {
  const PoseModel m = model({"S_RUN", "S_RUNL"});
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  w.setTickCount(10);
  v.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run);
  EXPECT_TRUE(v.updateAnimation(&npc, nullptr, w, 10, false));
  // The same tick again changes nothing unless forced.
  EXPECT_FALSE(v.updateAnimation(&npc, nullptr, w, 0, false));
  w.setTickCount(50);
  EXPECT_TRUE(v.updateAnimation(&npc, nullptr, w, 40, false));
  // The object matrix reaches the bones with the step.
  v.setObjMatrix(moved(0, 0, 500), false);
  w.setTickCount(60);
  EXPECT_TRUE(v.updateAnimation(&npc, nullptr, w, 10, false));
  EXPECT_EQ(v.pose().rootBone().at(3, 2), 500.f);
}

// The barrier is both input and output: events after it up to the current tick are gathered, and
// it then moves to that tick, so the next call goes on from there. At 10 fps a frame lasts 100
// ticks, which puts the event of frame 5 at 1000 + 500 = 1500, outside the first window of 1000 to
// 1300 and inside the second of 1300 to 1600.
TEST(MdlVisualTest, EventsSinceTheLastCall) {
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN"});
  anims.push_back({.name = "T_DRAW", .frames = 10, .fps = 10,
                   .events = {game_kit::eventAt(skarda::MdsEventType::ITEM_CREATE, {5})}});
  const PoseModel m(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  w.setTickCount(1000);
  ASSERT_NE(v.startAnimAndGet(npc, "T_DRAW", 0, BS_STAND), nullptr);
  uint64_t barrier = 1000;
  Animation::EvCount ev;
  w.setTickCount(1300);
  // True although nothing was gathered: the result tells that a layer with events is playing, not
  // that one was due.
  EXPECT_TRUE(v.processEvents(w, barrier, ev));
  EXPECT_TRUE(ev.timed.empty());
  EXPECT_EQ(barrier, 1300u);
  w.setTickCount(1600);
  EXPECT_TRUE(v.processEvents(w, barrier, ev));
  ASSERT_EQ(ev.timed.size(), 1u);
  EXPECT_EQ(ev.timed[0].def, skarda::MdsEventType::ITEM_CREATE);
  // Without event layers nothing is gathered and the barrier still moves on.
  MdlVisual quiet;
  quiet.setVisual(m.skeleton());
  Animation::EvCount none;
  EXPECT_FALSE(quiet.processEvents(w, barrier, none));
  w.setTickCount(1700);
  EXPECT_FALSE(quiet.processEvents(w, barrier, none));
  EXPECT_EQ(barrier, 1700u);
}

// Two frames at 10 fps last 200 ticks at most, so tick 100 falls inside T_GREET and tick 1000 well
// past its end, where processLayers goes on to the sequence named as its next, S_RUN.
TEST(MdlVisualTest, FinishedTransitionsMoveOn) {
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN"});
  anims.push_back({.name = "T_GREET", .next = "S_RUN", .frames = 2, .fps = 10});
  const PoseModel m(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("w");
  Npc npc(w, size_t(-1), "");
  MdlVisual v;
  v.setVisual(m.skeleton());
  ASSERT_NE(v.startAnimAndGet(npc, "T_GREET", 0, BS_STAND), nullptr);
  w.setTickCount(100);
  v.processLayers(w);
  EXPECT_TRUE(v.pose().isInAnim("T_GREET"));
  w.setTickCount(1000);
  v.processLayers(w);
  EXPECT_TRUE(v.pose().isInAnim("S_RUN"));
}

TEST(MdlVisualTest, TorchNeedsItsScriptInstance) {
  const PoseModel m = model({"S_RUN"});
  World w("w");
  MdlVisual v;
  v.setVisual(m.skeleton());
  // A world without its game script has no torch to light.
  v.setTorch(true, w);
  EXPECT_FALSE(v.isUsingTorch());
  // Putting out a torch that was not lit is allowed and changes nothing.
  v.setTorch(false, w);
  EXPECT_FALSE(v.isUsingTorch());
}

}  // namespace
