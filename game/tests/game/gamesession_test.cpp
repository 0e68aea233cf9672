/*
 * Tests GameSession without the surrounding game object: its clock, the change between worlds, and
 * saving and loading. Clock tests go through run(), which ticks a session and notes how far each
 * tick moved it, and show(), which turns those steps into one comparable string. World tests
 * follow what is stored when a world is replaced or taken out. Save tests write a session into a
 * byte vector, read the header by hand and then build a second session from the same bytes.
 */
#include <game/gamesession.h>
#include <game/savegameheader.h>
#include <game/serialize.h>
#include <game/globaleffects.h>
#include <game_kit/logcapture.h>
#include <world/objects/globalfx.h>
#include <world/world.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a single tick added, not running totals: ticks is session time and clock is world time,
// both in milliseconds.
struct Step {
  uint64_t ticks;
  int64_t clock;
};

// Measures from the session's present state, so it also suits a session whose time was set
// beforehand.
std::vector<Step> run(GameSession& s, uint64_t dt, int n) {
  std::vector<Step> out;
  uint64_t t = s.tickCount();
  int64_t c  = s.time();
  for (int i = 0; i < n; ++i) {
    s.tick(dt);
    out.push_back({s.tickCount() - t, s.time() - c});
    t = s.tickCount();
    c = s.time();
  }
  return out;
}

std::string show(const std::vector<Step>& v) {
  std::string out;
  for (const Step& s : v) out += "+" + std::to_string(s.ticks) + "/" + std::to_string(s.clock) + " ";
  return out;
}

