/*
 * Checks a character's placement, looks and animation by driving an Npc directly and reading back
 * its fields, its pose and its capsule. Setters leave bits in durtyTranform, and updateAnimation
 * then carries them into the model's transform, so many tests clear the bits, call a setter and
 * look at one side or the other. Most work in a bare World with a generated skeleton; a mounted
 * level takes its place where a capsule is needed, and overlay models are served as generated
 * files through a fake resource manager. Tables of rows hold the cases, often with a fresh
 * character for each.
 */
#include "game/gamesession.h"
#include "physics/dynamicworld.h"
#include "physics/npcbody.h"
#include "resources.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/physics/scenes.h>
#include <game_kit/world/levelfiles.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using A = AnimationSolver;
using Vec3 = Vantor::Vec3;

// The place a matrix moves to, which is kept under first index 3.
Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

// Each entry of loops becomes a looping sequence on the same set of nodes. The name carries the
// scheme under which talent overlays are looked up, so HUMANS leads to names such as HUMANS_1HST1.
PoseModel model(const std::vector<std::string>& loops, const std::string& name = "HUMANS") {
  return PoseModel(game_kit::loopAnims(loops), game_kit::namedHierarchy(game_kit::characterNodes()), name);
}

// A level with physics, so characters get capsules.
struct Stage {
  // The order of these members matters: the world is built from the session and the mounted files,
  // and as members are destroyed in reverse it also goes before them.
  WorldKit::MountedFiles files{{{"LEVEL.ZEN", WorldKit::levelFile()}}};
  GameSession session;
  World world{session, files.vfs(), "LEVEL.ZEN", true, [](int) {}};
};

TEST(NpcBodyPlacement, SettersOnlyMarkWhatChanged) {
  World w("w");
  Npc npc(w, size_t(-1), "");
  // Cleared so that only the bits set by the calls below can show up.
  npc.durtyTranform = 0;
  EXPECT_FALSE(npc.setPosition(0, 0, 0));
  EXPECT_EQ(npc.durtyTranform, 0);
  EXPECT_TRUE(npc.setPosition(1, 2, 3));
  EXPECT_EQ(npc.durtyTranform, Npc::TR_Pos);
  EXPECT_EQ(npc.position(), (Vec3{1, 2, 3}));
  EXPECT_FALSE(npc.setPosition(Vec3{1, 2, 3}));

  struct Row {
    Vec3 dir;
    float heading;
  };
  // The heading is the angle from x towards z in degrees, and neither length nor height counts:
  // (0, 0, -2) gives -90. A direction with no flat part, such as (0, 5, 0), gives 0.
  const Row rows[] = {{{1, 0, 0}, 0}, {{0, 0, 1}, 90}, {{-1, 0, 0}, 180}, {{0, 0, -2}, -90}, {{0, 0, 0}, 0},
                      {{0, 5, 0}, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.heading));
    npc.durtyTranform = 0;
    // Starts from 91, a heading no row expects. Otherwise the last row, 0 after 0, would be no
    // change, and a clear bit would say nothing about the setter.
    npc.setDirection(90.f + 1);
    npc.durtyTranform = 0;
    npc.setDirection(r.dir);
    EXPECT_NEAR(npc.rotation(), r.heading, 1e-4);
    EXPECT_EQ(npc.durtyTranform, Npc::TR_Rot);
  }
  EXPECT_EQ(Npc::angleDir(0, 0), 0.f);
  EXPECT_NEAR(Npc::angleDir(1, 1), 45.f, 1e-4);

  // Player is set before the angle, so that the second call really changes nothing and the third
  // really leaves the player's control.
  npc.setProcessPolicy(NpcProcessPolicy::Player);
  npc.setRunAngle(12);
  npc.setProcessPolicy(NpcProcessPolicy::Player);
  EXPECT_EQ(npc.runAng, 12.f) << "no change of policy";
  npc.setProcessPolicy(NpcProcessPolicy::AiNormal);
  EXPECT_EQ(npc.runAng, 0.f);
  npc.setRunAngle(5);
  npc.setProcessPolicy(NpcProcessPolicy::AiFar);
  EXPECT_EQ(npc.runAng, 5.f) << "only leaving the player's control";
}

// Pitch is taken only while diving or on a ladder, and is held between -90 and 90: 120 is stored
// as 90 and -400 as -90. A refused call returns false, keeps the old angle and marks nothing.
TEST(NpcBodyPlacement, VerticalLookOnlyDivingOrOnALadder) {
  struct Row {
    const char* name;
    bool dive, ladder;
    float wanted;
    bool applied;
    float stored;
  };
  const Row rows[] = {
      {"diving up", true, false, 120, true, 90},     {"diving down", true, false, -400, true, -90},
      {"diving", true, false, 30, true, 30},         {"on a ladder", false, true, -45, true, -45},
      {"walking", false, false, 120, false, 7},      {"at a plain object", false, false, 20, false, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "");
    Interactive ladder;
    if (r.ladder) ladder.vobType = int32_t(skarda::VirtualObjectType::oCMobLadder);
    // The plain object has no ladder type, which shows that being at some object is not enough to
    // look up or down.
    if (r.ladder || std::string(r.name) == "at a plain object") npc.currentInteract = &ladder;
    if (r.dive) npc.mvAlgo.setState(MoveAlgo::Dive);
    // No row asks for 7, so finding it afterwards proves that a refused call stored nothing.
    npc.angleY        = 7;
    npc.durtyTranform = 0;
    EXPECT_EQ(npc.setDirectionY(r.wanted), r.applied);
    EXPECT_EQ(npc.angleY, r.stored);
    EXPECT_EQ(npc.durtyTranform, r.applied ? Npc::TR_Rot : 0);
    npc.currentInteract = nullptr;  // the object goes before the character that would let go of it
  }
}

