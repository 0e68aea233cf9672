#include "../shell/morrakfixture.h"

#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/visualfx.h"
#include "graphics/worldview.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/graphics/lastingeffect.h>
#include <game_kit/heardsounds.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using game_kit::PoseModel;

PoseModel model() {
  return PoseModel(game_kit::loopAnims({"S_RUN", "S_RUNL"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                   "HUMANS");
}

// A slot's id and the preferred time of its effect, which tells one effect from another.
struct Slot {
  int32_t id;
  uint64_t prefTime;
  uint64_t timeUntil;
  bool noSlot;
  bool operator==(const Slot&) const = default;
};

std::vector<Slot> slots(const MdlVisual& v) {
  std::vector<Slot> r;
  for (const auto& s : v.effectSlots()) r.push_back({s.id, s.view.effectPrefferedTime(), s.timeUntil, s.noSlot});
  return r;
}

struct Fixture {
  PoseModel m = model();
  World w{"w"};
  MdlVisual v;
  Fixture() {
    v.setVisual(m.skeleton());
    w.setTickCount(1000);
  }
  void start(int32_t id, uint64_t prefTime, bool noSlot) {
    v.startEffect(w, game_kit::lastingEffect(w, prefTime), id, noSlot);
  }
};

TEST(MdlVisualSlotTest, StartsTakeOverReplaceableSlotsOfTheirId) {
  struct Row {
    const char* name;
    std::vector<std::pair<int32_t, bool>> starts;  // id and noSlot, effect k lasting 10 (k + 1) ms
    std::vector<Slot> expect;
  };
  const Row rows[] = {
      {"one id twice keeps one slot with the second effect", {{3, false}, {3, false}}, {{3, 20, 1020, false}}},
      {"other ids append", {{3, false}, {4, false}}, {{3, 10, 1010, false}, {4, 20, 1020, false}}},
      {"a slot that may not be replaced stays", {{3, true}, {3, false}}, {{3, 10, 1010, true}, {3, 20, 1020, false}}},
      {"the new start's own flag takes no part in the match", {{3, false}, {3, true}}, {{3, 20, 1020, false}}},
      {"the first replaceable slot of the id takes it",
       {{3, true}, {3, false}, {3, false}},
       {{3, 10, 1010, true}, {3, 30, 1030, false}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    for (size_t k = 0; k < r.starts.size(); ++k) f.start(r.starts[k].first, 10 * (k + 1), r.starts[k].second);
    EXPECT_EQ(slots(f.v), r.expect);
    // Each slot's effect is bound to the model it sits on.
    for (const auto& s : f.v.effectSlots()) {
      EXPECT_EQ(s.view.boundPose(), &f.v.pose());
      EXPECT_EQ(s.view.boundSkeleton(), f.m.skeleton());
      EXPECT_EQ(s.view.emitterMesh(), &f.v.bodyMesh());
    }
  }
}

TEST(MdlVisualSlotTest, WithoutSkeletonTheEffectIsDropped) {
  World w("w");
  MdlVisual v;
  v.startEffect(w, game_kit::lastingEffect(w, 50), 1, false);
  v.startEffect(w, game_kit::lastingEffect(w, 50), 0, true);
  EXPECT_TRUE(v.effectSlots().empty());
}

TEST(MdlVisualSlotTest, StopsRemoveTheFirstMatchAndMoveTheLastSlot) {
  Fixture f;
  VisualFx fire, ice;
  f.start(1, 10, false);
  f.start(2, 20, true);
  f.v.startEffect(f.w, Effect(fire, f.w, {}, SpellFxKey::Count), 7, true);
  f.start(4, 40, false);
  f.v.startEffect(f.w, Effect(fire, f.w, {}, SpellFxKey::Count), 8, true);

  // By id, whatever the slot's flag: the last slot fills the gap.
  f.v.stopEffect(2);
  std::vector<int32_t> ids;
  for (const auto& s : f.v.effectSlots()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 8, 7, 4}));
  // By definition: the first slot built from it.
  f.v.stopEffect(fire);
  ids.clear();
  for (const auto& s : f.v.effectSlots()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 4, 7}));
  // Nothing matches: nothing changes.
  f.v.stopEffect(ice);
  f.v.stopEffect(99);
  EXPECT_EQ(f.v.effectSlots().size(), 3u);
}

