/*
 * Checks the state behind a pose: how attacks chain through their windows, which queries hold at a
 * given time, which sounds and events fall due, and how poses and animation overlays are saved and
 * loaded. Tests build a small model in code, bind a pose and solver to it, start sequences at
 * chosen ticks and compare the result with times worked out by hand. At 25 frames per second a
 * frame lasts 40 ms, and most expected numbers follow from that. The save tests write an expected
 * record byte by byte, wrap it in a one-entry archive and load it into a fresh pose, so a change
 * to the saved layout must be made in the code and in these records together.
 */
#include "../shell/morrakfixture.h"

#include "game/serialize.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "sound/worldsound.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/heardsounds.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>
#include <skarda_kit/byte_writer.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using skarda::MdsEventType;

using Bound = game_kit::PoseOnModel;

// Windows at frames 2..4 and 6..8, hits ending at frames 3 and 7; 25 frames per second.
AnimSpec attack(const std::string& name, bool windows = true) {
  // Attacks built here share layer 1, so one replaces another instead of playing beside it, and
  // with no next sequence they do not loop.
  AnimSpec a{.name = name, .next = "", .layer = 1};
  if (windows)
    a.events = {game_kit::eventAt(MdsEventType::COMBO_WINDOW, {2, 4, 6, 8}),
                game_kit::eventAt(MdsEventType::HIT_END, {3, 7})};
  return a;
}

TEST(PoseComboTest, WindowsDecideWhetherTheComboGoesOn) {
  AnimSpec bare = attack("S_PLAIN", false);
  const PoseModel m({attack("S_FISTATTACK"),
                     attack("S_OTHERATTACK"),
                     bare,
                     {.name = "S_RUN", .next = "S_RUN"},
                     {.name = "S_UP", .next = "S_UP", .layer = 7}},
                    game_kit::chain(2));
  const auto* fist = m.seq("S_FISTATTACK");
  // Event frames become milliseconds from the start of the sequence: window frames 2, 4, 6 and 8
  // give 80, 160, 240 and 320, and hit ends 3 and 7 give 120 and 280. Every tick chosen below
  // rests on these values.
  ASSERT_EQ(fist->data->defWindow, (std::vector<uint64_t>{80, 160, 240, 320}));
  ASSERT_EQ(fist->data->defHitEnd, (std::vector<uint64_t>{120, 280}));

  Bound b(m);
  EXPECT_EQ(b.pose.continueCombo(b.solver, fist, BS_HIT, 1000), nullptr) << "nothing on its layer";
  b.start("S_FISTATTACK", BS_HIT, 1000);
  // Inside window 0: the layer jumps to the end of the first hit.
  EXPECT_EQ(b.pose.continueCombo(b.solver, fist, BS_HIT, 1100), fist);
  EXPECT_EQ(b.pose.comboLength(), 1);
  // The request came 100 ms in, inside 80 to 160. Moving the layer's start from 1000 to 980 puts
  // tick 1100 at 120 ms, the end of the first hit, and later requests are measured from 980.
  EXPECT_EQ(1100 - b.pose.layers()[0].sAnim, 120u);
  // Outside window 1 the same attack breaks the combo for good.
  EXPECT_EQ(b.pose.continueCombo(b.solver, fist, BS_HIT, 1110), nullptr);
  // Tick 1110 is 130 ms after the moved start, well before window 1 opens at 240.
  EXPECT_TRUE(b.pose.comboState().isBreak());
  // 300 ms after the moved start lies inside window 1, 240 to 320, so only the earlier break can
  // refuse this request.
  EXPECT_EQ(b.pose.continueCombo(b.solver, fist, BS_HIT, 980 + 300), nullptr);
  EXPECT_EQ(b.pose.comboLength(), 1);
  // The break also refuses a different attack, although the window is open.
  EXPECT_EQ(b.pose.continueCombo(b.solver, m.seq("S_OTHERATTACK"), BS_HIT, 980 + 300), nullptr);
  // Another attack inside an open window takes over by force and resets the combo.
  Bound other(m);
  other.start("S_FISTATTACK", BS_HIT, 1000);
  // Continuing once without a break moves the start to 980, so the next request, 300 ms in, finds
  // window 1 open. This is the same timing as above with the break left out.
  other.pose.continueCombo(other.solver, fist, BS_HIT, 1100);
  EXPECT_EQ(other.pose.continueCombo(other.solver, m.seq("S_OTHERATTACK"), BS_HIT, 980 + 300),
            m.seq("S_OTHERATTACK"));
  EXPECT_EQ(other.pose.comboState().bits, 0);
  EXPECT_EQ(other.pose.layers()[0].seq->name, "S_OTHERATTACK");

  // An attack without windows is simply started again.
  Bound plain(m);
  // S_RUN has no windows, so there is nothing to wait for and the attack starts at once, 10 ms
  // into the run.
  plain.start("S_RUN", BS_RUN, 1000);
  EXPECT_EQ(plain.pose.continueCombo(plain.solver, fist, BS_HIT, 1010), fist);
  EXPECT_EQ(plain.pose.layers()[0].seq, fist);
  // A request without hit ends replaces the attack by force.
  EXPECT_EQ(plain.pose.continueCombo(plain.solver, m.seq("S_PLAIN"), BS_HIT, 1020), m.seq("S_PLAIN"));
  // The request came 10 ms into the attack, before window 0 opens at 80, so it was not held back
  // by the windows.
  EXPECT_EQ(plain.pose.layers()[0].seq->name, "S_PLAIN");

  // Past the last window pair the combo breaks.
  Bound last(m);
  last.start("S_FISTATTACK", BS_HIT, 1000);
  last.pose.continueCombo(last.solver, fist, BS_HIT, 1100);
  // Read the start only after the first continuation, because that call moves it.
  const uint64_t s1 = last.pose.layers()[0].sAnim;
  EXPECT_EQ(last.pose.continueCombo(last.solver, fist, BS_HIT, s1 + 300), fist);
  EXPECT_EQ(last.pose.comboLength(), 2);
  // Two window pairs allow two continuations. The third request finds no pair left, so it breaks
  // the combo whatever its time.
  EXPECT_EQ(last.pose.continueCombo(last.solver, fist, BS_HIT, s1 + 301), nullptr);
  EXPECT_TRUE(last.pose.comboState().isBreak());
}

