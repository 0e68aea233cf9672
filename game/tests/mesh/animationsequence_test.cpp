/*
 * Runs animation sequences against a clock: loads them from MAN files held in memory, finds the
 * frames between two moments, and collects the events, sounds and morphs on those frames. A
 * sequence comes from the constructor with a script header or from animfix::sequence, and tests
 * then adjust its data by hand. processEvents and processSfx both take a barrier, the moment the
 * step begins, then the layer's start time and the present time. The first adds to an EvCount, the
 * second calls a sound sink. The other queries answer questions about timing, windows and root
 * motion from the same data.
 */
#include "animfixtures.h"

#include "graphics/mesh/animation.h"

#include <game_kit/memoryvfs.h>
#include <game_kit/soundrecorder.h>
#include <skarda/errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace {

using skarda::MdsEventType;
using Sequence = Animation::Sequence;

// One ITEM_CREATE event per frame, named by its frame number, so a step's record names the
// frames it crossed.
void eventPerFrame(Sequence& s) {
  for (uint32_t f = 0; f < s.data->numFrames; ++f) {
    auto e = animfix::tag(MdsEventType::ITEM_CREATE, int32_t(f));
    e.item = std::to_string(f);
    s.data->events.push_back(e);
  }
}

// The result is sorted, so a wrapped step that crosses 28, 29, 0, 1 compares as {0, 1, 28, 29} and
// the gathering order does not matter. It works only with events from eventPerFrame, since
// std::stoi throws on an item that is not a number.
std::vector<int> crossed(const Sequence& s, uint64_t barrier, uint64_t sTime, uint64_t now) {
  Animation::EvCount ev;
  s.processEvents(barrier, sTime, now, ev);
  std::vector<int> out;
  for (const auto& t : ev.timed) out.push_back(std::stoi(std::string(t.item)));
  std::sort(out.begin(), out.end());
  return out;
}

// Where script and file both give a value, the file wins: name becomes S_RUNNING and layer 7, not
// 2. The script's spelling survives in askName. The file is also found although the case of its
// name differs.
TEST(AnimationSequenceTest, ReadsItsManFile) {
  game_kit::MemoryVfs files;
  files.add("HUM-S_RUN.MAN", animfix::man("S_RUNNING", 10, 25.f, 2, 3, 0, 7));

  skarda::MdsAnimation hdr;
  hdr.name        = "s_Run";
  hdr.layer       = 2;
  hdr.next        = "S_RUN";
  hdr.blend_in    = 0.1f;
  hdr.blend_out   = 0.25f;
  hdr.flags       = skarda::AnimationFlags::MOVE | skarda::AnimationFlags::IDLE;
  hdr.direction   = skarda::AnimationDirection::BACKWARD;
  hdr.first_frame = -2;
  hdr.last_frame  = 9;

  const Sequence s(hdr, "hum-s_run.man", files.vfs());
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.name, "S_RUNNING");
  EXPECT_EQ(s.askName, "s_Run");
  EXPECT_EQ(s.layer, 7u);
  EXPECT_EQ(s.next, "S_RUN");
  // Blend times change from seconds to milliseconds, so 0.1 becomes 100.
  EXPECT_EQ(s.blendIn, 100u);
  EXPECT_EQ(s.blendOut, 250u);
  EXPECT_TRUE(s.reverse);
  // The header's next, S_RUN, differs from the loaded name S_RUNNING, and the class comes out as
  // Transition.
  EXPECT_EQ(s.animCls, Animation::Transition);
  EXPECT_TRUE(s.isMove());
  EXPECT_TRUE(s.isIdle());
  EXPECT_FALSE(s.isRotate());
  EXPECT_FALSE(s.isFly());
  // The negative first frame is kept as its unsigned bit pattern. frameClamp reads that pattern
  // back as a signed number, so the two have to agree.
  EXPECT_EQ(s.data->firstFrame, uint32_t(-2));
  EXPECT_EQ(s.data->lastFrame, 9u);
  EXPECT_EQ(s.data->fpsRate, 25.f);
  EXPECT_EQ(s.data->numFrames, 10u);
  EXPECT_EQ(s.data->nodeIndex, (std::vector<uint32_t>{0, 1}));
  // 10 frames times 2 nodes.
  EXPECT_EQ(s.data->samples.size(), 20u);
  // Root motion is set up from the samples: 9 frames of 3 units.
  EXPECT_EQ(s.data->moveTr, Vantor::Vec3(27, 0, 0));
  EXPECT_EQ(s.data->tr.size(), 9u);
  EXPECT_TRUE(s.data->hasMoveTr);
}