// Setting a visual gives the character a capsule, which starts at the current position and follows
// setPosition from then on. The body's user pointer leads back to the character, so it has to be
// right for a created capsule and for one handed in later.
TEST(NpcBodyPlacement, CapsuleFollowsAndBelongsToTheCharacter) {
  // Declared ahead of the stage and the character, so the models outlive the character that points
  // at their skeletons.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* humans =
      files.character("HUMANS", game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()));
  ASSERT_NE(humans, nullptr);
  Stage st;
  Npc npc(st.world, size_t(-1), "");
  // Placed before there is a visual, to show that the new capsule picks up a position set earlier.
  npc.setPosition(10, 0, 20);
  npc.setDirection(90.f);
  npc.setVisual("HUMANS.MDS");
  ASSERT_FALSE(npc.physic.isEmpty());
  EXPECT_EQ(npc.visual.visualSkeleton(), humans);
  EXPECT_EQ(npc.physic.position(), (Vec3{10, 0, 20}));
  EXPECT_EQ(npc.physic.body()->getUserPointer(), &npc);
  npc.setPosition(30, 5, 40);
  EXPECT_EQ(npc.physic.position(), (Vec3{30, 5, 40}));
  // Without a capsule centre the fallback bone stands at the capsule's height.
  const float centre = npc.physic.centerY();
  EXPECT_EQ(npc.mapBone("ZS_NOWHERE"), (Vec3{30, centre, 40}));

  // A model name nobody has leaves the character without skeleton, yet with a capsule.
  npc.setVisual("NONE.MDS");
  EXPECT_EQ(npc.visual.visualSkeleton(), nullptr);
  EXPECT_FALSE(npc.physic.isEmpty());

  // A capsule handed in is placed and owned; the old one goes back to the caller.
  const auto* before = npc.physic.body();
  auto other         = st.world.physic()->ghostObj({-10, 0, -10}, {10, 100, 10});
  // Noted before the move below, because the wrapper can no longer be relied on for its body once
  // it has been handed over.
  const auto* handed = other.body();
  auto old           = npc.setPhysic(std::move(other));
  EXPECT_EQ(old.body(), before);
  EXPECT_EQ(npc.physic.body(), handed);
  EXPECT_EQ(npc.physic.position(), (Vec3{30, 5, 40}));
  EXPECT_EQ(npc.physic.body()->getUserPointer(), &npc);

  // The view alone moves without the capsule; a scale is only marked.
  npc.durtyTranform = 0;
  npc.setViewPosition({50, 5, 40});
  EXPECT_EQ(npc.position(), (Vec3{50, 5, 40}));
  EXPECT_EQ(npc.physic.position(), (Vec3{30, 5, 40}));
  npc.setScale(2, 2, 2);
  EXPECT_EQ(npc.durtyTranform, Npc::TR_Pos | Npc::TR_Scale);
  npc.updateAnimation(0, true);
  // Entry (1, 1) belongs to the upright axis, which the heading of 90 degrees leaves alone, so it
  // shows the scale directly. The setter only left a bit; the animation step above brought it
  // here.
  EXPECT_FLOAT_EQ(npc.transform().at(1, 1), 2.f) << "the model grows";
}

