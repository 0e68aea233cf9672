/*
 * Checks how the particle events of animations become effect slots of an MdlVisual. The models
 * carry start and stop events on numbered frames, and a sequence's processPfx runs those whose
 * frames begin within the given span of time. One test goes through Pose, which does this for its
 * layers, counting from its last update. The visual needs its skeleton set before a step, or the
 * step leaves no slot.
 */
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;

// position carries the name of the skeleton node the effect hangs on, not a coordinate.
skarda::MdsParticleEffect start(int32_t frame, int32_t index, std::string name, std::string node = "BIP01") {
  skarda::MdsParticleEffect p;
  p.frame    = frame;
  p.index    = index;
  p.name     = std::move(name);
  p.position = std::move(node);
  return p;
}

skarda::MdsParticleEffectStop stop(int32_t frame, int32_t index) { return {frame, index}; }

// The ids of the visual's effect slots, in slot order.
std::vector<int32_t> slotIds(const MdlVisual& v) {
  std::vector<int32_t> r;
  for (const auto& s : v.effectSlots()) r.push_back(s.id);
  return r;
}

// One sequence of 30 frames at 10 frames a second: frame f plays from 100 f ms after the start.
PoseModel modelWith(AnimSpec spec) {
  spec.frames = 30;
  spec.fps    = 10;
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN"});
  anims.push_back(std::move(spec));
  return PoseModel(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
}

TEST(AnimationPfxTest, FramesCrossedStartAndStopSlots) {
  const std::vector<skarda::MdsParticleEffect> starts = {start(0, 10, "FX_A"), start(1, 11, "FX_B"),
                                                         start(5, 12, "FX_C"), start(28, 13, "FX_D"),
                                                         start(29, 14, "FX_E")};
  struct Row {
    const char* name;
    bool loop;
    uint64_t from, to;  // frames since the start
    std::vector<int32_t> ids;
  };
  // A step covers the frames from its start up to but not including its end. In the wrapped row,
  // 28 and 29 run first, then 30 and 31 fall on frames 0 and 1 of the 30-frame loop, giving 13,
  // 14, 10, 11.
  const Row rows[] = {
      {"a plain step", true, 0, 3, {10, 11}},
      {"a step ending on an event's frame leaves it for the next", true, 3, 5, {}},
      {"the frame at the step's start is in", true, 5, 6, {12}},
      {"a wrapped loop runs its end before its beginning", true, 28, 32, {13, 14, 10, 11}},
      {"a transition does not wrap", false, 28, 32, {13, 14}},
      {"no step, no event", true, 7, 7, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A sequence that names itself as next loops; with an empty next it does not.
    AnimSpec spec{.name = "S_FIRE", .next = r.loop ? "S_FIRE" : ""};
    spec.pfx               = starts;
    const PoseModel m      = modelWith(spec);
    const auto* sq         = m.seq("S_FIRE");
    ASSERT_NE(sq, nullptr);
    World w("w");
    MdlVisual v;
    v.setVisual(m.skeleton());
    // The times are the end of the previous step, the start of the sequence and the present: the
    // row from 3 to 5 passes 1300, 1000 and 1500.
    sq->processPfx(1000 + 100 * r.from, 1000, 1000 + 100 * r.to, v, w);
    EXPECT_EQ(slotIds(v), r.ids);
  }
}

TEST(AnimationPfxTest, StartsAreActiveEffectsOnTheirNode) {
  AnimSpec spec{.name = "S_FIRE", .next = "S_FIRE"};
  spec.pfx          = {start(2, 7, "FX_HAND", "ZS_RIGHTHAND"), start(2, 8, "", "ZS_LEFTHAND")};
  const PoseModel m = modelWith(spec);
  World w("w");
  w.setTickCount(5000);
  MdlVisual v;
  v.setVisual(m.skeleton());
  m.seq("S_FIRE")->processPfx(0, 0, 300, v, w);
  // The nameless start makes nothing.
  ASSERT_EQ(v.effectSlots().size(), 1u);
  const auto& s = v.effectSlots()[0];
  EXPECT_EQ(s.id, 7);
  EXPECT_FALSE(s.noSlot);
  EXPECT_TRUE(s.view.isActive());
  EXPECT_EQ(s.view.nodeName(), "ZS_RIGHTHAND");
  // Addresses are compared here and below: the view is bound to the visual's own pose and body
  // mesh, not to copies.
  EXPECT_EQ(s.view.boundSkeleton(), m.skeleton());
  EXPECT_EQ(s.view.boundPose(), &v.pose());
  EXPECT_EQ(s.view.emitterMesh(), &v.bodyMesh());
}

TEST(AnimationPfxTest, StopsAndStartsOfOneFrame) {
  AnimSpec spec{.name = "S_FIRE", .next = "S_FIRE"};
  // Given stop first: the set still runs the start of the frame before its stop.
  spec.pfxStop      = {stop(4, 1), stop(6, 99)};
  spec.pfx          = {start(4, 1, "FX_A"), start(2, 2, "FX_B")};
  const PoseModel m = modelWith(spec);
  World w("w");
  MdlVisual v;
  v.setVisual(m.skeleton());
  const auto* sq = m.seq("S_FIRE");
  sq->processPfx(0, 0, 300, v, w);
  EXPECT_EQ(slotIds(v), (std::vector<int32_t>{2}));
  // Each step starts where the one before ended, so no frame is run twice or missed. This one
  // covers frames 3 and 4: start 1 runs, then stop 1 removes its slot.
  sq->processPfx(300, 0, 500, v, w);
  EXPECT_EQ(slotIds(v), (std::vector<int32_t>{2})) << "started and stopped within the step";
  // A stop for an id without slot changes nothing.
  sq->processPfx(500, 0, 700, v, w);
  EXPECT_EQ(slotIds(v), (std::vector<int32_t>{2}));
}

TEST(AnimationPfxTest, EveryLayerOfThePoseSinceItsLastUpdate) {
  AnimSpec fire{.name = "S_FIRE", .next = "S_FIRE", .layer = 2};
  fire.pfx = {start(3, 1, "FX_A")};
  AnimSpec smoke{.name = "S_SMOKE", .next = "S_SMOKE", .layer = 3, .frames = 30, .fps = 10};
  smoke.pfx           = {start(1, 2, "FX_B")};
  std::vector<AnimSpec> anims = {{.name = "S_RUN", .next = "S_RUN"}, smoke};
  fire.frames = 30;
  fire.fps    = 10;
  anims.push_back(fire);
  const PoseModel m(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  game_kit::PoseOnModel b(m);
  ASSERT_TRUE(b.start("S_FIRE", BS_STAND, 1000));
  ASSERT_TRUE(b.start("S_SMOKE", BS_STAND, 1000));
  b.pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
  // This update sets 1200 as the time processPfx counts from. Both layers started at 1000, so the
  // smoke's event at 1100 is already past, while the fire's on frame 3 falls at 1300, within the
  // span up to 1450.
  b.pose.update(1200, false);
  World w("w");
  MdlVisual v;
  v.setVisual(m.skeleton());
  // Frames 2 to 4 of both layers: the smoke's frame 1 has passed before the last update.
  b.pose.processPfx(v, w, 1450);
  EXPECT_EQ(slotIds(v), (std::vector<int32_t>{1}));
  // A pose without layers starts nothing.
  Pose bare;
  bare.processPfx(v, w, 5000);
  EXPECT_EQ(slotIds(v), (std::vector<int32_t>{1}));
}

TEST(AnimationPfxTest, AModelWithoutSkeletonKeepsNoEffect) {
  AnimSpec spec{.name = "S_FIRE", .next = "S_FIRE"};
  spec.pfx          = {start(0, 1, "FX_A")};
  const PoseModel m = modelWith(spec);
  World w("w");
  MdlVisual v;
  // setVisual was not called, so although the start on frame 0 lies within this step, it leaves no
  // slot.
  m.seq("S_FIRE")->processPfx(0, 0, 300, v, w);
  EXPECT_TRUE(v.effectSlots().empty());
}

}  // namespace