// A missing file does not throw. Both names stay empty although the header has one, and the null
// data is what tells a caller that there is nothing to play.
TEST(AnimationSequenceTest, MissingFileLeavesNamesAndDataEmpty) {
  game_kit::MemoryVfs files;
  skarda::MdsAnimation hdr;
  hdr.name = "S_RUN";
  hdr.next = "S_RUN";
  const Sequence s(hdr, "HUM-S_RUN.MAN", files.vfs());
  EXPECT_EQ(s.data, nullptr);
  EXPECT_TRUE(s.name.empty());
  EXPECT_TRUE(s.askName.empty());
}

// Unlike a missing file, a malformed one throws out of the constructor, so code that loads
// sequences has to expect skarda::ParserError.
TEST(AnimationSequenceTest, ReaderErrorsPropagate) {
  skarda_kit::ManHeader h;
  h.frame_count = 1000;
  h.node_count  = 1000;
  game_kit::MemoryVfs files;
  // A million samples declared, one given.
  files.add("BAD.MAN", skarda_kit::man_file(h, {0}, {skarda_kit::pack_exact(0, 0, 0)}));
  EXPECT_THROW(Sequence(skarda::MdsAnimation(), "BAD.MAN", files.vfs()), skarda::ParserError);
}

// At 10 fps a frame lasts 100 ms. A step runs from the barrier's frame up to, but not including,
// the present one: 100 to 400 gives 1, 2, 3. Leaving out the end frame keeps the next step, which
// starts there, from reporting it twice.
TEST(AnimationSequenceTest, FrameSteps) {
  struct Case {
    const char* what;
    Animation::AnimClass cls;
    bool reverse;
    uint32_t frames;
    uint64_t barrier, sTime, now;
    std::vector<int> expect;
  };
  // 2800 to 3200 is frame 28 to 32: a loop wraps 32 to 2, while a transition stops at 30. A
  // barrier before the start is moved up to the start. Reversed, frames 2 to 5 of 20 mirror to 15
  // up to 18, again without the end. A step of exactly one loop cycle starts and ends on frame 0,
  // so it looks like no movement at all.
  const Case cases[] = {
      {"within one frame", Animation::Loop, false, 30, 100, 0, 150, {}},
      {"forward", Animation::Transition, false, 30, 100, 0, 400, {1, 2, 3}},
      {"loop wraps", Animation::Loop, false, 30, 2800, 0, 3200, {0, 1, 28, 29}},
      {"transition stops at its end", Animation::Transition, false, 30, 2800, 0, 3200, {28, 29}},
      {"barrier before the start", Animation::Transition, false, 30, 0, 1000, 1500, {0, 1, 2, 3, 4}},
      {"reversed", Animation::Transition, true, 20, 200, 0, 500, {15, 16, 17}},
      {"whole loop cycle crosses nothing", Animation::Loop, false, 30, 0, 0, 3000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s    = animfix::sequence(c.frames, 10.f, c.cls);
    s.reverse = c.reverse;
    eventPerFrame(s);
    EXPECT_EQ(crossed(s, c.barrier, c.sTime, c.now), c.expect);
  }
}

TEST(AnimationSequenceTest, NoFramesNoStep) {
  auto s     = animfix::sequence(0, 10.f);
  uint64_t a = 7, b = 7;
  bool inv = false;
  // With no frames there is nothing to wrap or clamp into, so the call reports no step however
  // much time has passed.
  EXPECT_FALSE(s.extractFrames(a, b, inv, 0, 0, 5000));
}

TEST(AnimationSequenceTest, EventKinds) {
  using K = MdsEventType;
  // timed tells whether the kind produces an entry in ev.timed; the other flags tell which of the
  // tag's names are carried into that entry.
  struct Case {
    K kind;
    bool timed;
    bool item, slot, slot2;
  };
  // Only ITEM_CREATE and ITEM_EXCHANGE carry the item name, and only MESH_SWAP the second slot.
  // The kinds with timed false leave no trace in the EvCount fields checked below.
  const Case cases[] = {
      {K::ITEM_CREATE, true, true, true, false},      {K::ITEM_EXCHANGE, true, true, true, false},
      {K::ITEM_INSERT, true, false, true, false},     {K::ITEM_REMOVE, true, false, true, false},
      {K::ITEM_DESTROY, true, false, true, false},    {K::ITEM_PLACE, true, false, true, false},
      {K::MUNITION_PLACE, true, false, true, false},  {K::MUNITION_REMOVE, true, false, true, false},
      {K::TORCH_DRAW, true, false, true, false},      {K::TORCH_INVENTORY, true, false, true, false},
      {K::TORCH_DROP, true, false, true, false},      {K::MESH_SWAP, true, false, true, true},
      {K::UNKNOWN, false, false, false, false},       {K::SOUND_DRAW, false, false, false, false},
      {K::SOUND_UNDRAW, false, false, false, false},  {K::HIT_LIMB, false, false, false, false},
      {K::HIT_DIRECTION, false, false, false, false}, {K::DAMAGE_MULTIPLIER, false, false, false, false},
      {K::PARRY_FRAME, false, false, false, false},   {K::HIT_END, false, false, false, false},
      {K::COMBO_WINDOW, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    // Each field is filled for each kind, so a field copied for the wrong kind shows up. The fight
    // mode has to be ignored here, as no kind in the table is SET_FIGHT_MODE.
    skarda::MdsEventTag e = animfix::tag(c.kind, 0, {1});
    e.item                = "ITFO_APPLE";
    e.slot                = "ZS_RIGHTHAND";
    e.slot2               = "ZS_LEFTHAND";
    e.fight_mode          = skarda::MdsFightMode::BOW;
    Animation::EvCount ev;
    Sequence::processEvent(e, ev, 1234);
    EXPECT_EQ(ev.def_opt_frame, 0);
    EXPECT_EQ(ev.weaponCh, skarda::MdsFightMode::INVALID);
    ASSERT_EQ(ev.timed.size(), c.timed ? 1u : 0u);
    // Kinds that are not timed leave the list empty, so reading its first entry would be out of
    // range.
    if (!c.timed) continue;
    const auto& t = ev.timed[0];
    EXPECT_EQ(t.def, c.kind);
    EXPECT_EQ(t.time, 1234u);
    EXPECT_EQ(t.item, c.item ? "ITFO_APPLE" : "");
    EXPECT_EQ(t.slot[0], c.slot ? "ZS_RIGHTHAND" : "");
    EXPECT_EQ(t.slot[1], c.slot2 ? "ZS_LEFTHAND" : "");
  }

  // These two kinds report through their own fields instead of the timed list. Both calls share
  // one EvCount, which shows that results add up across events and that the second call keeps the
  // first one's fight mode.
  Animation::EvCount ev;
  auto fight       = animfix::tag(MdsEventType::SET_FIGHT_MODE, 0);
  fight.fight_mode = skarda::MdsFightMode::DUAL_HANDED;
  Sequence::processEvent(fight, ev, 0);
  Sequence::processEvent(animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {3}), ev, 0);
  EXPECT_EQ(ev.weaponCh, skarda::MdsFightMode::DUAL_HANDED);
  EXPECT_EQ(ev.def_opt_frame, 1);
  EXPECT_TRUE(ev.timed.empty());
}

TEST(AnimationSequenceTest, EventTimesCountersAndMorphs) {
  auto s = animfix::sequence(20, 10.f);
  // One event can hold several frames, and each frame that a step crosses is counted by itself.
  s.data->events.push_back(animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {3, 4, 12}));
  auto place = animfix::tag(MdsEventType::ITEM_PLACE, 4);
  place.slot = "ZS_RIGHTHAND";
  s.data->events.push_back(place);
  s.data->gfx.push_back({3, "STEP", 500, false});
  s.data->gfx.push_back({15, "STEP", 500, false});
  s.data->mmStartAni.push_back({4, "T_HURT", "BIP01 HEAD"});
  s.data->mmStartAni.push_back({16, "T_EAT", ""});

  Animation::EvCount ev;
  s.processEvents(1200, 1000, 1600, ev);  // frames 2 to 5 of a layer started at 1000
  ASSERT_EQ(ev.timed.size(), 1u);
  // An event's time is the layer's start plus its frame's offset: 1000 + 4 * 100 = 1400.
  EXPECT_EQ(ev.timed[0].time, 1400u);
  EXPECT_EQ(ev.timed[0].slot[0], "ZS_RIGHTHAND");
  EXPECT_EQ(ev.def_opt_frame, 2);  // frames 3 and 4 of one event
  EXPECT_EQ(ev.groundSounds, 1);
  ASSERT_EQ(ev.morph.size(), 1u);
  EXPECT_EQ(ev.morph[0].anim, "T_HURT");
  EXPECT_EQ(ev.morph[0].node, "BIP01 HEAD");

  // Reversed, frame 4 lies in the mirrored step of 20 - 6 to 20 - 4; its time is still that of
  // forward frame 4.
  s.reverse = true;
  Animation::EvCount back;
  // Frames 4 to 6 mirror to 14 up to 16, which does not contain the ITEM_PLACE on frame 4.
  s.processEvents(400, 0, 600, back);
  ASSERT_EQ(back.timed.size(), 0u);
  Animation::EvCount mirrored;
  s.processEvents(1500, 0, 1700, mirrored);  // frames 15, 16 forward: mirrored to 3 and 4
  ASSERT_EQ(mirrored.timed.size(), 1u);
  // The time comes from the event's own frame, 0 + 4 * 100, so in a reversed sequence it can lie
  // well before the step's barrier of 1500.
  EXPECT_EQ(mirrored.timed[0].time, 400u);
}

