// What the listener hears of a world: hearing ranges, the world file's sound objects over the game
// clock, the gains of the playing effects, dialogue and voice lines, and sight of 3D sources.
#include "../shell/morrakfixture.h"

#include <resources.h>
#include <sound/soundfx.h>
#include <sound/worldsound.h>
#include <sound/worldsoundobject.h>
#include <world/objects/npc.h>
#include <world/objects/sound.h>
#include <world/triggers/triggerevent.h>
#include <world/world.h>

#include <skarda/vobs/sound.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <vantor_kit/openallibrary.h>

namespace {

// Game time is in milliseconds, so 6:30 is 6 * kHour + 30 * kMin.
constexpr int64_t kHour = 3600000;
constexpr int64_t kMin  = 60000;

// Returns a mono 16-bit sine clip as file bytes. At 22050 Hz a millisecond is 22.05 frames, so
// lengths in steps of 20 ms give whole frames: 300 ms is 6615. Other lengths are rounded down, and
// tests that compare exact clip lengths could then miss by a millisecond.
std::string wave(int ms) {
  const size_t frames = size_t(22050) * size_t(ms) / 1000;
  const auto b        = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, frames));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Waits until the effect has played to its end.
bool waitFinished(const Vantor::SoundEffect& e) {
  // Gives up after about two seconds instead of hanging. That is plenty for the 60 ms SHORT clip,
  // but LONG and VOICE run for four seconds and would come back as unfinished.
  for (int i = 0; i < 400 && !e.isFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return e.isFinished();
}

// Clip lengths tell the effects apart: a sound name N plays N.WAV; "NONE" is silent.
class WorldSoundTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    folder.file("_work/sounds/SHORT.WAV", wave(60));
    folder.file("_work/sounds/LONG.WAV", wave(4000));
    folder.file("_work/sounds/DAY.WAV", wave(300));
    folder.file("_work/sounds/NIGHT.WAV", wave(600));
    folder.file("_work/sounds/LINE.WAV", wave(500));
    folder.file("_work/sounds/VOICE.WAV", wave(4000));
    make();
    // Replaces the lookup of sound definitions by a direct file name, so an object naming SHORT
    // plays SHORT.WAV. An empty name or NONE still gives a SoundFx, one around an empty sound.
    morrak->setSoundFxBuilder([](std::string_view name, bool) {
      if (name == "NONE" || name.empty()) return SoundFx(Vantor::Sound());
      return SoundFx(Resources::loadSoundBuffer(std::string(name) + ".WAV"));
    });
    w      = std::make_unique<World>("SND.ZEN");
    player = std::make_unique<Npc>(*w, size_t(-1), "");
  }
  void TearDown() override {
    // The player was built on *w, so it is destroyed before the world, and both go before the
    // fixture ends the game.
    player.reset();
    w.reset();
    MorrakFixture::TearDown();
  }

  WorldSound& ws() { return w->sound(); }

  // Runs one sound tick with the listener, the tick count and the game clock set to absolute
  // values. The two clocks are independent: ticks drive restart timeouts, while time selects the
  // daytime window. Tests may therefore jump either one, even backwards.
  void tickAt(Vantor::Vec3 listener, uint64_t ticks, int64_t time = 12 * kHour) {
    player->setPosition(listener);
    w->setTickCount(ticks);
    w->setTime(time);
    ws().tick(*player);
  }

  // A record that is active from the start and sits at the default position. Its type is the plain
  // sound; tests of the daytime window change it to zCVobSoundDaytime and fill in the hours and
  // the second name.
  static skarda::VSoundDaytime soundObject(const char* name, const char* sfx, skarda::SoundMode mode,
                                           float radius = 1000) {
    skarda::VSoundDaytime v;
    v.type              = skarda::VirtualObjectType::zCVobSound;
    v.vob_name          = name;
    v.sound_name        = sfx;
    v.mode              = mode;
    v.radius            = radius;
    v.initially_playing = true;
    return v;
  }

  // Registers a clip with the world and returns its effect without starting it. The caller decides
  // whether to play it, since an effect that was never started counts as finished.
  std::shared_ptr<WorldSound::Effect> effectOf(const char* clip, Vantor::Vec3 at, float range) {
    fxKeep.push_back(std::make_unique<SoundFx>(Resources::loadSoundBuffer(clip)));
    Sound s = ws().implAddSound(*fxKeep.back(), at, range);
    return s.effect();
  }

  std::unique_ptr<World> w;
  std::unique_ptr<Npc> player;
  // Held through pointers, so a SoundFx keeps its address when the vector grows.
  std::vector<std::unique_ptr<SoundFx>> fxKeep;
};