TEST(PoseQueriesTest, FightWindowsTimesAndAim) {
  // The parade's window runs from 40 to 120 ms and its parry frames from 80 to 160 ms. They
  // overlap only in part, so the ticks below can tell the two apart.
  AnimSpec parade{.name = "T_PARADE", .layer = 2};
  parade.events = {game_kit::eventAt(MdsEventType::COMBO_WINDOW, {1, 3}),
                   game_kit::eventAt(MdsEventType::PARRY_FRAME, {2, 4})};
  const PoseModel m({attack("S_FISTATTACK"),
                     parade,
                     {.name = "T_JUMPB", .layer = 3},
                     {.name = "T_JUMP", .layer = 4, .flags = skarda::AnimationFlags::FLY},
                     {.name = "S_RUN", .next = "S_RUN", .layer = 5, .stepX = 10}},
                    game_kit::chain(2));
  Bound b(m);
  // With no layer playing, the queries must still answer: false, or a zero vector for the
  // movement.
  EXPECT_FALSE(b.pose.isDefWindow(0));
  EXPECT_FALSE(b.pose.isAttackAnim());
  EXPECT_EQ(b.pose.animMoveSpeed(100, 10), Vantor::Vec3());
  b.start("S_FISTATTACK", BS_HIT, 1000);
  b.start("T_PARADE", BS_PARADE, 1000);
  // Ten frames of 40 ms each.
  EXPECT_EQ(b.pose.animationTotalTime(), 400u);
  // At 60 ms the attack's own window, which opens at 80, is still closed. The parade's window on
  // the other layer makes this true, so the query has to look past the first layer.
  EXPECT_TRUE(b.pose.isDefWindow(1060));
  EXPECT_TRUE(b.pose.isDefence(1060));
  EXPECT_FALSE(b.pose.isDefence(1200));
  // 100 ms lies between the parry frames at 80 and 160, and 200 ms lies after them.
  EXPECT_TRUE(b.pose.isDefParWindow(1100));
  EXPECT_FALSE(b.pose.isDefParWindow(1200));
  EXPECT_TRUE(b.pose.isJumpBack(1060));
  EXPECT_FALSE(b.pose.isJumpBack(1200));
  EXPECT_FALSE(b.pose.isJumpAnim());
  EXPECT_FALSE(b.pose.isFlyAnim());
  b.start("T_JUMPB", BS_PARADE, 1000);
  EXPECT_TRUE(b.pose.isJumpBack(1200)) << "a parade without windows is a jump back";
  b.start("T_JUMP", BS_JUMP, 1000);
  EXPECT_TRUE(b.pose.isJumpAnim());
  EXPECT_TRUE(b.pose.isFlyAnim());
  // T_JUMPB is still playing on its own layer, so the fly state has to come from the stopped
  // layer's FLY flag and must go with it.
  b.pose.stopAnim("T_JUMP");
  EXPECT_FALSE(b.pose.isFlyAnim());

  // Root motion comes from the newest layer that moves.
  b.start("S_RUN", BS_RUN, 1000);
  ASSERT_TRUE(m.seq("S_RUN")->data->hasMoveTr);
  // The sequence started at tick 1000, so the pose's speed at that tick must equal the sequence's
  // own speed at time 0 over the same 40 ms.
  EXPECT_EQ(b.pose.animMoveSpeed(1000, 40), m.seq("S_RUN")->speed(0, 40));
  EXPECT_NE(b.pose.animMoveSpeed(1000, 40), Vantor::Vec3());

  // Aim combinations.
  const float pi = 3.1415927f;
  // A level target straight along the heading gives 5 whatever the direction, including headings
  // beyond 90 degrees and negative ones. The second target is 5000 up at a horizontal distance of
  // 1, almost straight overhead, and must land in 1 to 3.
  for (float heading : {0.f, 45.f, 120.f, -100.f}) {
    const float r = heading * pi / 180.f;
    const Vantor::Vec3 level{std::cos(r) * 500, 0, std::sin(r) * 500};
    EXPECT_EQ(Pose::calcAniComb(level, std::atan2(level.z, level.x) * 180.f / pi), 5) << heading;
    const Vantor::Vec3 high{std::cos(r), 5000, std::sin(r)};
    const uint8_t c = Pose::calcAniComb(high, heading);
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 3);
  }
  // The target's bearing is 0 while the heading is 60, so it lies to one side at level height. The
  // next case turns the heading the other way and puts the target far below.
  EXPECT_EQ(Pose::calcAniComb({100, 0, 0}, 60), 6);
  EXPECT_EQ(Pose::calcAniComb({100, -1000, 0}, -60), 7);
  // A height of 60 at a distance of 1e6 is an angle of almost zero and must still give 3, so the
  // height counts by itself and not just the angle. Distance 0 must work too.
  for (float dist : {0.f, 10.f, 1000.f, 1e6f}) EXPECT_EQ(Pose::calcAniCombVert({dist, 60, 0}), 3) << dist;
  EXPECT_EQ(Pose::calcAniCombVert({10, -60, 0}), 1);
  EXPECT_EQ(Pose::calcAniCombVert({100, 0, 0}), 2);
  EXPECT_EQ(Pose::calcAniCombVert({50, 40, 0}), 3);
}