// One more sound after 255 brings the counter back to 0, so a zero does not prove that no ground
// sound was crossed.
TEST(AnimationSequenceTest, CountersWrapAtEightBits) {
  auto s = animfix::sequence(10, 10.f);
  s.data->gfx.push_back({1, "STEP", 500, false});
  Animation::EvCount ev;
  ev.groundSounds = 255;
  s.processEvents(0, 0, 500, ev);
  EXPECT_EQ(ev.groundSounds, 0);
}

TEST(AnimationSequenceTest, SoundsOfAStep) {
  auto s = animfix::sequence(20, 10.f);
  s.data->sfx.push_back({3, "WHOOSH", 700, true});
  s.data->sfx.push_back({19, "LAST", 800, false});  // the script's last frame
  s.data->sfx.push_back({12, "LATE", 800, false});
  s.data->gfx.push_back({4, "STEP", 900, false});

  game_kit::SoundRecorder sink;
  // The step covers frames 2 to 5, which leaves out LATE on frame 12. LAST on frame 19 plays all
  // the same. Sounds from sfx reach the sink before those from gfx.
  s.processSfx(200, 0, 600, sink);
  EXPECT_EQ(sink.calls,
            (std::vector<game_kit::SoundRecorder::Call>{
                {false, "WHOOSH", 700, true}, {false, "LAST", 800, false}, {true, "STEP", 900, false}}));

  // The last-frame sound plays on every step that crosses a frame, never on one that crosses none.
  sink.calls.clear();
  s.processSfx(600, 0, 800, sink);
  EXPECT_EQ(sink.names(false), std::vector<std::string>{"LAST"});
  sink.calls.clear();
  s.processSfx(600, 0, 650, sink);
  EXPECT_TRUE(sink.calls.empty());

  // With the sink reporting that it is not on the ground, the gfx sounds are dropped while the sfx
  // sounds play as before.
  sink.onGround = false;
  s.processSfx(200, 0, 600, sink);
  EXPECT_TRUE(sink.names(true).empty());
  EXPECT_EQ(sink.names(false), (std::vector<std::string>{"WHOOSH", "LAST"}));
}