// Follows the bits from the setters into the transform. A move alone replaces just the
// translation, but once the character lies on sloping ground a move has to rebuild the whole
// matrix, because the tilt depends on the ground under the new place.
TEST(NpcBodyPlacement, PendingBitsReachTheModel) {
  World w("w");
  const PoseModel m = model({"S_RUN", "S_LIE"});
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  npc.setDirection(30.f);
  npc.setPosition(100, 0, 0);
  npc.updateAnimation(0, true);
  EXPECT_EQ(npc.durtyTranform, 0);
  const auto turned = npc.transform();
  EXPECT_EQ(at(turned), (Vec3{100, 0, 0}));
  EXPECT_EQ(turned.at(0, 0), npc.mkPositionMatrix().at(0, 0));

  // A move alone keeps the turn and takes the new place.
  npc.setPosition(200, 10, 0);
  npc.updateAnimation(0, false);
  // Starts from the earlier matrix and replaces only the three translation entries, so the
  // comparison also fails if a plain move disturbs the turn.
  auto expect = turned;
  expect.set(3, 0, 200);
  expect.set(3, 1, 10);
  expect.set(3, 2, 0);
  EXPECT_EQ(npc.transform(), expect);

  // Lying is aligned to the ground: a new ground under the character, found by the movement's
  // probe, changes nothing until a bit is due. The ramp rises 1 in 2 along x.
  npc.visual.startAnimAndGet(npc, "S_LIE", 0, BS_LIE);
  ASSERT_EQ(npc.bodyStateMasked(), BS_LIE);
  // The ramp enters the world only now, so the transforms compared so far were made before it was
  // there.
  w.setPhysic(std::make_unique<DynamicWorld>(w, game_kit::physics::ramp()));
  bool hasGround = false;
  npc.mvAlgo.dropRay({300, 160, 0}, hasGround);
  ASSERT_TRUE(hasGround);
  const Vec3 slope = npc.mvAlgo.groundNormal();
  // A surface rising 1 in 2 along x has a normal leaning back along x: -0.5 in x for each 1 in y.
  EXPECT_NEAR(slope.x / slope.y, -0.5f, 1e-3f);
  npc.updateAnimation(0, false);
  // The probe has already found the slope, yet without a pending bit the model still has its old,
  // upright transform.
  EXPECT_EQ(npc.transform(), expect);
  // With a move pending the model is rebuilt tilted, not just moved.
  npc.setPosition(300, 160, 0);
  npc.updateAnimation(0, false);
  EXPECT_EQ(npc.lastGroundNormal, slope);
  EXPECT_EQ(npc.transform(), npc.mkPositionMatrix());
  // Tilting the model shortens the height part of its upright axis, so this entry has to differ
  // from the one kept before the ramp.
  EXPECT_NE(npc.transform().at(1, 1), expect.at(1, 1));
  EXPECT_EQ(at(npc.transform()), (Vec3{300, 160, 0}));
}

// The game reads where a character looks from its model's root bone (the senses' view test, the
// head turning towards what it looks at), so a model standing still or playing a sequence looks
// along the heading the character is turned to; and the root's own turn does not turn the bones
// hanging from it, which keep their places in the model's frame (the right hand 30 cm along its x).
TEST(NpcBodyPlacement, TheModelLooksAlongTheHeading) {
  World w("w");
  // With no sequences there is nothing to play, so this model shows the nodes in their rest
  // places.
  const PoseModel still({}, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  const PoseModel running = model({"S_RUN"});
  struct Row {
    float heading;
    bool playing;
  };
  const Row rows[] = {{0, false},    {90, false},  {180, false}, {-90, false}, {33, false}, {-150, false},
                      {0, true},     {90, true},   {180, true},  {-90, true},  {33, true},  {-150, true},
                      {270, true},   {-300, false}};
  constexpr float pi = 3.1415927f;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.heading) + (r.playing ? ", playing" : ", standing still"));
    Npc npc(w, size_t(-1), "");
    npc.setVisual((r.playing ? running : still).skeleton());
    npc.setPosition(100, 0, -40);
    npc.setDirection(r.heading);
    // S_RUN is the only sequence the running model has, so Idle has to resolve to it.
    if (r.playing) ASSERT_TRUE(npc.setAnim(A::Idle));
    npc.updateAnimation(0, true);
    ASSERT_EQ(npc.visual.pose().hasAnim(), r.playing);
    // The remainder folds whole turns away, since the same direction may come back under another
    // number: a view of -90 for a heading of 270 differs by -360, which folds to 0.
    EXPECT_NEAR(std::remainder(npc.visual.viewDirection() - r.heading, 360.f), 0.f, 0.01f);
    if (r.playing) continue;
    // The model's x axis in the world, for a model turned by 90 degrees minus the heading.
    const float h   = r.heading * pi / 180.f;
    // At heading 0 this is (0, 0, -1), so the hand hangs 30 towards negative z; at heading 90 it
    // is (1, 0, 0).
    const Vec3 side = {std::sin(h), 0, -std::cos(h)};
    // Taking the root's place away removes the character's own position, (100, 0, -40), and leaves
    // just the offset that the heading turns.
    const Vec3 hand = npc.mapBone("ZS_RIGHTHAND") - at(npc.visual.pose().rootBone());
    EXPECT_NEAR(hand.x, 30 * side.x, 1e-3f);
    EXPECT_NEAR(hand.y, 0, 1e-3f);
    EXPECT_NEAR(hand.z, 30 * side.z, 1e-3f);
  }
}