// A source is heard strictly below its range plus 800: with range 200, 999 is heard and 1000 is
// not. The talkRange rows fit the same margin with a range of 2000.
TEST_F(WorldSoundTest, HearingRangesAddTheMargin) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  // Before the first tick the listener is far out on every axis.
  EXPECT_FALSE(ws().isInListenerRange({0, 0, 0}, 1000000));
  // From there the origin is about 1732051 away, more than the range of 1000000 asked for above
  // plus the margin.
  EXPECT_EQ(ws().plPos, (Vantor::Vec3{-1000000, -1000000, -1000000}));
  tickAt({0, 0, 0}, 0);
  struct Case {
    float x, range;
    bool heard;
  } cases[] = {
      {999, 200, true}, {1000, 200, false}, {2799, WorldSound::talkRange, true}, {2800, WorldSound::talkRange, false},
      {799, 0, true},   {800, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ws().isInListenerRange({c.x, 0, 0}, c.range), c.heard) << c.x;

  // Dialogue lines use the same test; out of range the length is left alone.
  for (const auto& c : cases) {
    if (c.range != WorldSound::talkRange) continue;
    // 7 is a marker no clip here has as its length, so a length that was left alone can be told
    // from the 500 ms of LINE.WAV.
    uint64_t len = 7;
    Sound line   = ws().addDlgSound("LINE.WAV", {c.x, 0, 0}, c.range, len);
    EXPECT_EQ(!line.isEmpty(), c.heard) << c.x;
    EXPECT_EQ(len, c.heard ? 500u : 7u) << c.x;
  }
  uint64_t len = 7;
  // In range but without a file: the line is empty and the length stays untouched, as for one out
  // of range.
  EXPECT_TRUE(ws().addDlgSound("MISSING.WAV", {}, 100, len).isEmpty());
  EXPECT_EQ(len, 7u);

  // Voice lines without position: below 2800 cm, squared.
  struct Voice {
    float x;
    size_t plays;
  } voices[] = {{2799.9f, 1}, {2800, 0}, {0, 1}};
  for (const auto& v : voices) {
    // Compared as a difference, so sounds counted in earlier rows don't matter.
    const size_t before = morrak->globalSoundCount();
    ws().aiOutput({v.x, 0, 0}, "VOICE");
    EXPECT_EQ(morrak->globalSoundCount() - before, v.plays) << v.x;
  }
  // The world's form takes the speaker's place.
  Npc speaker(*w, size_t(-1), "");
  for (const auto& v : voices) {
    speaker.setPosition({v.x, 0, 0});
    const size_t before = morrak->globalSoundCount();
    w->aiOutputSound(speaker, "VOICE");
    EXPECT_EQ(morrak->globalSoundCount() - before, v.plays) << v.x;
  }
}

// The gain heard is 2 * (1 - occlusion), held at zero from full occlusion on: 0.25 gives 1.5, and
// 1.5 gives 0 rather than -1.
TEST_F(WorldSoundTest, DialogueLineAtTwiceItsAudibility) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  tickAt({0, 0, 0}, 0);
  struct Case {
    float occlusion, gain;
  } cases[] = {{0, 2.0f}, {0.25f, 1.5f}, {1, 0}, {1.5f, 0}};
  for (const auto& c : cases) {
    ws().seams.occlusion = [&](const Vantor::Vec3&, const Vantor::Vec3&) { return c.occlusion; };
    const size_t before  = ws().effect.size();
    uint64_t len         = 0;
    Sound line           = ws().addDlgSound("LINE.WAV", {100, 0, 0}, WorldSound::talkRange, len);
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(ws().effect.size(), before + 1) << "registered even when fully occluded";
    // The line keeps its nominal volume of 2; occlusion goes into the gain of the underlying
    // effect alone, so it can be worked out anew from the full volume.
    EXPECT_FLOAT_EQ(line.volume(), 2.0f);
    EXPECT_FLOAT_EQ(line.effect()->eff.volume(), c.gain) << c.occlusion;
    EXPECT_TRUE(line.isFinished()) << "not started";
  }
}