// The world clock runs 14.5 times as fast as the session, so 16 ms give 232. With 1 ms ticks the
// half is carried over, which yields 14, then 15. At half speed the first tick rounds down to 0
// and its remainder completes 1 ms on the second.
TEST(GameSessionClock, TickArithmetic) {
  struct Case {
    const char* what;
    float multiplier;
    uint64_t dt;
    std::string steps;  // session ticks and world clock per tick
  } const cases[] = {
      {"normal speed", 1, 16, "+16/232 +16/232 +16/232 +16/232 "},
      {"the clock's remainder carries", 1, 1, "+1/14 +1/15 +1/14 +1/15 "},
      {"half speed advances every second tick", 0.5f, 1, "+0/0 +1/14 +0/0 +1/15 "},
      {"double speed", 2, 10, "+20/290 +20/290 +20/290 +20/290 "},
      {"stopped", 0, 100, "+0/0 +0/0 +0/0 +0/0 "},
      {"negative stops", -3, 100, "+0/0 +0/0 +0/0 +0/0 "},
      {"not a number stops", std::numeric_limits<float>::quiet_NaN(), 100, "+0/0 +0/0 +0/0 +0/0 "},
  };
  for (const Case& c : cases) {
    // A fresh session for each row, because a remainder left by the row before would shift the
    // steps.
    GameSession s;
    s.setTimeMultiplyer(c.multiplier);
    EXPECT_EQ(show(run(s, c.dt, 4)), c.steps) << c.what;
  }

  GameSession fast;
  fast.setTimeMultiplyer(std::numeric_limits<float>::infinity());
  // Infinity is capped, whereas a value that is not a number stops the clock.
  EXPECT_EQ(fast.timeMultiplyer(), uint64_t(GameSession::maxTimeMultiplyer) * 1000u) << "capped";
  fast.setTimeMultiplyer(1e30f);
  EXPECT_EQ(fast.timeMultiplyer(), uint64_t(GameSession::maxTimeMultiplyer) * 1000u);
  fast.tick(1000);
  // One second at the cap gives 10^9 session milliseconds and 14.5 times that on the clock, more
  // than 32 bits can hold.
  EXPECT_EQ(fast.tickCount(), 1'000'000'000u);
  EXPECT_EQ(fast.time(), 14'500'000'000);
}

TEST(GameSessionClock, SlowTimeAndTheWorldsCopies) {
  GameSession s;
  s.setWorld(std::make_unique<World>("CLOCK.ZEN"));
  s.setTime(28800000);
  World& w               = *s.world();
  const std::string half[] = {"0.5"};
  GlobalFx fx            = w.globalFx()->startEffect("time.slw", 0, half, 1);
  // Half of 33 is 16.5, so session steps alternate between 16 and 17. The clock follows the
  // running total: 33 ms make 478.5, cut to 478, of which 232 were already counted, leaving 246.
  EXPECT_EQ(show(run(s, 33, 4)), "+16/232 +17/246 +16/232 +17/247 ");
  EXPECT_EQ(w.tickCount(), s.tickCount()) << "the world counts in session time";
  EXPECT_EQ(w.time(), s.time());
  w.setTime(12 * 3600000);
  s.tick(16);
  // The slowdown still applies: 16 ms become 8, and 8 * 14.5 = 116.
  EXPECT_EQ(s.time(), 12 * 3600000 + 116) << "a day time set through the world holds";
}

TEST(GameSessionWorlds, ChangeNames) {
  // file is what follows the last backslash and stem is file without its last extension, so
  // "c.d.zen" keeps "c.d" and the dot in the directory "A.B" is ignored. Lowering covers ASCII
  // letters alone; the byte C4 stays as it is.
  struct Case {
    std::string zen, lowered, file, stem;
  } const cases[] = {
      {"LEVEL\\NEWWORLD.ZEN", "level\\newworld.zen", "newworld.zen", "newworld"},
      {"oldcamp", "oldcamp", "oldcamp", "oldcamp"},
      {"OldCamp.Zen", "oldcamp.zen", "oldcamp.zen", "oldcamp"},
      {"A.B\\WORLD", "a.b\\world", "world", "world"},
      {"a\\b\\c.d.zen", "a\\b\\c.d.zen", "c.d.zen", "c.d"},
      {"TRAIL\\", "trail\\", "", ""},
      {"\xC4HRE.ZEN", "\xC4hre.zen", "\xC4hre.zen", "\xC4hre"},
  };
  for (const Case& c : cases) {
    // worldChangeNames() lowers its argument in place, so it is given a copy.
    std::string zen                        = c.zen;
    const GameSession::WorldChangeNames nm = GameSession::worldChangeNames(zen);
    EXPECT_EQ(zen, c.lowered) << c.zen;
    EXPECT_EQ(nm.file, c.file) << c.zen;
    EXPECT_EQ(nm.stem, c.stem) << c.zen;
  }
}

TEST(GameSessionWorlds, PendingChangeWaitsSilently) {
  GameSession s;
  // This merely records the request; with no game object to carry it out, the ticks below must
  // neither drop it nor log anything.
  s.changeWorld("LEVEL\\NEWWORLD.ZEN", "START");
  game_kit::LogCapture log;
  s.tick(16);
  s.tick(16);
  EXPECT_EQ(s.pendingWorldChange().zen, "level\\newworld.zen") << "kept, lowered, for the next tick";
  EXPECT_EQ(s.pendingWorldChange().wp, "START");
  EXPECT_TRUE(log.lines().empty());
}

TEST(GameSessionWorlds, StoredWorlds) {
  GameSession s;
  s.setWorld(std::make_unique<World>("OLDCAMP.ZEN"));
  s.setWorld(std::make_unique<World>("NEWCAMP.ZEN"));
  ASSERT_EQ(s.visited().size(), 1u) << "the world left is stored";
  EXPECT_EQ(s.visited()[0].name, "OLDCAMP.ZEN");
  EXPECT_FALSE(s.visited()[0].isEmpty());
  EXPECT_TRUE(s.isWorldKnown("OLDCAMP.ZEN"));
  EXPECT_FALSE(s.isWorldKnown("oldcamp.zen")) << "known compares exactly";
  EXPECT_EQ(s.findStorage("oldcamp.zen").name, "OLDCAMP.ZEN") << "found with letter case ignored";
  EXPECT_TRUE(s.findStorage("elsewhere.zen").isEmpty());

  // Taking the world out stores it as well, which is why the count rises to two although no new
  // world is set.
  std::unique_ptr<World> out = s.clearWorld();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(s.world(), nullptr);
  EXPECT_EQ(s.visited().size(), 2u);
  s.setWorld(std::make_unique<World>("OLDCAMP.ZEN"));
  s.setWorld(std::make_unique<World>("THIRD.ZEN"));
  EXPECT_EQ(s.visited().size(), 2u) << "a world known already is not stored twice";
}

TEST(GameSessionWorlds, ExitWithoutTheGameObjectKeepsTheSession) {
  GameSession s;
  s.setWorld(std::make_unique<World>("EXIT.ZEN"));
  s.exitSession();
  EXPECT_TRUE(s.isExitRequested());
  // The tick consumes the request, so it is not repeated on the next one, and the session survives
  // because there is no owner to remove it.
  s.tick(16);
  EXPECT_FALSE(s.isExitRequested());
  EXPECT_EQ(s.world()->tickCount(), 16u) << "the world still ticked once";
}

TEST(GameSessionSave, RecordsRoundTrip) {
  GameSession s;
  s.setCamera(std::make_unique<Camera>());
  s.setWorld(std::make_unique<World>("FIRST.ZEN"));
  s.setWorld(std::make_unique<World>("SECOND.ZEN"));
  s.setTime(28800000);
  // 21 ms make 304.5 on the world clock, so half a millisecond is pending when the session is
  // saved.
  for (int i = 0; i < 3; ++i) s.tick(7);  // leaves a remainder in the world clock

  std::vector<uint8_t> bytes;
  {
    Vantor::MemWriter out(bytes);
    Serialize fout(out);
    s.save(fout, "Slot title", Vantor::Pixmap());
    // Called before bytes is read, while the writer beneath it is still alive.
    fout.finish();
  }
  {
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("header"));
    SaveGameHeader hdr;
    uint16_t count = 0;
    std::string visited;
    // The fields are read in the order they were written: the header, the number of visited
    // worlds, then their names.
    fin.read(hdr, count, visited);
    EXPECT_EQ(hdr.version, 55);
    EXPECT_EQ(hdr.name, "Slot title");
    EXPECT_EQ(hdr.world, "SECOND.ZEN");
    EXPECT_EQ(hdr.playTime, 21u);
    EXPECT_EQ(hdr.wrldTime, s.time());
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(visited, "FIRST.ZEN");
    EXPECT_TRUE(fin.setEntry("game/camera"));
    EXPECT_TRUE(fin.setEntry("worlds/FIRST.ZEN.zip"));
  }

  game_kit::LogCapture log;
  Vantor::MemReader in(bytes);
  Serialize fin(in);
  GameSession back(fin);
  EXPECT_EQ(back.tickCount(), 21u);
  EXPECT_EQ(back.time(), s.time());
  // The remainder came back too: the next step lands where the first session's does.
  s.tick(7);
  // With the saved half the total reaches 28 * 14.5 = 406, a step of 102; had it been lost, the
  // step would be 101.
  back.tick(7);
  EXPECT_EQ(back.time(), s.time());
  ASSERT_NE(back.world(), nullptr);
  EXPECT_EQ(back.world()->name(), "SECOND.ZEN");
  ASSERT_EQ(back.visited().size(), 1u);
  EXPECT_EQ(back.visited()[0].name, "FIRST.ZEN");
  EXPECT_EQ(back.visited()[0].storage, s.visited()[0].storage);
  ASSERT_NE(back.camera(), nullptr);
}

TEST(GameSessionSave, DamagedVisitedCountIsAnError) {
  std::vector<uint8_t> bytes;
  {
    Vantor::MemWriter out(bytes);
    Serialize fout(out);
    fout.setEntry("header");
    SaveGameHeader hdr;
    hdr.version = 55;
    // Promises 60000 names and writes none, so loading runs out of data and has to throw instead
    // of returning a half-filled session.
    fout.write(hdr, uint16_t(60000));
    fout.finish();
  }
  Vantor::MemReader in(bytes);
  Serialize fin(in);
  EXPECT_THROW(GameSession{fin}, std::exception);
}

}  // namespace