// Distances start from the middle of the body, which is the position raised by the height of the
// root, and the distances of qDistTo are squared.
TEST(NpcBodyPlacement, DistancesFromTheRootHeight) {
  World w("w");
  const PoseModel m = model({"S_RUN"});
  Npc a(w, size_t(-1), ""), b(w, size_t(-1), "");
  a.setVisual(m.skeleton());
  b.setVisual(m.skeleton());
  a.setPosition(0, 0, 0);
  b.setPosition(30, 40, 0);
  a.updateAnimation(0, true);
  b.updateAnimation(0, true);
  // The numbers below rest on this height. From the middle at (0, 50, 0), the point (0, 50, 10) is
  // 10 away, squared 100, and the free point at z 20 gives 400.
  ASSERT_EQ(a.visual.pose().rootHeight(), 50.f);
  EXPECT_EQ(a.centerPosition(), (Vec3{0, 50, 0}));
  EXPECT_EQ(a.qDistTo(Vec3{0, 50, 10}), 100.f);
  EXPECT_EQ(a.qDistTo(b), 30.f * 30 + 40 * 40) << "both raised";
  // The cast picks the overload for way points, where having no point counts as a distance of 0.
  EXPECT_EQ(a.qDistTo(static_cast<const WayPoint*>(nullptr)), 0.f);
  const auto& p = w.addFreePoint({0, 50, 20}, {1, 0, 0}, "FP");
  EXPECT_EQ(a.qDistTo(&p), 400.f);
  // Both roots are turned by this character's matrix: equal models cancel out.
  EXPECT_EQ(a.fightDistanceTo(b), (Vec3{-30, -40, 0}));
  Npc bare(w, size_t(-1), "");
  bare.setPosition(0, 0, 100);
  // Here the root height of 50 has no counterpart to cancel it, so it stays in y: (0, 0, 0) raised
  // by 50, minus (0, 0, 100).
  EXPECT_EQ(a.fightDistanceTo(bare), (Vec3{0, 50, -100})) << "a model without skeleton adds nothing";

  // The camera follows the head in first person, else the root.
  const auto head = m.skeleton()->findNode("BIP01 HEAD", Skeleton::none);
  EXPECT_EQ(a.cameraBone(true), at(a.visual.pose().bone(head)));
  EXPECT_EQ(a.cameraBone(false), at(a.visual.pose().rootBone()));
  EXPECT_EQ(a.mapBone("ZS_BELT"), at(a.visual.pose().bone(m.skeleton()->findNode("ZS_BELT", 0))));
  // Without a skeleton there is no head to follow, so even first person falls back to the
  // character's position.
  EXPECT_EQ(bare.cameraBone(true), (Vec3{0, 0, 100}));
}

TEST(NpcBodyVisual, BodyAndHeadMeshNames) {
  struct Row {
    const char *body, *head, *bodyMesh, *headMesh;
  };
  // The body's name ends up with .ASC and the head's with .MMB. A trailing dot is not doubled, so
  // BODY. becomes BODY.ASC, and an empty name stays empty instead of turning into a bare
  // extension.
  const Row rows[] = {
      {"HUM_BODY_NAKED0", "HUM_HEAD_PONY", "HUM_BODY_NAKED0.ASC", "HUM_HEAD_PONY.MMB"},
      {"BODY.", "HEAD.", "BODY.ASC", "HEAD.MMB"},
      {"", "", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.body);
    World w("w");
    const PoseModel m = model({"S_RUN"});
    Npc npc(w, size_t(-1), "");
    npc.setVisual(m.skeleton());
    // Set before the meshes exist, so the checks further down show that setVisualBody hands it on
    // to the new ones.
    npc.setFatness(0.5f);
    npc.durtyTranform = 0;
    // Four different numbers, so that each can be traced: 3 is the head's texture, 4 the teeth, 5
    // the body's texture, and 6 the colour that both meshes share.
    npc.setVisualBody(3, 4, 5, 6, r.body, r.head);
    // Changing the meshes marks the position although nobody moved, so the next animation step has
    // the model's placement to do again.
    EXPECT_EQ(npc.durtyTranform, Npc::TR_Pos);
    EXPECT_EQ(npc.body, r.body);
    EXPECT_EQ(npc.head, r.head);
    const auto& headMesh = npc.visual.headAttach().view;
    const auto& bodyMesh = npc.visual.bodyMesh();
    EXPECT_EQ(headMesh.visualName(), r.headMesh);
    EXPECT_EQ(bodyMesh.visualName(), r.bodyMesh);
    EXPECT_EQ(headMesh.isEmpty(), std::string(r.head).empty());
    // The new meshes take the body's fatness.
    EXPECT_EQ(headMesh.fatness(), 0.5f);
    EXPECT_EQ(bodyMesh.fatness(), 0.5f);
    // The numbers of a mesh are checked only where one was named.
    if (!headMesh.isEmpty()) {
      EXPECT_EQ(headMesh.texVar(), 3);
      EXPECT_EQ(headMesh.teethTex(), 4);
      EXPECT_EQ(headMesh.bodyColor(), 6);
      EXPECT_EQ(bodyMesh.texVar(), 5);
      EXPECT_EQ(bodyMesh.teethTex(), 0);
      EXPECT_EQ(bodyMesh.bodyColor(), 6);
    }
    // The character keeps all four numbers even when the names are empty, so these checks stand
    // outside the condition.
    EXPECT_EQ(npc.vHead, 3);
    EXPECT_EQ(npc.vTeeth, 4);
    EXPECT_EQ(npc.bdColor, 5) << "the body's texture number";
    EXPECT_EQ(npc.vColor, 6) << "the body's colour";
  }
}