// The combo number picks an entry of defHitEnd, and a number past the end of that list falls back
// to the total time. With {400}, combo 0 ends at 400 and combo 1 at 1000.
TEST(AnimationSequenceTest, TimingQueries) {
  auto s = animfix::sequence(10, 10.f);  // lasts 1000 ms
  EXPECT_EQ(s.totalTime(), 1000.f);
  s.data->defHitEnd = {400};
  struct Case {
    uint64_t now;
    uint16_t combo;
    bool finished;
  };
  // The end moment itself still belongs to the animation: 400 is not finished, 401 is.
  const Case cases[] = {{400, 0, false}, {401, 0, true}, {1000, 1, false}, {1001, 1, true}};
  for (const auto& c : cases)
    EXPECT_EQ(s.isFinished(c.now, 0, c.combo), c.finished) << c.now << " " << c.combo;
  EXPECT_EQ(s.atkTotalTime(0), 400.f);
  EXPECT_EQ(s.atkTotalTime(1), 1000.f);

  s.data->defHitEnd = {300, 600};
  EXPECT_EQ(s.atkTotalTime(2), s.totalTime());
}

// For a transition the window opens the chance to interrupt, and it needs both a window and a hit
// end. For a loop the window blocks it, and a loop without one can be interrupted freely.
TEST(AnimationSequenceTest, InterruptWindows) {
  struct Case {
    const char* what;
    Animation::AnimClass cls;
    std::vector<uint64_t> window, hitEnd;
    uint64_t t;
    uint16_t combo;
    bool interrupt;
  };
  // Window values come in start and end pairs, and the combo number picks the pair, so combo 1
  // waits for 600. A transition opens just after its start, at 101, and stays open past the end at
  // 200. A loop is blocked after 100 up to and including 200.
  const Case cases[] = {
      {"transition without window", Animation::Transition, {}, {500}, 100, 0, false},
      {"transition without hit end", Animation::Transition, {100, 200}, {}, 150, 0, false},
      {"transition before its window", Animation::Transition, {100, 200}, {500}, 100, 0, false},
      {"transition once open", Animation::Transition, {100, 200}, {500}, 101, 0, true},
      {"transition after its window", Animation::Transition, {100, 200}, {500}, 300, 0, true},
      {"transition second step", Animation::Transition, {100, 200, 600, 700}, {500}, 300, 1, false},
      {"loop without window", Animation::Loop, {}, {}, 100, 0, true},
      {"loop inside window", Animation::Loop, {100, 200}, {}, 150, 0, false},
      {"loop at window end", Animation::Loop, {100, 200}, {}, 200, 0, false},
      {"loop after window", Animation::Loop, {100, 200}, {}, 201, 0, true},
      {"loop at window start", Animation::Loop, {100, 200}, {}, 100, 0, true},
  };
  for (const auto& c : cases) {
    auto s            = animfix::sequence(10, 10.f, c.cls);
    s.data->defWindow = c.window;
    s.data->defHitEnd = c.hitEnd;
    // Both times are shifted by 1000 to show that windows are measured from the layer's start, not
    // from clock zero.
    EXPECT_EQ(s.canInterrupt(1000 + c.t, 1000, c.combo), c.interrupt) << c.what;
  }
}