// A game object to play the layers' sounds, which are told apart by name.
class PoseEventsTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    // Installed last, because it dereferences morrak and so needs the game object to exist.
    heard.install(*morrak);
  }
  game_kit::HeardSounds heard;
};

TEST_F(PoseEventsTest, SoundsAndEventsOfThePlayingLayers) {
  AnimSpec ev{.name = "S_EV", .next = "S_EV"};
  // The event and the sound both sit at frame 2, 80 ms in, which is tick 1080 for a start at 1000.
  ev.events = {game_kit::eventAt(MdsEventType::ITEM_INSERT, {2})};
  ev.sfx    = {{2, "STEP", 100, false}};
  const PoseModel m({ev, {.name = "S_QUIET", .next = "S_QUIET", .layer = 2}}, game_kit::chain(2));
  Bound quiet(m);
  quiet.start("S_QUIET", BS_RUN, 1000);
  uint64_t barrier = 5;
  Animation::EvCount none;
  EXPECT_FALSE(quiet.pose.processEvents(barrier, 1100, none));
  // The barrier moves up to the current tick even when no event was found, so the next call does
  // not go over the same span again.
  EXPECT_EQ(barrier, 1100u);

  Bound b(m);
  b.start("S_EV", BS_RUN, 1000);
  // This update leaves 1010 as the last update tick, so the sound at 1080 lies between it and the
  // 1140 passed to processSfx.
  b.pose.update(1010, false);
  World w("EVENTS.ZEN");
  w.sound().plPos = {0, 0, 0};
  Interactive mob;
  mob.world = &w;
  b.pose.processSfx(mob, 1140);
  // Without a sound output (a Windows machine without OpenAL32.dll) the step is not heard: the
  // events are checked all the same and the test ends skipped.
  const bool audible = vantor_kit::openAlLibraryPresent();
  if (audible) EXPECT_EQ(heard.playingNames(w.sound()), std::vector<std::string>{"STEP"});
  // The event span is set by the caller: from 1010 to 1140 it holds frame 2 once, since the next
  // round of the loop is not reached.
  barrier = 1010;
  Animation::EvCount count;
  EXPECT_TRUE(b.pose.processEvents(barrier, 1140, count));
  EXPECT_EQ(barrier, 1140u);
  EXPECT_EQ(count.timed.size(), 1u);
  if (!audible) GTEST_SKIP() << "no OpenAL32.dll here: no sound is played to hear";
}