// Overlay models of the scheme "HUMANS", each with the base model's node count, as files of the
// resource manager; it logs every name it has no file for.
struct OverlayShelf {
  // Members are built from the top and destroyed from the bottom, so the resource manager is there
  // before the model files and goes after them.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  game_kit::LogCapture log;
  explicit OverlayShelf(const std::vector<std::string>& names) {
    for (const auto& n : names)
      files.character(n, game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()));
    // Drops whatever was logged while the files were being added, so that missedAny sees only what
    // the test itself asked for.
    log.clear();
  }
  // The tests add an overlay and later ask for it through separate calls here, so they rely on one
  // name giving the same skeleton each time.
  static const Skeleton* sk(const std::string& n) { return Resources::loadSkeleton(n + ".MDS"); }
  // The searched text has to stay in step with the resource manager's message, as any other
  // wording would read as nothing missed.
  bool missedAny() const {
    for (const auto& l : log.lines())
      if (l.text.find("unable to load mesh") != std::string::npos) return true;
    return false;
  }
};

// A talent's overlays follow from its level and the model's scheme. The fighting talents choose
// between two overlays, acrobatics switches a single one, and setting a visual works them all out
// again from the stored levels.
TEST(NpcBodyVisual, TalentOverlays) {
  const std::vector<std::string> names = {"HUMANS_1HST1", "HUMANS_1HST2", "HUMANS_2HST1", "HUMANS_2HST2",
                                          "HUMANS_BOWT1", "HUMANS_BOWT2", "HUMANS_CBOWT1", "HUMANS_CBOWT2",
                                          "HUMANS_ACROBATIC"};
  struct Row {
    Talent t;
    const char *first, *second;
  };
  const Row rows[] = {{TALENT_1H, "HUMANS_1HST1", "HUMANS_1HST2"},
                      {TALENT_2H, "HUMANS_2HST1", "HUMANS_2HST2"},
                      {TALENT_BOW, "HUMANS_BOWT1", "HUMANS_BOWT2"},
                      {TALENT_CROSSBOW, "HUMANS_CBOWT1", "HUMANS_CBOWT2"}};
  // Level: whether the first and the second overlay are on afterwards, both on before.
  const std::tuple<int, bool, bool> levels[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& r : rows) {
    for (const auto& [lvl, first, second] : levels) {
      SCOPED_TRACE(std::string(r.first) + " level " + std::to_string(lvl));
      World w("w");
      const PoseModel base = model({"S_RUN"});
      OverlayShelf shelf(names);
      Npc npc(w, size_t(-1), "");
      npc.setVisual(base.skeleton());
      // Both are put on by hand first, so a level has to take off what does not belong to it:
      // level 1 must remove the second overlay, and level 0 must remove both.
      npc.addOverlay(shelf.sk(r.first), 0);
      npc.addOverlay(shelf.sk(r.second), 0);
      npc.setTalentSkill(r.t, lvl);
      npc.invalidateTalentOverlays(r.t);
      EXPECT_EQ(npc.hasOverlay(shelf.sk(r.first)), first);
      EXPECT_EQ(npc.hasOverlay(shelf.sk(r.second)), second);
      // Overlays of talents never expire.
      for (const auto& o : npc.visual.animationSolver().overlays()) EXPECT_EQ(o.time, 0u);
    }
  }
  for (int lvl : {0, 1, 2, 3}) {
    SCOPED_TRACE("acrobat level " + std::to_string(lvl));
    World w("w");
    const PoseModel base = model({"S_RUN"});
    OverlayShelf shelf(names);
    Npc npc(w, size_t(-1), "");
    npc.setVisual(base.skeleton());
    npc.addOverlay(shelf.sk("HUMANS_ACROBATIC"), 0);
    npc.setTalentSkill(TALENT_ACROBAT, lvl);
    npc.invalidateTalentOverlays(TALENT_ACROBAT);
    // Acrobatics has one overlay for every level above 0 tried here, so levels 2 and 3 keep it
    // instead of swapping it as a fighting talent would.
    EXPECT_EQ(npc.hasOverlay(shelf.sk("HUMANS_ACROBATIC")), lvl != 0);
  }
  {
    SCOPED_TRACE("a model without scheme asks for nothing");
    World w("w");
    // The name begins with its underscore, which leaves nothing in front of it to serve as the
    // scheme.
    const PoseModel base = model({"S_RUN"}, "_NOSCHEME");
    OverlayShelf shelf(names);
    Npc npc(w, size_t(-1), "");
    // Learnt before the visual is set, so that setVisual has a talent whose overlay it could look
    // for.
    npc.setTalentSkill(TALENT_1H, 1);
    npc.setVisual(base.skeleton());
    EXPECT_TRUE(npc.visual.animationSolver().overlays().empty());
    EXPECT_FALSE(shelf.missedAny()) << "any name of an empty scheme has no file";
  }
  {
    SCOPED_TRACE("setting the visual rebuilds every talent");
    World w("w");
    const PoseModel base = model({"S_RUN"});
    OverlayShelf shelf(names);
    Npc npc(w, size_t(-1), "");
    npc.setTalentSkill(TALENT_1H, 2);
    npc.setTalentSkill(TALENT_CROSSBOW, 1);
    npc.setTalentSkill(TALENT_ACROBAT, 5);
    // The levels were stored while there was no model, so this call has to produce the overlays:
    // 1H at level 2 gives HUMANS_1HST2, crossbow at level 1 gives HUMANS_CBOWT1, and acrobat at
    // level 5 gives its only one.
    npc.setVisual(base.skeleton());
    std::vector<std::string> on;
    for (const auto& o : npc.visual.animationSolver().overlays()) on.emplace_back(o.skeleton->name());
    // The whole list is compared, so a surplus overlay or a different order fails as well.
    EXPECT_EQ(on, (std::vector<std::string>{"HUMANS_1HST2.MDS", "HUMANS_CBOWT1.MDS", "HUMANS_ACROBATIC.MDS"}));
  }
}

