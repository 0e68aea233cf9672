#include "graphics/mesh/mdlvisual.h"
#include "utils/workers.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;

// What one visual shows after the pass: its bones, the sounds its character asked for and its
// effect slots.
struct Outcome {
  std::vector<Vantor::Matrix4x4> bones;
  std::vector<Npc::SoundRequest> sounds;
  std::vector<int32_t> slots;
  bool operator==(const Outcome&) const = default;
};

std::vector<Outcome> run(const PoseModel& m, bool parallel, uint32_t& widest) {
  World w("w");
  // Without a camera the listener stands where the player does: at the origin.
  Npc listener(w, size_t(-1), "");
  w.sound().tick(listener);
  std::vector<std::unique_ptr<Npc>> crowd;
  // The pool splits a loop only from a few blocks of 128 on.
  for (size_t i = 0; i < 400; ++i) {
    auto c = std::make_unique<Npc>(w, size_t(-1), "");
    c->visual.setVisual(m.skeleton());
    auto at = Vantor::Matrix4x4::mkIdentity();
    at.translate(float(i % 20) * 40, 0, float(i / 20) * 40);
    c->visual.setObjMatrix(at, false);
    w.setTickCount((7 * i) % 400);
    c->visual.startAnimAndGet(*c, i % 3 == 0 ? "S_RUN" : "S_FIRE", 0, BS_RUN);
    crowd.push_back(std::move(c));
  }
  for (uint64_t t = 400; t <= 2400; t += 32) {
    w.setTickCount(t);
    auto step = [&w](std::unique_ptr<Npc>& c) {
      if (c->visual.updateAnimation(c.get(), nullptr, w, 16, false)) c->visual.syncAttaches();
    };
    if (parallel) {
      Workers::parallelTasks(crowd, step);
      widest = std::max(widest, Workers::lastTaskCount());
    } else
      for (auto& c : crowd) step(c);
  }
  std::vector<Outcome> r;
  for (const auto& c : crowd) {
    Outcome o;
    for (size_t b = 0; b < c->visual.pose().boneCount(); ++b) o.bones.push_back(c->visual.pose().bone(b));
    o.sounds = c->soundRequests;
    for (const auto& s : c->visual.effectSlots()) o.slots.push_back(s.id);
    r.push_back(std::move(o));
  }
  return r;
}

TEST(MdlVisualParallelTest, ThePassOnTheWorkersMatchesASerialOne) {
  AnimSpec fire{.name = "S_FIRE", .next = "S_FIRE", .frames = 20, .fps = 20, .stepX = 3};
  fire.sfx = {{2, "FIRE_CRACKLE", 1500, false}, {11, "FIRE_HISS", 1500, true}};
  skarda::MdsParticleEffect p;
  p.frame    = 4;
  p.index    = 2;
  p.name     = "FIRE.PFX";
  p.position = "ZS_RIGHTHAND";
  fire.pfx     = {p};
  fire.pfxStop = {{15, 2}};
  AnimSpec steps{.name = "S_RUN", .next = "S_RUN", .frames = 12, .fps = 25};
  steps.sfx = {{5, "STEP", 800, false}};
  const PoseModel m({steps, fire}, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");

  Workers::overrideConcurrency(8);
  uint32_t widest      = 0;
  const auto serial   = run(m, false, widest);
  const auto parallel = run(m, true, widest);
  Workers::overrideConcurrency(0);
  EXPECT_GT(widest, 1u) << "the pass ran on more than one thread";
  ASSERT_EQ(serial.size(), parallel.size());
  size_t sounds = 0;
  for (size_t i = 0; i < serial.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(serial[i], parallel[i]);
    sounds += serial[i].sounds.size();
  }
  EXPECT_GT(sounds, 400u) << "the pass played the animations' sounds";
}

}  // namespace