// The bytes a pose record holds, field by field, as the format lays them out.
struct Record {
  struct L {
    std::string name;
    uint64_t sAnim;
    uint32_t bs;
    uint64_t sBlend;
  };
  std::vector<L> layers;
  uint64_t lastUpdate = 0;
  uint16_t combo      = 0;
  std::string rotation;
  int32_t itemUseSt = 0, itemUseDestSt = 0;
  float headX = 0, headY = 0;
  // One status for each of the 96 bones a pose can hold, written in full even when the skeleton
  // has fewer nodes.
  std::vector<uint8_t> status = std::vector<uint8_t>(96, 0);

  // The record's own fields give the head of the entry, while samples and matrices are taken from
  // the pose passed in. Without withBlend each layer is 8 bytes shorter, which is the layout of
  // version 43.
  std::vector<uint8_t> bytes(const Pose& p, bool withBlend) const {
    skarda_kit::ByteWriter w;
    auto u64 = [&](uint64_t v) { w.bytes(&v, 8); };
    auto str = [&](const std::string& s) { w.u32(uint32_t(s.size())).text(s); };
    // The layer count is a single byte, which limits a record to 255 layers.
    w.u8(uint8_t(layers.size()));
    for (const auto& l : layers) {
      str(l.name);
      u64(l.sAnim);
      w.u32(l.bs);
      if (withBlend) u64(l.sBlend);
    }
    u64(lastUpdate);
    w.u16(combo);
    str(rotation);
    w.i32(itemUseSt).i32(itemUseDestSt).f32(headX).f32(headY);
    for (uint8_t s : status) w.u8(s);
    for (size_t i = 0; i < 96; ++i) {
      // A sample is seven floats: position, then rotation with w first. Both sample blocks and the
      // matrices cover 96 bones, so this tail has a fixed size of 2 * 96 * 28 + 96 * 64 = 11520
      // bytes.
      const auto& s = p.baseSample(i);
      w.vec3(s.position.x, s.position.y, s.position.z)
          .f32(s.rotation.w)
          .f32(s.rotation.x)
          .f32(s.rotation.y)
          .f32(s.rotation.z);
    }
    for (size_t i = 0; i < 96; ++i) {
      const auto& s = p.prevSample(i);
      w.vec3(s.position.x, s.position.y, s.position.z)
          .f32(s.rotation.w)
          .f32(s.rotation.x)
          .f32(s.rotation.y)
          .f32(s.rotation.z);
    }
    for (size_t i = 0; i < 96; ++i) w.bytes(p.transform()[i].data(), 64);
    // Kept in a local so that both pointers below refer to the same live buffer while the vector
    // copies it.
    const auto b = w.take();
    return {reinterpret_cast<const uint8_t*>(b.data()),
            reinterpret_cast<const uint8_t*>(b.data()) + b.size()};
  }
};

std::vector<uint8_t> archiveOf(const std::vector<uint8_t>& entry) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("e");
    s.writeBytes(entry.data(), entry.size());
  });
}