TEST(NpcBodyVisual, TimedOverlaysExpireFromNow) {
  World w("w");
  const PoseModel base = model({"S_RUN"});
  OverlayShelf shelf({"HUMANS_DRUNK"});
  Npc npc(w, size_t(-1), "");
  npc.setVisual(base.skeleton());
  // The clock is moved off 0 so that an end time counted from now differs from the bare duration.
  w.setTickCount(1000);
  npc.addOverlay("HUMANS_DRUNK.MDS", 500);
  EXPECT_TRUE(npc.hasOverlay("HUMANS_DRUNK.MDS"));
  ASSERT_EQ(npc.visual.animationSolver().overlays().size(), 1u);
  // What is stored is the tick at which the overlay ends, 1000 + 500 = 1500, not the time it has
  // left.
  EXPECT_EQ(npc.visual.animationSolver().overlays()[0].time, 1500u);
  // One tick past the end, so the animation step that follows drops the overlay.
  w.setTickCount(1501);
  npc.updateAnimation(16);
  EXPECT_FALSE(npc.hasOverlay("HUMANS_DRUNK.MDS"));
  // A time of 0 sets no end, so this overlay has to be taken off by name.
  npc.addOverlay("HUMANS_DRUNK.MDS", 0);
  npc.delOverlay("HUMANS_DRUNK.MDS");
  EXPECT_FALSE(npc.hasOverlay("HUMANS_DRUNK.MDS"));
  EXPECT_FALSE(npc.hasOverlay("HUMANS_NOTHERE.MDS"));
}

// bodyState reduces what is going on to one state, while hasState compares against the full state,
// modifiers included. An object in use comes first in bodyState, but hasState accepts either the
// object's state or the pose's.
TEST(NpcBodyAnim, BodyStateFromObjectOrPose) {
  World w("w");
  const PoseModel m = model({"S_RUN", "S_WALKL", "S_DRUNK"});
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  EXPECT_EQ(npc.bodyState(), BS_NONE);
  npc.visual.startAnimAndGet(npc, "S_DRUNK", 0, BodyState(BS_WALK | BS_MOD_DRUNK));
  EXPECT_EQ(npc.bodyState(), BS_WALK) << "the pose's strongest masked layer";
  EXPECT_TRUE(npc.hasState(BodyState(BS_WALK | BS_MOD_DRUNK)));
  // The pose was started as a walk with the drunk modifier, so a plain walk is a different state
  // here, even though bodyState has just answered BS_WALK.
  EXPECT_FALSE(npc.hasState(BS_WALK));
  // hasStateFlag asks about bits inside the state, so the query need not equal the state as a
  // whole.
  EXPECT_TRUE(npc.hasStateFlag(BodyState(BS_FLAG_INTERRUPTABLE | BS_MOD_DRUNK)));

  // At a usable object its state tells over the pose's, and it also answers the state tests; in a
  // world without a script that is the plain use of an object.
  Interactive bench;
  npc.currentInteract = &bench;
  EXPECT_EQ(npc.bodyState(), BS_MOBINTERACT);
  EXPECT_EQ(npc.bodyStateMasked(), BS_MOBINTERACT);
  EXPECT_TRUE(npc.hasState(BS_MOBINTERACT));
  EXPECT_TRUE(npc.hasState(BodyState(BS_WALK | BS_MOD_DRUNK))) << "the pose still answers";
  EXPECT_FALSE(npc.isRotationAllowed());
  npc.currentInteract = nullptr;  // the object goes before the character that would let go of it
}

