// A cut-scene camera in a running game: it takes the session's camera over for its flight and
// hands it back when it ends, telling a benchmark run that it is over.
#include "shell/morrakfixture.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/world/levelfiles.h>
#include <skarda/vobs/camera.h>
#include <world/triggers/cscamera.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Op = skarda::DaedalusOpcode;

// Time is in seconds here, while the camera runs on the world's millisecond ticks. The position
// goes into the fourth column of the pose, with 1 as its last component as for any point.
std::shared_ptr<skarda::VCameraTrajectoryFrame> key(float time, float x, float y, float z) {
  auto f                      = std::make_shared<skarda::VCameraTrajectoryFrame>();
  f->time                     = time;
  f->original_pose.columns[3] = {x, y, z, 1};
  return f;
}

class CsCameraInGame : public morrakfixture::MorrakFixture {
 protected:
  // The compiled script and the level are written before make() and before GameScript is built, so
  // both exist by the time anything can open them. The session then owns the camera that each
  // flight takes over.
  void SetUp() override {
    MorrakFixture::SetUp();
    auto s = game_kit::gameScript();
    s.instance("PC_HERO", "C_NPC", "PC_HERO");
    s.code().label("PC_HERO").op(Op::RSR);
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", s.build());
    put("_work/Data/Worlds/LEVEL.ZEN", WorldKit::levelFile());
    make();
    script = std::make_unique<GameScript>(session);
    session.setCamera(std::make_unique<Camera>());
    morrak->onBenchmarkFinished.bind(this, &CsCameraInGame::benchmarkFinished);
  }
  void TearDown() override {
    // Unbound while the fixture still lives, so the signal keeps no pointer to a dead object. The
    // script is built on the session and goes before the base teardown.
    morrak->onBenchmarkFinished.ubind(this, &CsCameraInGame::benchmarkFinished);
    script.reset();
    MorrakFixture::TearDown();
  }
  void benchmarkFinished() { ++finished; }

  // Two seconds from x = 0 to x = 1000 at height 200, looking at a point beside the path.
  static std::shared_ptr<skarda::VCutsceneCamera> record(const char* name) {
    auto r                 = std::make_shared<skarda::VCutsceneCamera>();
    r->type                = skarda::VirtualObjectType::zCCSCamera;
    r->id                  = 6;
    r->vob_name            = name;
    r->total_duration      = 2;
    // With this flag the camera ends itself once its elapsed time exceeds the duration.
    r->auto_untrigger_last = true;
    r->trajectory_frames   = {key(0, 0, 200, 0), key(2, 1000, 200, 0)};
    // A single target key gives one fixed aim point for the whole flight.
    r->target_frames       = {key(0, 500, 200, 500)};
    r->position_count      = 2;
    r->target_count        = 1;
    return r;
  }

  GameSession session;
  std::unique_ptr<GameScript> script;
  int finished = 0;
};

TEST_F(CsCameraInGame, FliesTheSessionCameraAndHandsItBack) {
  struct Case {
    const char* what;
    bool player;
    CommandLine::Benchmark benchmark;
  } cases[] = {
      {"a game with its hero", true, CommandLine::Benchmark::None},
      {"a benchmark run, which has no hero", false, CommandLine::Benchmark::CiTooling},
      {"the other benchmark kind", true, CommandLine::Benchmark::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morrak->setBenchmarkMode(c.benchmark);
    finished = 0;
    World w(session, "LEVEL.ZEN", true, [](int) {});
    w.setScript(script.get());
    if (c.player) w.createPlayer("PC_HERO");
    ASSERT_EQ(w.player() != nullptr, c.player);
    Camera& cam = *session.camera();
    // The camera belongs to the session and outlives each pass, so the modes the previous case
    // left behind are reset before the next flight.
    cam.setMode(Camera::Normal);
    cam.setDevMode(Camera::M_Normal);

    auto rec = record("FLIGHT");
    CsCamera cs(nullptr, w, *rec, Vob::Static);
    // Fired at 1000 with a duration of 2000 ms, the flight spans the ticks 1000 to 3000.
    w.setTickCount(1000);
    cs.processEvent(TriggerEvent("FLIGHT", "", TriggerEvent::T_Trigger));
    ASSERT_EQ(w.currentCs(), &cs);
    EXPECT_TRUE(cam.isCutscene());
    EXPECT_EQ(cam.origin, (Vantor::Vec3{0, 200, 0})) << "the eye at the first key at once";
    // Halfway through, the eye must follow the cut-scene camera's own path and lie strictly
    // between the two keys. No exact x is demanded.
    w.setTickCount(2000);
    w.tick(1);
    EXPECT_NEAR(cam.origin.x, cs.position().x, 1e-3);
    EXPECT_GT(cam.origin.x, 0.f);
    EXPECT_LT(cam.origin.x, 1000.f);
    // Elapsed time now equals the duration, 3000 - 1000 = 2000. That is not yet past the end, so
    // the eye is on the last key and nothing has been reported.
    w.setTickCount(3000);
    w.tick(1);
    EXPECT_EQ(cam.origin, (Vantor::Vec3{1000, 200, 0})) << "the last key at the end of its time";
    EXPECT_EQ(finished, 0);

    // One tick past its time it ends by its flag and hands the camera back.
    w.setTickCount(3001);
    w.tick(1);
    EXPECT_EQ(w.currentCs(), nullptr);
    EXPECT_FALSE(cs.hasTicksEnabled());
    EXPECT_FALSE(cam.isCutscene());
    EXPECT_EQ(cam.isFree(), !c.player) << "behind the hero, else the free developer camera";
    // Both benchmark kinds report exactly once; a plain game reports nothing.
    EXPECT_EQ(finished, c.benchmark != CommandLine::Benchmark::None ? 1 : 0);
    // Ended is ended: an untrigger afterwards reports nothing again.
    const int reported = finished;
    cs.processEvent(TriggerEvent("FLIGHT", "", TriggerEvent::T_Untrigger));
    EXPECT_EQ(finished, reported);
  }
  // The last case leaves Normal set, so the mode is put back before the fixture is torn down.
  morrak->setBenchmarkMode(CommandLine::Benchmark::None);
}

}  // namespace