// Shows how a level record turns into a world sound object: seconds become whole milliseconds,
// hours become milliseconds of the day, and names become loaded effects.
TEST_F(WorldSoundTest, SoundObjectRecords) {
  auto loop          = soundObject("A", "SHORT", skarda::SoundMode::LOOP, 300);
  loop.random_delay  = 1.2345f;
  loop.random_delay_var = 0.5f;
  auto random        = soundObject("B", "SHORT", skarda::SoundMode::RANDOM);
  random.initially_playing = false;
  auto day           = soundObject("C", "DAY", skarda::SoundMode::ONCE);
  day.type           = skarda::VirtualObjectType::zCVobSoundDaytime;
  // Hours with a fraction: 6.5 is half past six.
  day.start_time     = 6.5f;
  day.end_time       = 21.0f;
  day.sound_name2    = "NIGHT";
  day.position       = {1, 2, 3};
  ws().addSound(loop);
  ws().addSound(random);
  ws().addSound(day);
  ASSERT_EQ(ws().worldEff.size(), 3u);
  const auto& a = ws().worldEff[0];
  EXPECT_TRUE(a.loop);
  EXPECT_TRUE(a.active);
  // 1.2345 s is cut to 1234 ms, not rounded up to 1235.
  EXPECT_EQ(a.delay, 1234u);
  EXPECT_EQ(a.delayVar, 500u);
  EXPECT_EQ(a.sndStart, 0);
  // A plain sound has no hours of its own and gets the whole day as its window, so it needs no
  // second effect.
  EXPECT_EQ(a.sndEnd, 24 * kHour);
  EXPECT_EQ(a.eff1, nullptr);
  EXPECT_FLOAT_EQ(a.sndRadius, 300);
  // Loading the name again must give the same pointer, so objects with the same sound share one
  // SoundFx.
  EXPECT_EQ(a.eff0, morrak->loadSoundFx("SHORT"));
  EXPECT_FALSE(ws().worldEff[1].loop) << "random plays once per activation";
  EXPECT_FALSE(ws().worldEff[1].active);
  const auto& c = ws().worldEff[2];
  EXPECT_EQ(c.sndStart, 6 * kHour + 30 * kMin);
  EXPECT_EQ(c.sndEnd, 21 * kHour);
  EXPECT_EQ(c.eff1, morrak->loadSoundFx("NIGHT"));
  EXPECT_EQ(c.pos, (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(c.vobName, "C");
}

TEST_F(WorldSoundTest, ObjectStartsInsideRadiusAndFallsSilentBeyondIt) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  struct Case {
    float x;
    bool started;
    float gain;
  } cases[] = {
      {400, true, 1}, {1299, true, 0}, {1300, false, 0},  // starts within r + 800, heard within r
  };
  for (const auto& c : cases) {
    // A new world per row, because a started once-only object is spent and would not start for the
    // next distance.
    World wl("ONE.ZEN");
    Npc pl(wl, size_t(-1), "");
    wl.sound().addSound(soundObject("S", "LONG", skarda::SoundMode::ONCE, 500));
    pl.setPosition({c.x, 0, 0});
    wl.sound().tick(pl);
    ASSERT_EQ(wl.sound().effect.size(), c.started ? 1u : 0u) << c.x;
    // At 1300 nothing starts and the object stays active, so it can still start when the listener
    // comes closer.
    EXPECT_EQ(wl.sound().worldEff[0].active, !c.started) << "a once-only object is spent by its start";
    if (c.started) {
      EXPECT_FLOAT_EQ(wl.sound().effect[0]->eff.volume(), c.gain) << c.x;
      EXPECT_FLOAT_EQ(wl.sound().effect[0]->maxDist, 500);
    }
  }
}

// The delay is still written to restartTimeout, here 0 + 100000, but a looping object starts again
// as soon as its clip has ended, long before that tick.
TEST_F(WorldSoundTest, LoopingObjectRestartsAfterItsClipIgnoringDelay) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  auto v         = soundObject("LOOPER", "SHORT", skarda::SoundMode::LOOP);
  v.random_delay = 100;  // seconds
  ws().addSound(v);
  tickAt({0, 0, 0}, 0);
  auto& obj = ws().worldEff[0];
  ASSERT_FALSE(obj.current.isEmpty());
  EXPECT_EQ(obj.restartTimeout, 100000u);
  // Holding the old effect keeps its address in use, so the later comparison cannot mistake a new
  // effect for it.
  const auto first = obj.current.effect();
  tickAt({0, 0, 0}, 10);
  EXPECT_EQ(obj.current.effect(), first) << "still playing";
  // Clips play in real time, whatever the tick count says, so the end has to be waited for.
  ASSERT_TRUE(waitFinished(first->eff));
  tickAt({0, 0, 0}, 20);
  ASSERT_FALSE(obj.current.isEmpty());
  EXPECT_NE(obj.current.effect(), first) << "a new start on the tick after the end";
  EXPECT_TRUE(obj.active);
  EXPECT_EQ(ws().effect.size(), 1u) << "the finished one left the list";
}