TEST(NpcBodyAnim, AnimationsTakeTheWaterWalkMode) {
  const PoseModel m = model({"S_RUN", "S_RUNL", "S_WALKL", "S_WALKWL", "S_SWIMF", "S_DIVE", "S_SWIM"});
  struct Row {
    const char* name;
    MoveAlgo::State moving;
    WalkBit wlk;
    const char* seq;
    uint32_t bs;
  };
  // Water wins over the chosen walk mode: wading in run mode plays S_WALKWL, though the body state
  // stays BS_RUN. On land the mode alone decides between S_WALKL and S_RUNL.
  const Row rows[] = {
      {"diving", MoveAlgo::Dive, WM_Walk, "S_DIVE", BS_DIVE},
      {"swimming", MoveAlgo::Swim, WM_Walk, "S_SWIMF", BS_SWIM},
      {"wading", MoveAlgo::InWater, WM_Run, "S_WALKWL", BS_RUN},
      {"walking", MoveAlgo::Run, WM_Walk, "S_WALKL", BS_WALK},
      {"running", MoveAlgo::Run, WM_Run, "S_RUNL", BS_RUN},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "");
    npc.setVisual(m.skeleton());
    // Forced by hand, and before the animation is requested, because the movement state of that
    // moment picks the sequence.
    npc.mvAlgo.setState(r.moving);
    npc.setWalkMode(r.wlk);
    EXPECT_TRUE(npc.hasAnim(A::Move));
    const auto* sq = npc.setAnimAngGet(A::Move);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(npc.bodyState(), r.bs);
  }
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  EXPECT_TRUE(npc.hasSwimAnimations());
  // Having S_SWIM alone does not count as being able to swim.
  const PoseModel noSwimF = model({"S_RUN", "S_SWIM"});
  npc.setVisual(noSwimF.skeleton());
  EXPECT_FALSE(npc.hasSwimAnimations());
}

TEST(NpcBodyAnim, FallingDeepIsTheLongFallInTheAir) {
  const PoseModel m = model({"S_RUN", "S_FALL", "S_FALLB", "S_FALLDN", "S_JUMP"});
  struct Row {
    const char* name;
    MoveAlgo::State moving;
    const char* playing;
    bool deep;
  };
  // Two things must hold together: the character is in the air or falling, and S_FALL or S_FALLB
  // is playing. The short fall and the jump fail the second; a long fall still playing on the
  // ground or on a slide fails the first.
  const Row rows[] = {
      {"in the air, the long fall", MoveAlgo::InAir, "S_FALL", true},
      {"falling, the long fall backwards", MoveAlgo::Falling, "S_FALLB", true},
      {"falling, the short fall", MoveAlgo::Falling, "S_FALLDN", false},
      {"in the air, jumping", MoveAlgo::InAir, "S_JUMP", false},
      {"on the ground, the long fall still playing", MoveAlgo::Run, "S_FALL", false},
      {"sliding, the long fall still playing", MoveAlgo::Slide, "S_FALL", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "", NpcProcessPolicy::Player);
    npc.setVisual(m.skeleton());
    // Every row starts its sequence as BS_FALL, so the body state cannot be what separates a deep
    // fall from the others.
    ASSERT_NE(npc.visual.startAnimAndGet(npc, r.playing, 0, BS_FALL), nullptr);
    npc.mvAlgo.setState(r.moving);
    EXPECT_EQ(npc.isFallingDeep(), r.deep);
    EXPECT_EQ(npc.isRotationAllowed(), !r.deep) << "the player turns in the air, not in a deep fall";
  }
}

