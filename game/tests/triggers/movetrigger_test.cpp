/*
 * Drives keyframed movers through their states and checks travel times, easing, arrival messages
 * and saves. The shared door record has evenly spaced keys, so positions and times can be worked
 * out by hand. Events go straight into the mover, and a local loop advances the world's clock and
 * ticks the mover instead of the world's own tick. Arrival messages therefore stay in the world's
 * queue, where they can be counted. Some tests write state, frame and frameTime directly to start
 * from a chosen point.
 */
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <world/triggers/movercontroler.h>
#include <world/triggers/movetrigger.h>
#include <world/world.h>

#include <skarda/vobs/misc.h>
#include <skarda/vobs/mover.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Behavior = skarda::MoverBehavior;
using State    = MoveTrigger::State;

namespace {

// The rotation is the identity, so a mover between such keys takes its travel time from distance
// alone.
skarda::AnimationSample key(float x, float y = 0, float z = 0) {
  skarda::AnimationSample s;
  s.position = {x, y, z};
  s.rotation = {1, 0, 0, 0};  // w first
  return s;
}

// A door along x: keys 100 cm apart at 1 cm/ms, so each segment takes 100 ms.
std::shared_ptr<skarda::VMover> door(Behavior b, size_t keys = 2, float speed = 1) {
  auto r                  = std::make_shared<skarda::VMover>();
  r->type                 = skarda::VirtualObjectType::zCMover;
  r->id                   = 3;
  r->vob_name             = "DOOR";
  r->target               = "DOOR_DONE";
  r->max_activation_count = -1;
  r->start_enabled        = true;
  r->react_to_on_trigger  = true;
  r->react_to_on_touch    = true;
  r->send_untrigger       = true;
  r->behavior             = b;
  r->speed                = speed;
  r->lerp_mode            = skarda::MoverLerpType::LINEAR;
  // The open stay is 0.05 s, that is 50 ms or five steps of the default 10 ms in run().
  r->stay_open_time_sec   = 0.05f;
  for (size_t i = 0; i < keys; ++i) r->keyframes.push_back(key(100.f * float(i)));
  return r;
}

// The event skips the world's delivery and reaches the mover within the call, so the state can be
// checked on the next line.
void send(MoveTrigger& m, TriggerEvent::Type t) {
  m.processEvent(TriggerEvent("DOOR", "", t));
}

// As the world's ticking pass does: the mover is ticked only while it asks for ticks. The world's
// own tick is not used, so the queued arrival messages stay to be counted.
void run(World& w, MoveTrigger& m, uint64_t ms, uint64_t step = 10) {
  // The clock advances even while the mover asks for no ticks. A span is covered in whole steps:
  // 60 ms makes six ticks of 10.
  for (uint64_t t = 0; t < ms; t += step) {
    w.setTickCount(w.tickCount() + step);
    if (m.hasTicksEnabled()) m.tick(step);
  }
}

TEST(MoverConstruction, TravelTimes) {
  World w("MOVER.ZEN");
  auto r = door(Behavior::TOGGLE, 3, 0.5f);
  r->keyframes[2] = key(200.f, 0, 0.004f);  // closer than 0.01 cm to nothing: a normal segment
  MoveTrigger m(nullptr, w, *r, Vob::Static);
  ASSERT_EQ(m.keyframes.size(), 3u);
  // 100 cm at 0.5 cm/ms takes 200 ms. The last key's time covers the way back to key 0, 200 / 0.5
  // = 400 ms, which a looping mover needs.
  EXPECT_EQ(m.keyframes[0].ticks, 200u);
  EXPECT_EQ(m.keyframes[2].ticks, 400u) << "the last key travels back to key 0";

  // A pure quarter turn: 90 / 360 * 1000 / speed, the speed below 0.006 scaled by 300.
  auto rot         = door(Behavior::TOGGLE, 2, 0.005f);
  // Both keys share one position, so there is no distance to time by and the angle decides
  // instead.
  rot->keyframes[1] = key(0);
  const float h    = float(M_SQRT1_2);
  rot->keyframes[1].rotation = {h, 0, h, 0};
  MoveTrigger turn(nullptr, w, *rot, Vob::Static);
  // The speed becomes 0.005 * 300 = 1.5, so the turn takes 250 / 1.5 = 166.67, cut to 166 ms. The
  // next check puts the limit itself, 0.006, on the unscaled side.
  EXPECT_EQ(turn.keyframes[0].ticks, uint64_t(90.0 / 360.0 * 1000.0 / (0.005f * 300.f)));
  EXPECT_FLOAT_EQ(turn.scaleRotSpeed(0.006f), 0.006f);

  // Speed 0: never runs, but enable messages still count.
  auto still = door(Behavior::TOGGLE, 2, 0);
  MoveTrigger s(nullptr, w, *still, Vob::Static);
  // Zero speed gives a travel time of 0 instead of a division by zero, and a mover like this
  // ignores the trigger.
  EXPECT_EQ(s.keyframes[0].ticks, 0u);
  send(s, TriggerEvent::T_Trigger);
  EXPECT_EQ(s.state, State::Idle);
  EXPECT_FALSE(s.hasTicksEnabled());
  send(s, TriggerEvent::T_Disable);
  EXPECT_FALSE(s.isEnabled());
}

TEST(MoverConstruction, HarbourBoatsTurnFaster) {
  World nw("newworld.zen"), other("OTHER.ZEN");
  auto r      = door(Behavior::TOGGLE);
  r->vob_name = "NW_HARBOUR_BOAT_01";
  MoveTrigger boat(nullptr, nw, *r, Vob::Static);
  MoveTrigger elsewhere(nullptr, other, *r, Vob::Static);
  // The two movers share one record and differ only in their world. In newworld.zen the factor is
  // 7, from 0.001 to 0.007; elsewhere the usual 300 applies, giving 0.3.
  EXPECT_FLOAT_EQ(boat.scaleRotSpeed(0.001f), 0.007f);
  EXPECT_FLOAT_EQ(elsewhere.scaleRotSpeed(0.001f), 0.3f);
}

// Behaviour × state before × message: the state after and the key the run ends at.
TEST(MoverBehaviour, StateTable) {
  // With two keys, frame 0 is the closed end and frame 1 the open end. An idle TOGGLE door
  // therefore opens from 0 and closes from 1. TRIGGER_CONTROL opens on a trigger and closes on an
  // untrigger, and an untrigger while it is still opening changes nothing.
  struct Case {
    Behavior b;
    State before;
    uint32_t frame;
    TriggerEvent::Type msg;
    State after;
  } cases[] = {
      {Behavior::TOGGLE, State::Idle, 0, TriggerEvent::T_Trigger, State::Open},
      {Behavior::TOGGLE, State::Idle, 1, TriggerEvent::T_Trigger, State::Close},
      {Behavior::TOGGLE, State::Open, 0, TriggerEvent::T_Trigger, State::Close},
      {Behavior::TOGGLE, State::Close, 1, TriggerEvent::T_Trigger, State::Open},
      {Behavior::TRIGGER_CONTROL, State::Idle, 0, TriggerEvent::T_Trigger, State::Open},
      {Behavior::TRIGGER_CONTROL, State::Open, 0, TriggerEvent::T_Trigger, State::Open},
      {Behavior::TRIGGER_CONTROL, State::Idle, 1, TriggerEvent::T_Trigger, State::Idle},
      {Behavior::TRIGGER_CONTROL, State::Idle, 1, TriggerEvent::T_Untrigger, State::Close},
      {Behavior::TRIGGER_CONTROL, State::Open, 0, TriggerEvent::T_Untrigger, State::Open},
      {Behavior::TRIGGER_CONTROL, State::Idle, 0, TriggerEvent::T_Untrigger, State::Idle},
      {Behavior::OPEN_TIME, State::Idle, 0, TriggerEvent::T_Trigger, State::Open},
      {Behavior::OPEN_TIME, State::OpenTimed, 1, TriggerEvent::T_Trigger, State::OpenTimed},
      {Behavior::OPEN_TIME, State::Close, 1, TriggerEvent::T_Trigger, State::Open},
      {Behavior::LOOP, State::Idle, 0, TriggerEvent::T_Trigger, State::Loop},
      {Behavior::SINGLE_KEYS, State::Idle, 0, TriggerEvent::T_Trigger, State::Idle},
      {Behavior::TOGGLE, State::Idle, 0, TriggerEvent::T_Untrigger, State::Idle},
  };
  for (const auto& c : cases) {
    World w("MOVER.ZEN");
    MoveTrigger m(nullptr, w, *door(c.b), Vob::Static);
    // State and place are written directly, so each row starts in the middle of a situation
    // without playing out the way there. 30 ms lies inside the 100 ms segment.
    m.state     = c.before;
    m.frame     = c.frame;
    m.frameTime = 30;
    send(m, c.msg);
    SCOPED_TRACE(testing::Message() << "behaviour " << int(c.b) << " state " << int(c.before) << " frame "
                                    << c.frame << " msg " << int(c.msg));
    EXPECT_EQ(m.state, c.after);
    // Only rows that begin Idle can check this. In the others the state was set by hand, so no
    // start has switched the dynamic view on.
    if (c.before == State::Idle) {
      EXPECT_EQ(m.hasDynamicView(), m.state != State::Idle) << "dynamic exactly while it runs";
    }
    // While the door stands open, frameTime counts the stay, so a new firing must bring it from 30
    // back to 0.
    if (c.before == State::OpenTimed) {
      EXPECT_EQ(m.frameTime, 0u) << "the stay starts again";
    }
  }
}

TEST(MoverBehaviour, ToggleReversesWhereItStands) {
  World w("MOVER.ZEN");
  MoveTrigger m(nullptr, w, *door(Behavior::TOGGLE), Vob::Static);
  send(m, TriggerEvent::T_Trigger);
  run(w, m, 60);
  const float half = m.position().x;
  EXPECT_NEAR(half, 60, 1);
  send(m, TriggerEvent::T_Trigger);
  EXPECT_EQ(m.state, State::Close);
  EXPECT_EQ(m.frame, 1u);
  // 60 of the segment's 100 ms were used, so the way back begins with 100 - 60 = 40 ms already
  // counted. Measured from key 1 that is x = 100 - 40 = 60, the place where the door stood, so it
  // does not jump.
  EXPECT_EQ(m.frameTime, 40u) << "the time run on the segment is given back";
  run(w, m, 10);
  EXPECT_NEAR(m.position().x, 50, 1) << "from where it stood";
  // 40 + 10 + 60 = 110 ms is past the 100 ms segment, so key 0 is reached. The state is checked
  // after one further tick.
  run(w, m, 60);
  EXPECT_EQ(m.frame, 0u);
  run(w, m, 10);
  EXPECT_EQ(m.state, State::Idle);
  EXPECT_FALSE(m.hasTicksEnabled());
  // The interrupted opening queued nothing; the only message comes from the completed arrival at
  // key 0.
  ASSERT_EQ(w.objects().queuedEvents().size(), 1u);
  EXPECT_EQ(w.objects().queuedEvents()[0].target, "DOOR_DONE");
}

TEST(MoverBehaviour, OpenTimeStaysAndCloses) {
  World w("MOVER.ZEN");
  MoveTrigger m(nullptr, w, *door(Behavior::OPEN_TIME), Vob::Static);
  send(m, TriggerEvent::T_Trigger);
  run(w, m, 120);
  EXPECT_EQ(m.state, State::OpenTimed);
  // The stay is counted in ticks, so a door that stands still and open must go on asking for them.
  EXPECT_TRUE(m.hasTicksEnabled());
  run(w, m, 40);
  send(m, TriggerEvent::T_Trigger);
  // Without the restart, 40 + 40 ms would have outlasted the 50 ms stay. The next 20 ms bring the
  // new count to 60 and start the closing.
  run(w, m, 40);
  EXPECT_EQ(m.state, State::OpenTimed) << "a new firing restarts the full stay";
  run(w, m, 20);
  EXPECT_EQ(m.state, State::Close);
  run(w, m, 200);
  EXPECT_EQ(m.state, State::Idle);
  EXPECT_NEAR(m.position().x, 0, 0.01);
}

TEST(MoverBehaviour, LoopNeverArrives) {
  World w("MOVER.ZEN");
  MoveTrigger m(nullptr, w, *door(Behavior::LOOP, 3), Vob::Static);
  send(m, TriggerEvent::T_Trigger);
  // One round of three keys takes 100 + 100 + 200 = 400 ms, so this covers five rounds. Passing
  // the last key or key 0 must queue no arrival message.
  run(w, m, 2000);
  EXPECT_EQ(m.state, State::Loop);
  EXPECT_TRUE(w.objects().queuedEvents().empty());
}

TEST(MoverBehaviour, SingleKeysAndController) {
  World w("MOVER.ZEN");
  MoveTrigger m(nullptr, w, *door(Behavior::SINGLE_KEYS, 4), Vob::Static);
  auto ctl     = std::make_shared<skarda::VMoverController>();
  ctl->type    = skarda::VirtualObjectType::zCMoverController;
  ctl->vob_name = "CTL";
  ctl->target  = "DOOR";
  ctl->message = skarda::MoverMessageType::FIXED_DIRECT;
  ctl->key     = 2;
  MoverControler c(nullptr, w, *ctl, Vob::Static);
  // The controller turns an ordinary trigger into a move message for its target. The world is not
  // ticked in between, so the mover must have received it inside this call.
  c.processEvent(TriggerEvent("CTL", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(m.state, State::SingleKey) << "delivered at once";
  EXPECT_EQ(m.targetFrame, 2u);
  run(w, m, 300);
  EXPECT_EQ(m.state, State::Idle);
  EXPECT_EQ(m.frame, 2u);
  EXPECT_NEAR(m.position().x, 200, 0.01);

  struct Case {
    skarda::MoverMessageType msg;
    int32_t key;
    bool runs;
    uint32_t target;
  } cases[] = {
      {skarda::MoverMessageType::NEXT, 0, true, 3},
      {skarda::MoverMessageType::PREVIOUS, 0, true, 1},
      {skarda::MoverMessageType::FIXED_ORDER, 3, true, 3},
      {skarda::MoverMessageType::FIXED_DIRECT, 4, false, 0},
      {skarda::MoverMessageType::FIXED_DIRECT, -1, false, 0},
  };
  for (const auto& cs : cases) {
    MoveTrigger k(nullptr, w, *door(Behavior::SINGLE_KEYS, 4), Vob::Static);
    // Standing at key 2 of the keys 0 to 3 leaves room on both sides: NEXT leads to 3 and PREVIOUS
    // to 1. Keys 4 and -1 are outside the range and start nothing; they are neither wrapped nor
    // clamped.
    k.frame = 2;
    TriggerEvent e("DOOR", "", TriggerEvent::T_Move);
    e.move.msg = int32_t(cs.msg);
    e.move.key = cs.key;
    k.processEvent(e);
    EXPECT_EQ(k.state == State::SingleKey, cs.runs) << int(cs.msg) << " " << cs.key;
    // The target is compared only for rows that run; the 0 in the others is a filler.
    if (cs.runs) {
      EXPECT_EQ(k.targetFrame, cs.target);
    }
  }
}

TEST(MoverPath, EasingAndAutoRotate) {
  World w("MOVER.ZEN");
  struct Case {
    skarda::MoverSpeedType type;
    float expect;  // at a = 0.25 on the only segment (start and end)
  } cases[] = {
      {skarda::MoverSpeedType::CONSTANT, 0.25f},
      {skarda::MoverSpeedType::SLOW_START_END, 0.25f * 0.25f * (3 - 0.5f)},
      {skarda::MoverSpeedType::SLOW_START, 0.25f * 0.25f * (2 - 0.25f)},
      {skarda::MoverSpeedType::SLOW_END, 0.25f * (1 + 0.25f - 0.0625f)},
      {skarda::MoverSpeedType::SEGMENT_SLOW_END, 0.25f * (1 + 0.25f - 0.0625f)},
  };
  for (const auto& c : cases) {
    auto r        = door(Behavior::TOGGLE);
    r->speed_mode = c.type;
    MoveTrigger m(nullptr, w, *r, Vob::Static);
    // 25 of 100 ms gives a = 0.25. The eased results are 0.15625 for slow at both ends, 0.109375
    // for a slow start and 0.296875 for a slow end. The segment variant matches the slow end
    // because this single segment is also the last.
    m.frameTime = 25;
    EXPECT_FLOAT_EQ(m.calcProgress(0, 1), c.expect) << int(c.type);
  }
  auto r         = door(Behavior::TOGGLE);
  // The motion goes straight up, parallel to the usual up vector. Their cross product has no
  // length, so the side axis needs another reference direction.
  r->keyframes[1] = key(0, 100, 0);
  r->auto_rotate = true;
  MoveTrigger lift(nullptr, w, *r, Vob::Static);
  const Vantor::Matrix4x4 t = lift.calcTransform(0, 1, 0.5f);
  EXPECT_NEAR(t[2][1], 1, 1e-5) << "z axis along the motion";
  // The absolute components of a unit vector add up to 1 only if it lies along a coordinate axis,
  // so this checks both the length and the direction of the side axis.
  EXPECT_NEAR(std::abs(t[0][0]) + std::abs(t[0][1]) + std::abs(t[0][2]), 1, 1e-5);
  EXPECT_FALSE(std::isnan(t[0][0])) << "the up fallback keeps the axes defined";
  EXPECT_NEAR(t[3][1], 50, 1e-3);
}

TEST(MoverSave, RoundTripAndDamagedIndices) {
  World w("MOVER.ZEN");
  auto r = door(Behavior::TOGGLE, 3);
  MoveTrigger m(nullptr, w, *r, Vob::Static);
  send(m, TriggerEvent::T_Trigger);
  // 130 ms takes the mover past key 1 and into the second segment, so the save holds a run in
  // progress, with neither frame nor frameTime at its starting value.
  run(w, m, 130);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { m.save(s); });
  World back("MOVER.ZEN");
  MoveTrigger b(nullptr, back, *r, Vob::Static);
  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    b.load(fin);
  }
  EXPECT_EQ(b.state, State::Open);
  EXPECT_EQ(b.frame, m.frame);
  EXPECT_EQ(b.frameTime, m.frameTime);
  EXPECT_EQ(b.targetFrame, 2u);
  // Loading a mover in mid-run must also bring back what a start sets up. Without ticks it would
  // stay frozen between two keys.
  EXPECT_TRUE(b.hasTicksEnabled());
  EXPECT_TRUE(b.hasDynamicView());

  // A damaged entry: unknown state, frame past the keys, and before version 50 no target frame.
  for (uint16_t version : {49, 50}) {
    const auto bad = SavesKit::writeArchive([&](Serialize& s) {
      // The entry is written by hand in the order load reads it. The id 3 is the one in the door
      // record, which is how the mover finds its entry.
      s.setEntry("worlds/", "MOVER.ZEN", "/mobsi/", uint32_t(3), "/data");
      s.write(uint8_t(m.vobType), m.transform(), m.localTransform());
      s.write(uint32_t(0), uint32_t(0), uint8_t(0), uint64_t(0));
      TriggerEvent().save(s);
      s.write(uint8_t(0));
      s.write(m.pos0, uint8_t(77), uint64_t(5), uint32_t(99));
      if (version >= 50) s.write(uint32_t(1000));
    });
    World lv("MOVER.ZEN");
    MoveTrigger d(nullptr, lv, *r, Vob::Static);
    Vantor::MemReader in(bad);
    Serialize fin(in);
    // The version has to be set before load, which decides by it whether a target frame is read at
    // all.
    fin.setVersion(version);
    d.load(fin);
    EXPECT_EQ(d.state, State::Idle);
    // The three keys end at index 2, so frame 99 and target 1000 are both brought down to 2.
    // Version 49 has no target to read, and the field keeps its unset value 0xFFFFFFFF.
    EXPECT_EQ(d.frame, 2u);
    EXPECT_EQ(d.targetFrame, version >= 50 ? 2u : 0xFFFFFFFFu);
    EXPECT_FALSE(d.hasTicksEnabled());
  }
}

}  // namespace