TEST(MdlVisualSlotTest, UpdateExpiresAndTicksSlots) {
  struct Row {
    const char* name;
    uint64_t now;
    std::vector<int32_t> left;
  };
  // Slot 1 runs until 1010, slot 2 until 1100, slot 3 has no time of its own (0), slot 4 until 1010.
  const Row rows[] = {
      {"a slot without a time of its own goes at once", 1000, {1, 2, 4}},
      {"up to the slot's time it stays", 1010, {1, 2, 4}},
      {"past it, each gap filled from the end is looked at again", 1011, {2}},
      {"and at last none", 1101, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    f.start(1, 10, false);
    f.start(2, 100, false);
    f.start(3, 0, false);
    f.start(4, 10, true);
    ASSERT_EQ(f.v.effectSlots()[2].timeUntil, 0u);
    f.w.setTickCount(r.now);
    f.v.updateAnimation(nullptr, nullptr, f.w, 16, false);
    std::vector<int32_t> ids;
    for (const auto& s : f.v.effectSlots()) {
      ids.push_back(s.id);
      EXPECT_EQ(s.view.timeRun(), 16u) << "the slots that stay are ticked once";
    }
    EXPECT_EQ(ids, r.left);
  }
  // An effect without a time of its own survives an update at time 0, ticked, and no later one.
  Fixture f;
  f.w.setTickCount(0);
  f.start(3, 0, false);
  f.v.updateAnimation(nullptr, nullptr, f.w, 5, false);
  ASSERT_EQ(f.v.effectSlots().size(), 1u);
  EXPECT_EQ(f.v.effectSlots()[0].view.timeRun(), 5u);
  f.w.setTickCount(1);
  f.v.updateAnimation(nullptr, nullptr, f.w, 1, false);
  EXPECT_TRUE(f.v.effectSlots().empty());
}

TEST(MdlVisualSlotTest, ATimeBeyondTheClockRunsToItsEnd) {
  Fixture f;
  f.start(1, std::numeric_limits<uint64_t>::max() - 10, false);
  EXPECT_EQ(f.v.effectSlots()[0].timeUntil, std::numeric_limits<uint64_t>::max());
  f.w.setTickCount(std::numeric_limits<uint64_t>::max() - 1);
  f.v.updateAnimation(nullptr, nullptr, f.w, 1, false);
  EXPECT_EQ(f.v.effectSlots().size(), 1u);
}

TEST(MdlVisualSlotTest, StoppingEverythingClearsTheSlots) {
  Fixture f;
  Npc npc(f.w, size_t(-1), "");
  f.start(1, 10, false);
  f.start(0, 10, true);
  f.v.stopAnim(npc, "S_RUNL");
  EXPECT_EQ(f.v.effectSlots().size(), 2u) << "a named stop keeps them";
  f.v.stopAnim(npc, "");
  EXPECT_TRUE(f.v.effectSlots().empty());
  // And the model stands again.
  ASSERT_EQ(f.v.pose().layers().size(), 1u);
  EXPECT_EQ(f.v.pose().layers()[0].seq->name, "S_RUN");
}

TEST(MdlVisualSlotTest, UpdateReposesTheBodyOnlyWhenThePoseChanged) {
  Fixture f;
  Npc npc(f.w, size_t(-1), "");
  f.v.setBody(npc, MeshObjects::Mesh("BODY.ASC"), 0);
  ASSERT_NE(f.v.startAnimAndGet(npc, "S_RUNL", 0, BS_RUN), nullptr);
  auto at = Vantor::Matrix4x4::mkIdentity();
  at.translate(0, 0, 300);
  f.v.setObjMatrix(at, false);
  const size_t before = f.v.bodyMesh().poseCount();
  f.w.setTickCount(1100);
  EXPECT_TRUE(f.v.updateAnimation(&npc, nullptr, f.w, 100, false));
  EXPECT_EQ(f.v.bodyMesh().poseCount(), before + 1);
  EXPECT_EQ(f.v.bodyMesh().posedBy(), &f.v.pose());
  EXPECT_EQ(f.v.bodyMesh().objMatrix(), at);
  // The pose took the object matrix with the step.
  EXPECT_EQ(f.v.pose().rootBone().at(3, 2), 300.f);
  EXPECT_FALSE(f.v.updateAnimation(&npc, nullptr, f.w, 0, false));
  EXPECT_EQ(f.v.bodyMesh().poseCount(), before + 1) << "an unchanged pose is not handed on";
  EXPECT_TRUE(f.v.updateAnimation(&npc, nullptr, f.w, 0, true));
  EXPECT_EQ(f.v.bodyMesh().poseCount(), before + 2);
}

// A game object to play the model's sounds, which are told apart by name.
class MdlVisualSlotSounds : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    heard.install(*morrak);
  }
  game_kit::HeardSounds heard;
};

TEST_F(MdlVisualSlotSounds, UpdatePlaysEventsOnlyInTheirRanges) {
  game_kit::AnimSpec fire{.name = "S_FIRE", .next = "S_FIRE", .frames = 10, .fps = 10};
  fire.sfx = {{2, "FIRE_CRACKLE", 1500, false}};
  // A stop event: it shows whether the step reached the particle events at all.
  fire.pfxStop = {{2, 5}};
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN"}, fire}, game_kit::namedHierarchy(game_kit::characterNodes()),
                    "HUMANS");
  struct Row {
    const char* name;
    float x;
    bool heard;
  };
  const Row rows[] = {{"beside the listener and the viewer", 100, true}, {"far from both", 100000, false}};
  // Without a sound output (a Windows machine without OpenAL32.dll) nothing is heard: the particle
  // ranges are checked all the same and the test ends skipped.
  const bool audible = vantor_kit::openAlLibraryPresent();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "");
    // Without a camera the listener stands where the player does: at the origin.
    w.sound().tick(npc);
    MdlVisual v;
    v.setVisual(m.skeleton());
    auto at = Vantor::Matrix4x4::mkIdentity();
    at.translate(r.x, 0, 0);
    v.setObjMatrix(at, false);
    // The pose's last update before the start: the first step counts from the layer's start.
    w.setTickCount(1000);
    v.updateAnimation(&npc, nullptr, w, 0, false);
    ASSERT_NE(v.startAnimAndGet(npc, "S_FIRE", 0, BS_STAND), nullptr);
    v.startEffect(w, game_kit::lastingEffect(w, 100000), 5, false);
    w.setTickCount(1350);
    v.updateAnimation(&npc, nullptr, w, 350, false);
    if (audible)
      EXPECT_EQ(heard.playingNames(w.sound()),
                r.heard ? std::vector<std::string>{"FIRE_CRACKLE"} : std::vector<std::string>{});
    const bool near = w.isInPfxRange({r.x, 0, 0});
    if (!r.heard) EXPECT_FALSE(near);
    EXPECT_EQ(v.effectSlots().size(), near ? 0u : 1u);
  }
  // While the particle system measures no range, no point is near and only the far case holds.
  if (!audible) GTEST_SKIP() << "no OpenAL32.dll here: no sound is played to hear";
}

}  // namespace