TEST(NpcBodyAnim, ItemUseOnlyStanding) {
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN", "S_RUNL"});
  // The scheme is part of the sequence name, so POTION leads to this transition from standing to
  // the first stage. At 20 frames and 10 frames a second it lasts roughly 2000 ms, which matters
  // for the wait time below.
  anims.push_back({.name = "T_POTION_STAND_2_S0", .next = "S_POTION_S0", .frames = 20, .fps = 10});
  anims.push_back({.name = "S_POTION_S0", .next = "S_POTION_S0"});
  const PoseModel m(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  w.setTickCount(100);
  // An empty scheme needs no animation and succeeds at once.
  EXPECT_TRUE(npc.setAnimItem("", 0));
  // Running: it stands first and asks again later.
  npc.setAnimAngGet(A::Move);
  EXPECT_FALSE(npc.setAnimItem("POTION", 1));
  EXPECT_TRUE(npc.visual.pose().isInAnim("S_RUN"));
  // By now the character stands, so this refusal comes from the missing sequence and not from
  // running.
  EXPECT_FALSE(npc.setAnimItem("SCROLL", 1)) << "a scheme the model lacks";
  // The wait only ever grows here: tick 100 plus the transition's roughly 2000 ms ends well before
  // 5000, so 5000 has to survive the call.
  npc.aniWaitTime = 5000;
  EXPECT_TRUE(npc.setAnimItem("POTION", 1));
  EXPECT_EQ(npc.aniWaitTime, 5000u) << "never lowered";
  npc.visual.startAnimAndGet(npc, A::NoAnim, 0, WeaponState::NoWeapon, WM_Run);
  npc.setAnimAngGet(A::Idle);
  // With the old wait gone, the next request sets it from the clock: tick 100 plus the length of
  // the transition.
  npc.aniWaitTime = 0;
  ASSERT_TRUE(npc.setAnimItem("POTION", 1));
  EXPECT_EQ(npc.aniWaitTime, 100u + uint64_t(m.seq("T_POTION_STAND_2_S0")->totalTime()));
}

TEST(NpcBodyAnim, TurningAndRotation) {
  const PoseModel m = model({"S_RUN", "S_RUNL", "S_WALKL", "T_1HSFINISH", "S_HANG", "S_FALL"});
  struct Row {
    const char* name;
    const char* playing;
    uint32_t bs;
    WeaponState weapon;
    bool inAir, player, atObject;
    bool allowed;
  };
  // Several refusals stand next to their nearest allowed case. T_1HSFINISH blocks turning with W1H
  // but not unarmed, and being in the air blocks others but not the player, until S_FALL makes it
  // a deep fall.
  const Row rows[] = {
      {"standing", "S_RUN", BS_STAND, WeaponState::NoWeapon, false, false, false, true},
      {"finishing with a weapon", "T_1HSFINISH", BS_HIT, WeaponState::W1H, false, false, false, false},
      {"the same move unarmed", "T_1HSFINISH", BS_HIT, WeaponState::NoWeapon, false, false, false, true},
      {"climbing", "S_HANG", BS_CLIMB, WeaponState::NoWeapon, false, false, false, false},
      {"lying", "S_HANG", BS_LIE, WeaponState::NoWeapon, false, false, false, false},
      {"in the air", "S_RUN", BS_STAND, WeaponState::NoWeapon, true, false, false, false},
      {"the player in the air", "S_RUN", BS_STAND, WeaponState::NoWeapon, true, true, false, true},
      {"the player falling deep", "S_FALL", BS_FALL, WeaponState::NoWeapon, true, true, false, false},
      {"at an object", "S_RUN", BS_STAND, WeaponState::NoWeapon, false, false, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "", r.player ? NpcProcessPolicy::Player : NpcProcessPolicy::AiNormal);
    npc.setVisual(m.skeleton());
    npc.visual.setToFightMode(r.weapon);
    ASSERT_NE(npc.visual.startAnimAndGet(npc, r.playing, 0, BodyState(r.bs)), nullptr);
    if (r.inAir) npc.mvAlgo.setState(MoveAlgo::InAir);
    Interactive obj;
    if (r.atObject) npc.currentInteract = &obj;
    EXPECT_EQ(npc.isRotationAllowed(), r.allowed);
    npc.currentInteract = nullptr;  // the object goes before the character that would let go of it
  }

  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  npc.setWalkMode(WM_Walk);
  npc.setAnimAngGet(A::Move);
  ASSERT_EQ(npc.bodyStateMasked(), BS_WALK);
  // The refused call itself ends the walk, which is why the same call succeeds when it is made
  // again two lines on.
  EXPECT_FALSE(npc.prepareTurn()) << "walking does not turn in place";
  EXPECT_TRUE(npc.visual.pose().isInAnim("S_WALKL") == false);
  EXPECT_TRUE(npc.prepareTurn()) << "no longer walking";
  Interactive obj;
  npc.currentInteract = &obj;
  // prepareTurn agrees even at an object, while isRotationAllowed refuses there in the rows above,
  // so one cannot stand in for the other.
  EXPECT_TRUE(npc.prepareTurn());
  npc.currentInteract = nullptr;  // the object goes before the character that would let go of it
}

// The head turns towards a target at a limited speed, measured against the model's view direction,
// and swings back to the middle when the target is too far round.
TEST(NpcBodyAnim, HeadLookAt) {
  World w("w");
  const PoseModel m = model({"S_RUN"});
  Npc npc(w, size_t(-1), "");
  npc.setVisual(m.skeleton());
  npc.updateAnimation(0, true);
  // The model looks along the character's heading (TheModelLooksAlongTheHeading).
  const float view = npc.visual.viewDirection();
  struct Row {
    const char* name;
    float yawDeg, dy, dist;
    uint64_t dt;
    float yaw, pitch;
  };
  // In 50 ms the head covers 10 of the 30 degrees, or 200 a second; 1000 ms is enough to arrive. A
  // target 1000 up at a distance of 10 would need about 89 degrees of pitch, so the limit of 20
  // applies.
  const Row rows[] = {
      {"a little to the side, slowly", 30, 0, 100, 50, 10, 0},
      {"a little to the side, long enough", 30, 0, 100, 1000, 30, 0},
      {"far above: pitch held at 20", 0, 1000, 10, 1000, 0, 20},
      {"far below: pitch held at -20", 0, -1000, 10, 1000, 0, -20},
      {"behind: the head returns", 100, 50, 100, 1000, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // One character serves all rows and each step starts from the rotation the head already has,
    // so it is put straight first.
    npc.visual.setHeadRotation(0, 0);
    // From the middle a return would not show, so this row begins with the head turned to 40 and
    // 15.
    if (std::string(r.name).rfind("behind", 0) == 0) npc.visual.setHeadRotation(40, 15);
    // yaw = view direction − atan2(dz, dx): the target lies at atan2 = view − yaw.
    const float a = (view - r.yawDeg) * 3.1415927f / 180.f;
    // The answer is false in every row, whether or not the head has arrived, so the result has to
    // be read from headRotation.
    EXPECT_FALSE(npc.implLookAt(std::cos(a) * r.dist, r.dy, std::sin(a) * r.dist, r.dt));
    EXPECT_NEAR(npc.visual.headRotation().x, r.yaw, 1e-3);
    EXPECT_NEAR(npc.visual.headRotation().y, r.pitch, 1e-3);
  }
}

}  // namespace