// Here a window includes its start and excludes its end, so 100 is inside and 200 is not. The loop
// case of canInterrupt draws its limits the other way round, so the two checks cannot share one
// comparison unchanged.
TEST(AnimationSequenceTest, ParryAndComboWindows) {
  auto s              = animfix::sequence(10, 10.f);
  s.data->defParFrame = {100, 200};
  // The fifth value has no partner and opens no window, which is why 600 is outside.
  s.data->defWindow   = {100, 200, 300, 400, 500};
  struct Case {
    uint64_t t;
    bool parry, window;
  };
  const Case cases[] = {{99, false, false}, {100, true, true},  {199, true, true},   {200, false, false},
                        {300, false, true}, {399, false, true}, {450, false, false}, {600, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.isDefParWindow(c.t), c.parry) << c.t;
    EXPECT_EQ(s.isDefWindow(c.t), c.window) << c.t;
  }
  // Three values are not a single start and end pair, so there is no parry window, even at 150,
  // between the first two.
  s.data->defParFrame = {100, 200, 300};
  EXPECT_FALSE(s.isDefParWindow(150));
}

// An attack is recognised by its OPTIMAL_FRAME event. The animation counts as before the hit until
// the last of the listed frames is reached, here 8. isPrehit takes the start time first, whereas
// isFinished and canInterrupt take the present time first; swapped arguments would still compile.
TEST(AnimationSequenceTest, AttackAndPrehit) {
  auto s = animfix::sequence(20, 10.f);
  EXPECT_FALSE(s.isAttackAnim());
  EXPECT_FALSE(s.isPrehit(0, 0));
  s.data->events.push_back(animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {5, 8}));
  EXPECT_TRUE(s.isAttackAnim());
  EXPECT_TRUE(s.isPrehit(1000, 1000 + 799));   // frame 7: the second hit is to come
  EXPECT_FALSE(s.isPrehit(1000, 1000 + 800));  // frame 8
  auto empty         = animfix::sequence(0, 10.f);
  empty.data->events = s.data->events;
  // The copied event alone is not enough: without frames there is no position to compare with the
  // hit frame.
  EXPECT_FALSE(empty.isPrehit(0, 0));
}