// A new start needs both conditions: the object must be active again, and the tick count must have
// reached restartTimeout. The first start at tick 0 with a delay of 2 s sets that to 2000.
TEST_F(WorldSoundTest, OnceObjectWaitsForItsTriggerAndTimeout) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  auto v         = soundObject("BELL", "SHORT", skarda::SoundMode::ONCE);
  v.random_delay = 2;
  ws().addSound(v);
  tickAt({0, 0, 0}, 0);
  auto& obj = ws().worldEff[0];
  ASSERT_FALSE(obj.current.isEmpty());
  EXPECT_FALSE(obj.active);
  ASSERT_TRUE(waitFinished(obj.current.effect()->eff));
  tickAt({0, 0, 0}, 5000);
  EXPECT_TRUE(ws().effect.empty()) << "inactive: no new start";

  EXPECT_FALSE(ws().execTriggerEvent(TriggerEvent("bell", "", TriggerEvent::T_Trigger))) << "exact bytes";
  EXPECT_FALSE(obj.active);
  // The trigger makes the object active but starts nothing itself; the sound comes with a later
  // tick.
  EXPECT_TRUE(ws().execTriggerEvent(TriggerEvent("BELL", "", TriggerEvent::T_Trigger)));
  EXPECT_TRUE(obj.active);
  // The count goes back from 5000 to just below the timeout. The refused start must leave the
  // object active, or the trigger would be lost.
  tickAt({0, 0, 0}, 1999);
  EXPECT_TRUE(ws().effect.empty()) << "before its restart timeout";
  EXPECT_TRUE(obj.active);
  tickAt({0, 0, 0}, 2000);
  EXPECT_EQ(ws().effect.size(), 1u);
  EXPECT_FALSE(obj.active);
  // Counted from the tick of the new start: 2000 + 2000.
  EXPECT_EQ(obj.restartTimeout, 4000u);
}

TEST_F(WorldSoundTest, RandomPartOfTheDelay) {
  auto v             = soundObject("R", "SHORT", skarda::SoundMode::ONCE);
  v.random_delay     = 1;
  v.random_delay_var = 3;
  ws().addSound(v);
  // The start picks its variant first, then the delay is drawn.
  std::srand(11);
  // Discards the draw that picks the variant, so that the next one is the draw for the delay.
  std::rand();
  // Start tick 1000, fixed delay 1000 and a random part from 0 to 2999, so the result lies between
  // 2000 and 4999.
  const uint64_t expect = 1000 + 1000 + uint64_t(std::rand()) % 3000;
  // Seeding again makes the tick repeat the same two draws. A further call of rand before the
  // delay is drawn would shift the sequence and break the expected value.
  std::srand(11);
  tickAt({0, 0, 0}, 1000);
  EXPECT_EQ(ws().worldEff[0].restartTimeout, expect);
}

