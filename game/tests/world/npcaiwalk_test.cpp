#include "../shell/gamescriptfixture.h"

#include "physics/dynamicworld.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/heardsounds.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/world/characterstage.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;
namespace stage = game_kit::stage;

// Walk targets on a level with physics: a wall 50 cm thick from x = 100 on.
class NpcAiWalkStage : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    stage::addGuildValues(s);
    gs    = bind(s);
    world = std::make_unique<World>("WALK.ZEN");
    world->setScript(gs.get());
    world->setPhysic(std::make_unique<DynamicWorld>(*world, stage::wall(250)));
    world->setTickCount(1000);
  }
  void TearDown() override {
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // A human with a capsule 34 cm before the wall's foot, facing it; side by side at z.
  Npc& character(float z = 0) {
    const Vec3 at{66, 0, z};
    Npc& npc        = *world->addNpc(size_t(-1), at);
    npc.hnpc        = std::make_shared<skarda::INpc>();
    npc.hnpc->guild = stage::Human;
    npc.physic      = world->physic()->ghostObj(Vec3{-30, 0, -30}, Vec3{30, 180, 30});
    npc.physic.setUserPointer(&npc);
    npc.physic.setPosition(at);
    npc.setDirection(0.f);
    actor.dress(npc);
    return npc;
  }

  std::unique_ptr<GameScript> gs;
  // Outlives the world, which the fixture tears down first.
  game_kit::ActorModel actor;
  std::unique_ptr<World> world;
};

TEST_F(NpcAiWalkStage, ARecentBounceShrinksTheArrivalDistance) {
  struct Row {
    const char* what;
    float ahead;       // cm behind the character's centre after the bounce
    uint64_t later;    // ms after the bounce when the walk step runs
    bool arrived;
  };
  const Row rows[] = {
      {"19 cm right after the bounce", 19, 0, true},
      {"30 cm right after the bounce", 30, 0, false},
      {"30 cm once the bounce's wait is over", 30, 751, true},
      {"61 cm once it is over", 61, 751, false},
  };
  float z = -400;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    world->setTickCount(1000);
    // Apart, so each bounces off the wall and not off the one before.
    Npc& n = character(z += 200);
    ASSERT_TRUE(n.setAnim(AnimationSolver::Move));
    n.mvAlgo.tick(20);
    ASSERT_FALSE(n.mvAlgo.checkLastBounce()) << "the wall bounced the step";
    // Blocked head-on with no goal, it stands.
    ASSERT_EQ(game_kit::playing(n), "S_RUN");
    world->setTickCount(1000 + r.later);
    // A point is reached by the centre of the model, its root 50 cm above the feet.
    n.go2.set(n.centerPosition() - Vec3{r.ahead, 0, 0});
    EXPECT_EQ(n.implGoTo(20), !r.arrived);
    EXPECT_EQ(n.go2.empty(), r.arrived);
  }
}

TEST_F(NpcAiWalkStage, GroundSoundsNameTheMaterialUnderfoot) {
  if (!vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "no OpenAL32.dll here: no step is heard";
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  world->sound().plPos = {0, 0, 0};
  Npc& n               = character();
  n.mvAlgo.tick(20);
  n.emitSoundGround("STEP", 800, true);
  EXPECT_EQ(heard.playing(world->sound()),
            (std::vector<game_kit::HeardSounds::Heard>{{"STEP_STONE", n.position(), 800}}))
      << "heard at the feet";
}

}  // namespace