TEST(AnimationSequenceTest, SchemeName) {
  // The scheme is the text between the first underscore and the second, or up to the end if there
  // is no second. Without an underscore, or with two in a row, it is empty. Long names are cut to
  // 63 characters, which leaves room for the terminator in 64.
  const std::pair<std::string, std::string> cases[] = {
      {"T_1HRUN_2_1H", "1HRUN"},
      {"S_RUN", "RUN"},
      {"RUN", ""},
      {"", ""},
      {"S__X", ""},
      {"X_" + std::string(100, 'A'), std::string(63, 'A')},
  };
  for (const auto& [name, scheme] : cases) {
    Sequence s;
    s.name = name;
    char out[64];
    // Filling the buffer with a non-zero byte makes a forgotten terminator visible, above all for
    // the names whose result is empty.
    std::memset(out, 'z', sizeof(out));
    s.schemeName(out);
    EXPECT_EQ(std::string(out), scheme) << name;
  }
}

TEST(AnimationSequenceTest, RootMotion) {
  game_kit::MemoryVfs files;
  // One node that moves 2 units per frame, so ten frames give a moveTr of 9 * 2 = 18.
  files.add("A.MAN", animfix::man("A", 10, 10.f, 1, 2));
  skarda::MdsAnimation hdr;
  Sequence s(hdr, "A.MAN", files.vfs());
  ASSERT_NE(s.data, nullptr);

  EXPECT_EQ(s.translateXZ(0), Vantor::Vec3(0, 0, 0));
  EXPECT_EQ(s.translateXZ(250), Vantor::Vec3(5, 0, 0));  // halfway between frames 2 and 3
  // A transition stops at its length; a loop goes on, a full cycle further each time round.
  EXPECT_EQ(s.translateXZ(2000), s.translateXZ(1000));
  s.animCls = Animation::Loop;
  EXPECT_NE(s.translateXZ(2000), s.translateXZ(1000));
  // For motion a loop repeats after 9 steps, 900 ms, not after its 10 frames: 1100 is one round of
  // 18 units plus the 4 units reached at 200.
  EXPECT_EQ(s.translateXZ(1100), s.translateXZ(200) + s.data->moveTr);
  s.animCls = Animation::Transition;
  // FLY lets the motion run on past the length even though the class is Transition.
  s.flags   = skarda::AnimationFlags::FLY;
  EXPECT_NE(s.translateXZ(2000), s.translateXZ(1000));
  s.flags = skarda::AnimationFlags::NONE;

  // The second argument is a duration: 200 ms is two frames of 2 units, hence 4. The result is a
  // distance for that span, not a rate per second, and reversing the sequence flips its sign.
  EXPECT_EQ(s.speed(100, 200), Vantor::Vec3(4, 0, 0));
  s.reverse = true;
  EXPECT_EQ(s.speed(100, 200), Vantor::Vec3(-4, 0, 0));

  // Without root motion in its data, a sequence stays at the zero vector at any time.
  auto still = animfix::sequence(10, 10.f);
  EXPECT_EQ(still.translateXZ(500), Vantor::Vec3());
}

