#include "../shell/morrakfixture.h"

#include "graphics/mesh/mdlvisual.h"
#include "sound/worldsound.h"
#include "utils/workers.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/heardsounds.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;

// What one visual shows after the pass: its bones, the sounds its character made where it
// stands and its effect slots.
struct Outcome {
  std::vector<Vantor::Matrix4x4> bones;
  std::vector<std::string> sounds;
  std::vector<int32_t> slots;
  bool operator==(const Outcome&) const = default;
};

// The pass over every visual, and the single-instance sounds the world sound keeps by name.
struct Pass {
  std::vector<Outcome> visuals;
  std::vector<std::string> singles;
};

class MdlVisualParallelTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    heard.install(*morrak);
  }

  Pass run(const PoseModel& m, bool parallel, uint32_t& widest) {
    World w("w");
    // Without a camera the listener stands where the player does: left of the crowd, so that
    // only its first few hear each other's short-range sounds while every one of them plays.
    Npc listener(w, size_t(-1), "");
    listener.setPosition({-850, 0, 0});
    w.sound().tick(listener);
    std::vector<std::unique_ptr<Npc>> crowd;
    // The pool splits a loop only from a few blocks of 128 on.
    for (size_t i = 0; i < 400; ++i) {
      auto c = std::make_unique<Npc>(w, size_t(-1), "");
      c->visual.setVisual(m.skeleton());
      const Vantor::Vec3 p{float(i % 20) * 40, 0, float(i / 20) * 40};
      c->setPosition(p);
      auto at = Vantor::Matrix4x4::mkIdentity();
      at.translate(p.x, p.y, p.z);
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
    Pass r;
    WorldSound& ws = w.sound();
    for (const auto& c : crowd) {
      Outcome o;
      for (size_t b = 0; b < c->visual.pose().boneCount(); ++b) o.bones.push_back(c->visual.pose().bone(b));
      // A sound rises at the character's root height, which its pose moves: x and z tell whose.
      for (const auto& e : ws.effect)
        if (e->pos.x == c->position().x && e->pos.z == c->position().z)
          o.sounds.push_back(heard.nameOf(e->eff.timeLength()));
      std::sort(o.sounds.begin(), o.sounds.end());
      for (const auto& s : c->visual.effectSlots()) o.slots.push_back(s.id);
      r.visuals.push_back(std::move(o));
    }
    for (const auto& [name, e] : ws.freeSlot) r.singles.push_back(name);
    std::sort(r.singles.begin(), r.singles.end());
    return r;
  }

  game_kit::HeardSounds heard;
};

TEST_F(MdlVisualParallelTest, ThePassOnTheWorkersMatchesASerialOne) {
  AnimSpec fire{.name = "S_FIRE", .next = "S_FIRE", .frames = 20, .fps = 20, .stepX = 3};
  // Short ranges: only the listener's nearest neighbours are heard, the others are asked anyway.
  fire.sfx = {{2, "FIRE_CRACKLE", 100, false}, {11, "FIRE_HISS", 100, true}};
  skarda::MdsParticleEffect p;
  p.frame    = 4;
  p.index    = 2;
  p.name     = "FIRE.PFX";
  p.position = "ZS_RIGHTHAND";
  fire.pfx     = {p};
  fire.pfxStop = {{15, 2}};
  AnimSpec steps{.name = "S_RUN", .next = "S_RUN", .frames = 12, .fps = 25};
  steps.sfx = {{5, "STEP", 100, false}};
  const PoseModel m({steps, fire}, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");

  Workers::overrideConcurrency(8);
  uint32_t widest      = 0;
  const auto serial   = run(m, false, widest);
  const auto parallel = run(m, true, widest);
  Workers::overrideConcurrency(0);
  EXPECT_GT(widest, 1u) << "the pass ran on more than one thread";
  ASSERT_EQ(serial.visuals.size(), parallel.visuals.size());
  size_t sounds = 0;
  for (size_t i = 0; i < serial.visuals.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(serial.visuals[i], parallel.visuals[i]);
    sounds += serial.visuals[i].sounds.size();
  }
  EXPECT_EQ(serial.singles, parallel.singles);
  // Without a sound output (a Windows machine without OpenAL32.dll) nothing plays: the poses and
  // effect slots are compared all the same and the test ends skipped.
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no sound is played to compare";
  EXPECT_GT(sounds, 20u) << "the pass played the animations' sounds";
  EXPECT_EQ(serial.singles, std::vector<std::string>{"FIRE_HISS"});
}

}  // namespace