void loadInto(Pose& p, const AnimationSolver& solver, const std::vector<uint8_t>& entry, uint16_t version) {
  const auto zip = archiveOf(entry);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  // Set before loading, because the version decides whether the layers carry sBlend. The ASSERT
  // below leaves only this helper when it fails, not the calling test.
  fin.setVersion(version);
  ASSERT_TRUE(fin.setEntry("e"));
  p.load(fin, solver);
}

TEST(PoseSaveTest, RecordFieldsAndRestore) {
  const PoseModel m({{.name = "S_RUN", .next = "S_RUN", .layer = 1},
                     {.name = "T_RUNTURNL", .next = "T_RUNTURNL", .layer = 20},
                     {.name = "S_EXTRA", .next = "S_EXTRA", .layer = 3}},
                    game_kit::chain(3));
  Bound b(m);
  b.start("S_RUN", BS_STAND, 1000);
  b.start("S_EXTRA", BS_DEAD, 1010);
  b.start("T_RUNTURNL", BS_FLAG_FREEHANDS, 1020);
  b.pose.setHeadRotation(1.5f, -2.25f);
  b.pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
  b.pose.update(1100, false);
  b.pose.update(1140, false);
  b.pose.stopAnim("S_EXTRA");  // the earlier layer blends again: its sBlend is set
  b.pose.update(1180, false);

  Record r;
  // S_EXTRA was stopped and is not written. The 140 for S_RUN is the update at 1140 minus its
  // start at 1000; T_RUNTURNL started after S_EXTRA and keeps 0.
  r.layers     = {{"S_RUN", 1000, BS_STAND, 140}, {"T_RUNTURNL", 1020, BS_FLAG_FREEHANDS, 0}};
  r.lastUpdate = 1180;
  r.headX      = 1.5f;
  r.headY      = -2.25f;
  // Statuses are copied from the pose under test, so on their own they prove only their place in
  // the record. The assertion after the loop pins one real value.
  for (size_t i = 0; i < 96; ++i) r.status[i] = b.pose.sampleStatus(i);
  ASSERT_EQ(r.status[0], Pose::S_Valid);
  const auto written = SavesKit::encoded([&](Serialize& s) { b.pose.save(s); });
  EXPECT_EQ(written, r.bytes(b.pose, true)) << "no rotation recorded yet";

  // With a turn set the rotation name follows the last layer of that name.
  World w("w");
  Npc npc(w, size_t(-1), "");
  // setAnimRotate takes no tick and uses the world's, so the clock must be set first. The turn
  // layer is expected to start at 1200 below.
  w.setTickCount(1200);
  Bound t(m);
  t.start("S_RUN", BS_STAND, 1000);
  t.pose.setAnimRotate(t.solver, npc, WeaponState::NoWeapon, AnimationSolver::Std, -1);
  ASSERT_NE(t.pose.rotationSequence(), nullptr);
  t.pose.update(1250, false);
  const auto turnBytes = SavesKit::encoded([&](Serialize& s) { t.pose.save(s); });
  Bound back(m);
  loadInto(back.pose, back.solver, turnBytes, Serialize::Current);
  ASSERT_EQ(back.pose.layers().size(), 2u);
  EXPECT_EQ(back.pose.rotationSequence(), m.seq("T_RUNTURNL"));
  EXPECT_EQ(back.pose.layers()[1].sAnim, 1200u);
  EXPECT_EQ(back.pose.lastUpdateTick(), 1250u);
  // The record has no field for this count, so loading has to work it out again from the layers.
  EXPECT_EQ(back.pose.transitionLayers(), t.pose.transitionLayers());
  EXPECT_TRUE(back.pose.needsUpdate());
  for (size_t i = 0; i < 96; ++i) {
    EXPECT_EQ(back.pose.sampleStatus(i), t.pose.sampleStatus(i));
    EXPECT_EQ(back.pose.baseSample(i), t.pose.baseSample(i));
    EXPECT_EQ(back.pose.bone(i), t.pose.bone(i));
  }
  // Saving the loaded pose must give the same bytes, which also covers fields that are not
  // compared one by one above.
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) { back.pose.save(s); }), turnBytes);
}