// The window includes its start and excludes its end: 6:30 sharp plays DAY, 21:00 sharp plays
// NIGHT. It does not wrap around midnight, so a window from 21:00 to 6:30 holds no time at all and
// NIGHT plays at 23:00, 3:00 and noon alike.
TEST_F(WorldSoundTest, DaytimeWindowChoosesTheEffect) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  struct Case {
    float start, end;
    int64_t time;
    uint64_t clipMs;  // 300: the window's effect, 600: the other
  } cases[] = {
      {6.5f, 21.0f, 6 * kHour + 29 * kMin + 59999, 600},
      {6.5f, 21.0f, 6 * kHour + 30 * kMin, 300},
      {6.5f, 21.0f, 20 * kHour + 59 * kMin + 59999, 300},
      {6.5f, 21.0f, 21 * kHour, 600},
      {6.5f, 21.0f, 5 * 24 * kHour + 12 * kHour, 300},  // days do not count
      {21.0f, 6.5f, 23 * kHour, 600},                   // a window starting after its end
      {21.0f, 6.5f, 3 * kHour, 600},
      {21.0f, 6.5f, 12 * kHour, 600},
  };
  for (const auto& c : cases) {
    World wl("DAY.ZEN");
    Npc pl(wl, size_t(-1), "");
    auto v        = soundObject("D", "DAY", skarda::SoundMode::ONCE);
    v.type        = skarda::VirtualObjectType::zCVobSoundDaytime;
    v.start_time  = c.start;
    v.end_time    = c.end;
    v.sound_name2 = "NIGHT";
    wl.sound().addSound(v);
    wl.setTime(c.time);
    wl.sound().tick(pl);
    ASSERT_EQ(wl.sound().effect.size(), 1u) << c.time;
    // The length of the clip tells which of the two effects was chosen.
    EXPECT_EQ(wl.sound().effect[0]->eff.timeLength(), c.clipMs) << c.start << "-" << c.end << " at " << c.time;
  }
}

TEST_F(WorldSoundTest, MissingEffectIsRetriedNextTick) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  auto v         = soundObject("D", "DAY", skarda::SoundMode::ONCE);
  v.type         = skarda::VirtualObjectType::zCVobSoundDaytime;
  v.start_time   = 6;
  v.end_time     = 20;
  v.random_delay = 3;
  ws().addSound(v);
  // Leaves the hours outside the window without an effect. At 22:00 the object then finds nothing
  // to play, and it must neither be spent nor get a timeout.
  ws().worldEff[0].eff1 = nullptr;
  tickAt({0, 0, 0}, 100, 22 * kHour);
  EXPECT_TRUE(ws().effect.empty());
  EXPECT_TRUE(ws().worldEff[0].active);
  EXPECT_EQ(ws().worldEff[0].restartTimeout, 0u) << "nothing changed";
  tickAt({0, 0, 0}, 200, 7 * kHour);
  EXPECT_EQ(ws().effect.size(), 1u);
  // The delay counts from the start that succeeded, 200 + 3000, not from the attempt at tick 100.
  EXPECT_EQ(ws().worldEff[0].restartTimeout, 3200u);
}

TEST_F(WorldSoundTest, ListsShrinkBySwappingAndGainsFollowOcclusion) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  tickAt({0, 0, 0}, 0);
  auto done      = effectOf("SHORT.WAV", {0, 0, 0}, 1000);  // never started: finished
  auto playing1  = effectOf("LONG.WAV", {100, 0, 0}, 1000);
  auto playing2  = effectOf("LONG.WAV", {0, 500, 0}, 1000);
  auto looping   = effectOf("SHORT.WAV", {0, 0, 0}, 1000);
  auto inactive  = effectOf("SHORT.WAV", {0, 0, 0}, 1000);
  looping->loop  = true;
  inactive->loop = true;
  inactive->active = false;
  playing1->eff.play();
  playing2->eff.play();
  playing2->ambient = true;
  playing2->vol     = 0.5f;
  // A finished effect that does not loop actively is overwritten by the last entry, and the same
  // place is checked again. First inactive replaces done, then looping replaces inactive, which
  // leaves looping, playing1, playing2. Stepping on after the first swap would keep inactive in
  // the list.
  ws().effect = {done, playing1, playing2, looping, inactive};

  std::vector<std::pair<Vantor::Vec3, Vantor::Vec3>> queries;
  ws().seams.occlusion = [&](const Vantor::Vec3& a, const Vantor::Vec3& b) {
    queries.emplace_back(a, b);
    return 0.25f;
  };
  tickAt({0, 0, 0}, 10);
  EXPECT_EQ(ws().effect, (std::vector<std::shared_ptr<WorldSound::Effect>>{looping, playing1, playing2}));
  EXPECT_FALSE(looping->eff.isFinished()) << "started again";
  EXPECT_FLOAT_EQ(playing1->occ, 0.75f);
  EXPECT_FLOAT_EQ(playing1->eff.volume(), 0.75f);
  EXPECT_FLOAT_EQ(playing2->occ, 1) << "ambient: full gain";
  EXPECT_FLOAT_EQ(playing2->eff.volume(), 0.5f);
  // These are playing1 and looping, which was started again in this tick; playing2 is ambient and
  // is not asked about.
  EXPECT_EQ(queries.size(), 2u) << "one query per audible non-ambient effect";

  // Beyond its range an effect is silenced without a query; more than full occlusion is silence.
  queries.clear();
  ws().seams.occlusion = [&](const Vantor::Vec3& a, const Vantor::Vec3& b) {
    queries.emplace_back(a, b);
    return 1.5f;
  };
  // From here playing1 is 950 away and still within its 1000, so it causes the single query.
  // looping at 1050 is out of range, and playing2 is ambient.
  tickAt({1050, 0, 0}, 20);
  EXPECT_EQ(playing1->occ, 0.f) << "within range, occluded past one";
  EXPECT_EQ(looping->occ, 0.f) << "1050 beyond 1000";
  EXPECT_EQ(queries.size(), 1u);
  looping->eff.pause();
}

