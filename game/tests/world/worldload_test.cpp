/*
 * Loads whole levels through the World constructor that reads from a file system, once with a good
 * file and then with a missing file, a broken one and an interrupted load. The good level is
 * checked from progress reports through rooms, points and objects to a first tick. A missing file
 * leaves an empty but usable world and a log line, while a broken file or an exception from the
 * progress callback is logged and leaves the constructor as an exception.
 */
#include <game/gamesession.h>
#include <game/globaleffects.h>
#include <graphics/worldview.h>
#include <game_kit/logcapture.h>
#include <game_kit/world/levelfiles.h>
#include <world/objects/globalfx.h>
#include <world/waypath.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Mode = Vantor::Log::Mode;

namespace {

// The expected names, positions and counts mirror what WorldKit::levelFile puts into the level, so
// the two have to change together.
TEST(WorldLoad, BuildsALevelFromItsFile) {
  WorldKit::MountedFiles files({{"LEVEL.ZEN", WorldKit::levelFile()}});
  GameSession session;
  std::vector<int> progress;
  World w(session, files.vfs(), "LEVEL.ZEN", true, [&](int p) { progress.push_back(p); });
  // The list is exact, in order and without repeats. The test below throws at step 30, so that
  // value has to stay among the reported ones.
  EXPECT_EQ(progress, (std::vector<int>{20, 30, 50, 60, 70, 100}));
  EXPECT_EQ(w.name(), "LEVEL.ZEN");
  EXPECT_NE(w.physic(), nullptr);
  ASSERT_NE(w.view(), nullptr);
  EXPECT_NE(w.globalFx(), nullptr);
  EXPECT_EQ(w.gameSession(), &session);

  // The three probes differ only in height; above both rooms the answer is an empty name.
  EXPECT_EQ(w.roomAt({0, 6, 0}), "HALL");
  EXPECT_EQ(w.roomAt({0, 0, 0}), "CELLAR");
  EXPECT_EQ(w.roomAt({0, 50, 0}), "");

  // Points of the objects are indexed with the net's, after the last object.
  ASSERT_NE(w.findPoint("FP_REST", false), nullptr);
  EXPECT_EQ(w.findPoint("FP_REST", false)->position(), (Vantor::Vec3{10, 0, 0}));
  EXPECT_EQ(w.startPoint().position(), (Vantor::Vec3{20, 0, 0}));
  const WayPoint* a = w.findWayPoint("A");
  const WayPoint* b = w.findWayPoint("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->connections().size(), 1u);
  EXPECT_EQ(w.objects().rootCount(), 2u);
  EXPECT_EQ(w.objects().root(0).child.size(), 2u);

  // The level ticks with its physics and view, and saves its rooms.
  w.assignRoomToGuild("hall", 15);
  // The room was assigned as "hall" but is named HALL, so the match ignores case.
  EXPECT_EQ(w.guildOfRoom(Vantor::Vec3{0, 6, 0}), 15);
  w.setTickCount(100);
  const std::string slow[] = {"0.5"};
  GlobalFx fx              = w.globalFx()->startEffect("time.slw", 10, slow, 1);
  // The effect began at 100 and lasts 10, so it is over at 110 and 111 lies past its end.
  w.setTickCount(111);
  w.tick(16);
  EXPECT_EQ(w.view()->ticks, 1u);
  EXPECT_TRUE(w.globalFx()->slowTimeEffects().empty()) << "the world's tick drops effects that ran out";
}

TEST(WorldLoad, AbsentAndBrokenFiles) {
  // Three bytes are enough for the file to be found, but not for a level to be read from it.
  WorldKit::MountedFiles files({{"BROKEN.ZEN", {std::byte{'Z'}, std::byte{'e'}, std::byte{'n'}}}});
  GameSession session;
  game_kit::LogCapture log;
  {
    int calls = 0;
    World w(session, files.vfs(), "MISSING.ZEN", false, [&](int) { ++calls; });
    EXPECT_TRUE(log.has(Mode::Error, "unable to open Zen-file: \"MISSING.ZEN\""));
    EXPECT_EQ(calls, 0);
    // An empty level keeps working.
    EXPECT_EQ(w.physic(), nullptr);
    EXPECT_EQ(w.view(), nullptr);
    EXPECT_EQ(w.findPoint("A", true), nullptr);
    EXPECT_EQ(w.startPoint().name, "START");
    EXPECT_EQ(w.deadPoint().name, "TOT");
    EXPECT_EQ(w.roomAt(Vantor::Vec3{}), "");
    Npc* n = w.addNpc(1, {});
    EXPECT_TRUE(w.wayTo(*n, w.startPoint()).empty());
    w.addItem(2, Vantor::Vec3{});
    w.tick(10);
    EXPECT_EQ(w.objects().itmCount(), 1u);
  }
  // Cleared so that the next check cannot be met by a line from an earlier load.
  log.clear();
  EXPECT_ANY_THROW(World(session, files.vfs(), "BROKEN.ZEN", true, [](int) {}));
  EXPECT_TRUE(log.has(Mode::Error, "unable to load landscape mesh"));
  // A failure while the two tasks run reaches the caller once they are done.
  log.clear();
  WorldKit::MountedFiles good({{"LEVEL.ZEN", WorldKit::levelFile()}});
  EXPECT_ANY_THROW(World(session, good.vfs(), "LEVEL.ZEN", true, [](int p) {
    if (p == 30) throw std::runtime_error("stop");
  }));
  // The file itself is sound here: an exception from the callback is logged with the same text as
  // a broken file.
  EXPECT_TRUE(log.has(Mode::Error, "unable to load landscape mesh"));
}

}  // namespace