TEST(PoseSaveTest, OldAndDamagedRecords) {
  const PoseModel m(
      {{.name = "S_RUN", .next = "S_RUN", .layer = 1}, {.name = "S_EXTRA", .next = "S_EXTRA", .layer = 3}},
      game_kit::chain(3));
  const Pose blank;
  Record r;
  // Two of the four layers name sequences the model lacks. They are dropped, but their fields must
  // still be read, or everything after them would be taken from the wrong place.
  r.layers        = {{"S_GONE", 5, BS_RUN, 7},
                     {"S_RUN", 10, BS_RUN, 20},
                     {"S_LOST", 1, BS_DEAD, 2},
                     {"S_EXTRA", 30, BS_DEAD, 40}};
  r.lastUpdate    = 99;
  r.combo         = 0x8003;
  r.rotation      = "S_EXTRA";
  r.itemUseSt     = 2;
  r.itemUseDestSt = -1;
  r.status[0]     = 2;
  r.status[1]     = 7;  // no such status
  r.status[2]     = 1;
  struct Case {
    uint16_t version;
    bool withBlend;
    uint64_t blend0, blend1;
  };
  // Version 43 has no sBlend, so its layers load with 0; from 44 on the stored values 20 and 40
  // come back.
  for (const Case c : {Case{44, true, 20, 40}, Case{43, false, 0, 0}, Case{55, true, 20, 40}}) {
    Bound b(m);
    loadInto(b.pose, b.solver, r.bytes(blank, c.withBlend), c.version);
    ASSERT_EQ(b.pose.layers().size(), 2u) << c.version;
    EXPECT_EQ(b.pose.layers()[0].seq->name, "S_RUN");
    EXPECT_EQ(b.pose.layers()[1].seq->name, "S_EXTRA");
    EXPECT_EQ(b.pose.layers()[0].sBlend, c.blend0) << c.version;
    EXPECT_EQ(b.pose.layers()[1].sBlend, c.blend1) << c.version;
    EXPECT_EQ(b.pose.layers()[1].sAnim, 30u);
    EXPECT_EQ(b.pose.comboState().bits, 0x8003);
    EXPECT_EQ(b.pose.rotationSequence(), m.seq("S_EXTRA"));
    EXPECT_EQ(b.pose.itemUseState(), 2);
    EXPECT_EQ(b.pose.itemUseDestState(), -1);
    EXPECT_EQ(b.pose.sampleStatus(0), Pose::S_Valid);
    // The stored 7 is not a known status and falls back to S_None, while 1 and 2 keep their
    // meaning.
    EXPECT_EQ(b.pose.sampleStatus(1), Pose::S_None);
    EXPECT_EQ(b.pose.sampleStatus(2), Pose::S_Old);
    EXPECT_EQ(b.pose.transitionLayers(), 0);
  }
  // A record cut short fails in the reader.
  auto cut = r.bytes(blank, true);
  // The missing byte belongs to the last matrix, so everything before it reads normally and the
  // failure comes at the very end.
  cut.resize(cut.size() - 1);
  Bound b(m);
  EXPECT_THROW(loadInto(b.pose, b.solver, cut, 55), std::runtime_error);
}

TEST(PoseSaveTest, AtMost255LayersAreSaved) {
  std::vector<AnimSpec> specs;
  for (uint32_t i = 0; i < 260; ++i)
    specs.push_back({.name   = "S_L" + std::to_string(i),
                     .next   = "S_L" + std::to_string(i),
                     .layer  = i + 1,
                     .frames = 2,
                     .nodes  = 1});
  const PoseModel m(specs, game_kit::chain(1));
  Bound b(m);
  for (uint32_t i = 0; i < 260; ++i) ASSERT_TRUE(b.start("S_L" + std::to_string(i), BS_RUN, 100 + i));
  b.pose.update(500, false);
  const auto bytes = SavesKit::encoded([&](Serialize& s) { b.pose.save(s); });
  // Written unchecked, 260 would wrap to 4 in the one-byte count, and the remaining layers would
  // then be read as other fields.
  EXPECT_EQ(bytes[0], 255);
  Bound back(m);
  loadInto(back.pose, back.solver, bytes, Serialize::Current);
  ASSERT_EQ(back.pose.layers().size(), 255u);
  EXPECT_EQ(back.pose.layers()[254].seq->name, "S_L254");
  EXPECT_EQ(back.pose.lastUpdateTick(), 500u);
  // The bones agree although five layers were lost, because the matrices are stored in the record.
  EXPECT_EQ(back.pose.bone(0), b.pose.bone(0));
}

