/*
 * Checks what happens to a character's torch when it is lit, put out or dropped, and which body
 * state wins when several apply. A test builds a pose model, places a character with that skeleton
 * in the fixture's world, drives the character directly and reads back its overlays, the world's
 * items or its state. World, script and torch overlay are shared through the fixture, whose set-up
 * has to bind the script first, since characters and expected items are found by symbol name.
 */
#include "gamescriptfixture.h"

#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/modelfiles.h>
#include <skarda/vobs/mob.h>
#include <skarda/world/visual.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Op   = skarda::DaedalusOpcode;
using Vec3 = Vantor::Vec3;

// The translation stands under first index 3, so two transforms can be compared by place whatever
// their rotation.
Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

// A game script with both torch items, the dead and unconscious states, one character, and
// benches among the objects one sits at.
class NpcBodyScripted : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    // The bench's scheme has to stand in this list, or sitting at it would not give BS_SIT.
    s.string_const("MOB_SIT", {"BENCH"});
    // Each body returns at once: the items need to exist as symbols, which the drop test compares
    // with the class of the dropped item.
    for (const char* n : {"ITLSTORCHBURNING", "ITLSTORCHBURNED"}) {
      s.instance(n, "C_ITEM", n);
      s.code().label(n).op(Op::RSR);
    }
    for (const char* fn : {"ZS_DEAD", "ZS_UNCONSCIOUS"}) {
      s.function(fn);
      s.code().label(fn).op(Op::RSR);
    }
    s.instance("NPC_TORCH", "C_NPC", "NPC_TORCH");
    s.code().label("NPC_TORCH").op(Op::RSR);
    gs = bind(s);
    world.setScript(gs.get());
    // The overlay a lit torch puts on, as a file the game's resource manager reads by name.
    torchOverlay = files.character("HUMANS_TORCH", game_kit::loopAnims({"S_RUN"}),
                                   game_kit::namedHierarchy(game_kit::characterNodes()));
    ASSERT_NE(torchOverlay, nullptr);
  }

  // A model of the given nodes.
  static std::unique_ptr<game_kit::PoseModel> model(const std::vector<std::string>& nodes) {
    return std::make_unique<game_kit::PoseModel>(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(nodes),
                                                 "HUMANS");
  }

  // Callers declare the model before the character, so the character, which was given the model's
  // skeleton, is destroyed first.
  std::unique_ptr<Npc> character(const game_kit::PoseModel& m) {
    auto n = std::make_unique<Npc>(world, gs->findSymbolIndex("NPC_TORCH"), "");
    n->setVisual(m.skeleton());
    n->setPosition(500, 0, 0);
    n->updateAnimation(0, true);
    return n;
  }

  World world{"TORCH.ZEN"};
  std::unique_ptr<GameScript> gs;
  game_kit::ModelFiles files;
  const Skeleton* torchOverlay = nullptr;
};

// toggleTorch returns the state it leaves behind: true after lighting, false after putting out.
TEST_F(NpcBodyScripted, ToggleLightsAndPutsOut) {
  auto m   = model(game_kit::characterNodes());
  auto npc = character(*m);
  EXPECT_TRUE(npc->toggleTorch());
  EXPECT_TRUE(npc->isUsingTorch());
  EXPECT_TRUE(npc->hasOverlay(torchOverlay));
  EXPECT_EQ(npc->visual.torchBone(), m->skeleton()->findNode("ZS_LEFTHAND", Skeleton::none));
  // Lighting a lit torch changes nothing, not even the overlay list.
  npc->setTorch(true);
  EXPECT_EQ(npc->visual.animationSolver().overlays().size(), 1u);
  EXPECT_FALSE(npc->toggleTorch());
  EXPECT_FALSE(npc->isUsingTorch());
  EXPECT_FALSE(npc->hasOverlay(torchOverlay));
}