// The last constructor argument asks for a slot kept by sound name. While the slot's effect plays,
// a second request gets an empty Sound; once it has finished, the next request takes the slot
// over.
TEST_F(WorldSoundTest, FreeSlotRefusesWhilePlayingAndReplacesAfter) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  tickAt({0, 0, 0}, 0);
  Sound first(*w, Sound::T_Regular, "SHORT", {}, 0, true);
  ASSERT_FALSE(first.isEmpty());
  first.play();
  EXPECT_TRUE(Sound(*w, Sound::T_Regular, "SHORT", {}, 0, true).isEmpty());
  ASSERT_TRUE(waitFinished(first.effect()->eff));
  tickAt({0, 0, 0}, 10);
  // The tick does not remove the finished effect from its slot, so a filled slot alone does not
  // mean that the sound is playing.
  EXPECT_EQ(ws().freeSlot.size(), 1u) << "entries stay";
  Sound second(*w, Sound::T_Regular, "SHORT", {}, 0, true);
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(ws().freeSlot.at("SHORT"), second.effect());
  // Slot effects are kept apart from the ordinary list and must not show up in it.
  EXPECT_TRUE(ws().effect.empty());
}

TEST_F(WorldSoundTest, SightOfThreeDimensionalSources) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world makes no sound effects";
  tickAt({0, 0, 0}, 0);
  std::vector<Vantor::Vec3> rays;
  std::vector<bool> hits;
  ws().seams.rayHits = [&](const Vantor::Vec3&, const Vantor::Vec3& to) {
    rays.push_back(to);
    // Answers come from the front of hits. When they run out the ray counts as blocked, so one ray
    // too many cannot make a source look visible and shows up in the count instead.
    const bool h = hits.empty() ? true : hits.front();
    if (!hits.empty()) hits.erase(hits.begin());
    return h;
  };
  // A free ray is offered on purpose: if one were cast, the answer would be true.
  hits = {false};
  EXPECT_FALSE(ws().canSeeSource({})) << "no 3D effect, whatever lies between";
  EXPECT_TRUE(rays.empty());

  Sound a(*w, Sound::T_3D, "LONG", {10, 0, 0}, 0, false);
  Sound b(*w, Sound::T_3D, "LONG", {20, 0, 0}, 0, false);
  ASSERT_EQ(ws().effect3d.size(), 2u);
  struct Case {
    std::vector<bool> hits;
    bool seen;
    // One free ray is enough and ends the search, so the first row stops at source a. Source b is
    // tried after a is blocked, and the listener sees nothing when both are.
    size_t rays;
  } cases[] = {{{false, false}, true, 1}, {{true, false}, true, 2}, {{true, true}, false, 2}};
  for (const auto& c : cases) {
    rays.clear();
    hits = c.hits;
    EXPECT_EQ(ws().canSeeSource({}), c.seen);
    EXPECT_EQ(rays.size(), c.rays);
    EXPECT_EQ(rays.front(), (Vantor::Vec3{10, 0, 0})) << "in list order";
  }
}

}  // namespace