TEST(AnimationSolverSaveTest, OverlaysByName) {
  const PoseModel base({{.name = "S_RUN", .next = "S_RUN"}}, game_kit::chain(2), "HUM");
  const PoseModel a({{.name = "S_RUN", .next = "S_RUN"}}, game_kit::chain(2), "TIRED");
  const PoseModel wide({{.name = "S_RUN", .next = "S_RUN"}}, game_kit::chain(5), "WIDE");
  AnimationSolver s;
  s.setSkeleton(base.skeleton());
  s.addOverlay(a.skeleton(), 5000);
  s.addOverlay(base.skeleton(), 0);
  const auto bytes = SavesKit::encoded([&](Serialize& f) { s.save(f); });
  skarda_kit::ByteWriter w;
  const uint64_t t5000 = 5000, t0 = 0;
  // The layout is a 32-bit count, then for each overlay a length-prefixed skeleton name and a
  // 64-bit time, in the order they were added.
  w.u32(2).u32(9).text("TIRED.MDH").bytes(&t5000, 8).u32(7).text("HUM.MDH").bytes(&t0, 8);
  const auto want = w.take();
  ASSERT_EQ(bytes.size(), want.size());
  EXPECT_EQ(std::memcmp(bytes.data(), want.data(), want.size()), 0);

  // Loading drops what cannot be loaded, keeps the order and skips the node-count test.
  static const PoseModel* models[3];
  // The array is static so that the lambda can use it without a capture and still convert to a
  // plain function pointer. It points at this test's locals and must not be used after the test.
  models[0]   = &base;
  models[1]   = &a;
  models[2]   = &wide;
  auto loader = [](std::string_view name) -> const Skeleton* {
    for (const auto* p : models)
      if (p->skeleton()->name() == name) return p->skeleton();
    return nullptr;
  };
  skarda_kit::ByteWriter r;
  r.u32(3)
      .u32(8)
      .text("GONE.MDH")
      .bytes(&t0, 8)
      .u32(8)
      .text("WIDE.MDH")
      .bytes(&t5000, 8)
      .u32(9)
      .text("TIRED.MDH")
      .bytes(&t0, 8);
  const auto rb  = r.take();
  const auto zip = archiveOf(
      {reinterpret_cast<const uint8_t*>(rb.data()), reinterpret_cast<const uint8_t*>(rb.data()) + rb.size()});
  AnimationSolver back;
  back.setSkeleton(base.skeleton());
  const Pose pose;
  // Solving once before the load fills the cache with the base model's answer, so the same query
  // afterwards shows whether loading cleared it.
  EXPECT_EQ(back.solveAnim(AnimationSolver::Idle, WeaponState::NoWeapon, WM_Run, pose)->owner,
            &base.animation());
  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("e"));
    back.load(fin, loader);
  }
  ASSERT_EQ(back.overlays().size(), 2u);
  EXPECT_EQ(back.overlays()[0].skeleton, wide.skeleton());
  EXPECT_EQ(back.overlays()[0].time, 5000u);
  EXPECT_EQ(back.overlays()[1].skeleton, a.skeleton());
  // Both loaded overlays have S_RUN, and the one added last wins.
  EXPECT_EQ(back.solveAnim(AnimationSolver::Idle, WeaponState::NoWeapon, WM_Run, pose)->owner, &a.animation())
      << "the cache was emptied";

  // A count beyond the bytes left fails before anything is sized.
  skarda_kit::ByteWriter huge;
  // The count claims over a billion overlays, while the entry holds only nine bytes and a single
  // overlay needs at least twelve.
  huge.u32(0x40000000).u32(1).text("X");
  const auto hb   = huge.take();
  const auto hzip = archiveOf(
      {reinterpret_cast<const uint8_t*>(hb.data()), reinterpret_cast<const uint8_t*>(hb.data()) + hb.size()});
  Vantor::MemReader in(hzip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry("e"));
  EXPECT_THROW(back.load(fin, loader), std::runtime_error);
}

}  // namespace