// Frame rates from a MAN file and blend times from a script that a plain float-to-integer
// conversion could not take. Run under UBSan, these must stay defined.
TEST(AnimationSequenceTest, RatesOutOfRange) {
  const float rates[] = {0.f, -25.f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
  for (float fps : rates) {
    SCOPED_TRACE(fps);
    game_kit::MemoryVfs files;
    files.add("A.MAN", animfix::man("A", 10, fps, 1, 2));
    skarda::MdsAnimation hdr;
    hdr.blend_in  = -0.5f;
    hdr.blend_out = std::numeric_limits<float>::quiet_NaN();
    hdr.events    = {animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {2}),
                     animfix::tag(MdsEventType::ITEM_CREATE, 3)};
    hdr.sfx       = {{3, "S", 100, false}};
    Sequence s(hdr, "A.MAN", files.vfs());
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.blendIn, 0u);
    EXPECT_EQ(s.blendOut, 0u);
    // The events and sounds are put into data by hand, and only then can setupEvents work on them
    // with the rate read from the file.
    s.data->events = hdr.events;
    s.data->sfx    = hdr.sfx;
    s.data->setupEvents(s.data->fpsRate);

    Animation::EvCount ev;
    s.processEvents(0, 0, 1'000'000, ev);
    // The barrier is the largest possible value and the start lies after the present time, so a
    // plain unsigned subtraction of these times would wrap round.
    s.processEvents(uint64_t(-1), 5, 0, ev);
    game_kit::SoundRecorder sink;
    s.processSfx(0, 0, 1'000'000, sink);
    (void)s.isPrehit(0, 1'000'000);
    (void)s.translateXZ(1'000'000);
    (void)s.speed(0, uint64_t(-1));
    (void)s.isFinished(1'000'000, 0, 0);
    // At rate zero no frame ever passes, so nothing is crossed, and even the largest clock value
    // does not finish the animation.
    if (fps == 0.f) {
      EXPECT_TRUE(ev.timed.empty());
      EXPECT_TRUE(sink.calls.empty());
      EXPECT_FALSE(s.isFinished(uint64_t(-1), 0, 0));
    }
  }
}

}  // namespace