TEST_F(NpcBodyScripted, DropLeavesTheItemInTheLeftHand) {
  std::vector<std::string> without = game_kit::characterNodes();
  without.erase(std::find(without.begin(), without.end(), "ZS_LEFTHAND"));
  // Models whose left hand is the last node the pose holds, and the first one beyond it.
  std::vector<std::string> inside = without, beyond = without;
  while (inside.size() < Pose::maxBones - 1) inside.push_back("FILL" + std::to_string(inside.size()));
  // At this point inside holds maxBones - 1 nodes. Its hand then gets index maxBones - 1, the last
  // one the pose has; in beyond the extra filler takes that index and the hand gets maxBones.
  beyond = inside;
  inside.push_back("ZS_LEFTHAND");
  beyond.push_back("FILL_LAST");
  beyond.push_back("ZS_LEFTHAND");
  ASSERT_EQ(inside.size(), Pose::maxBones);
  ASSERT_EQ(beyond.size(), Pose::maxBones + 1);

  enum Place { Hand, Object, None };
  struct Row {
    const char* name;
    std::vector<std::string> nodes;
    bool burnout;
    Place place;
    const char* item;
  };
  const Row rows[] = {
      {"burnt out", game_kit::characterNodes(), true, Hand, "ITLSTORCHBURNED"},
      {"still burning", game_kit::characterNodes(), false, Hand, "ITLSTORCHBURNING"},
      {"no left hand", without, true, None, nullptr},
      {"the hand is the pose's last bone", inside, true, Hand, "ITLSTORCHBURNED"},
      {"the hand lies beyond the pose's bones", beyond, true, Object, "ITLSTORCHBURNED"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto m          = model(r.nodes);
    auto npc        = character(*m);
    // The rows share one world and their items pile up, so counts are relative: n0 is 0, 1, 2, 2
    // and 3 over the five rows, and the new item stands at index n0.
    const size_t n0 = world.objects().itmCount();
    npc->setTorch(true);
    ASSERT_TRUE(npc->isUsingTorch());
    npc->dropTorch(r.burnout);
    EXPECT_FALSE(npc->isUsingTorch());
    EXPECT_FALSE(npc->hasOverlay(torchOverlay));
    if (r.place == None) {
      EXPECT_EQ(world.objects().itmCount(), n0);
      continue;
    }
    ASSERT_EQ(world.objects().itmCount(), n0 + 1);
    const Item* it = world.objects().itmById(n0);
    EXPECT_EQ(it->clsId(), gs->findSymbolIndex(r.item));
    EXPECT_EQ(size_t(it->handle().owner), gs->findSymbolIndex("NPC_TORCH"));
    const Pose& pose   = npc->visual.pose();
    const size_t hand  = m->skeleton()->findNode("ZS_LEFTHAND", Skeleton::none);
    // The bone matrix is used as it stands, with no character transform applied, so pose and item
    // have to share one space.
    const Vec3 expect  = r.place == Hand ? at(pose.bone(hand)) : at(npc->transform());
    EXPECT_EQ(at(it->transform()), expect);
    // Keeps the check above from passing by chance: a hand at the character's own place, or a
    // character at zero, would prove nothing.
    EXPECT_NE(expect, r.place == Hand ? at(npc->transform()) : Vec3{}) << "the two places differ";
  }
}

TEST_F(NpcBodyScripted, NothingToDropWithoutALitTorch) {
  auto m   = model(game_kit::characterNodes());
  auto npc = character(*m);
  npc->dropTorch(true);
  EXPECT_EQ(world.objects().itmCount(), 0u);
  // A character with no script symbol and no visual must also get through the drop without an
  // item.
  Npc bare(world, size_t(-1), "");
  bare.dropTorch(false);
  EXPECT_EQ(world.objects().itmCount(), 0u);
}

TEST_F(NpcBodyScripted, BodyStateAsksTheScriptFirst) {
  auto m   = model(game_kit::characterNodes());
  auto npc = character(*m);
  // BS_STAND comes from this animation and is the answer left when neither a script state nor a
  // bench applies.
  npc->visual.startAnimAndGet(*npc, "S_RUN", 0, BS_STAND);
  // A bench of the level: its record names the model, whose name is the scheme the script seats.
  ASSERT_NE(files.model("BENCH_1_OC.MDL", {}, {"BIP01", "ZS_POS0"}), nullptr);
  skarda::VInteractiveObject rec;
  rec.type         = skarda::VirtualObjectType::oCMobInter;
  rec.visual       = std::make_shared<skarda::Visual>();
  rec.visual->type = skarda::VisualType::MODEL;
  rec.visual->name = "BENCH_1_OC.ASC";
  Interactive bench(world, rec, Vob::Startup);
  ASSERT_EQ(bench.schemeName(), "BENCH");
  struct Row {
    const char* name;
    const char* state;
    bool atBench;
    BodyState expect;
  };
  const Row rows[] = {
      {"dead at a bench", "ZS_DEAD", true, BS_DEAD},
      {"unconscious at a bench", "ZS_UNCONSCIOUS", true, BS_UNCONSCIOUS},
      {"at a bench", nullptr, true, BS_SIT},
      {"standing", nullptr, false, BS_STAND},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A row without a state assigns an empty ScriptFn, which also clears the state of the row
    // before.
    npc->aiState.funcIni  = r.state != nullptr ? ScriptFn(gs->findSymbolIndex(r.state)) : ScriptFn();
    npc->currentInteract = r.atBench ? &bench : nullptr;
    EXPECT_EQ(npc->bodyState(), r.expect);
  }
  // The state tests read the bench's state too: sitting leaves the hands free but cannot be
  // interrupted (the standing pose, with both flags, matches neither flag alone).
  npc->aiState.funcIni = ScriptFn();
  npc->currentInteract = &bench;
  EXPECT_EQ(npc->bodyStateMasked(), BS_SIT);
  EXPECT_TRUE(npc->hasState(BS_SIT));
  EXPECT_TRUE(npc->hasStateFlag(BS_FLAG_FREEHANDS));
  EXPECT_FALSE(npc->hasStateFlag(BS_FLAG_INTERRUPTABLE));
  EXPECT_FALSE(npc->isRotationAllowed());
  // The bench was declared after the character and is destroyed first, so the character must not
  // keep a pointer to it.
  npc->currentInteract = nullptr;
}

}  // namespace
