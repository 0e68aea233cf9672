/*
 * Checks how a trigger takes its settings from a level record, which events get through to its
 * reaction, what counts as a touch, and how its state is saved and loaded. RecordingTrigger
 * collects the outcome in received, untriggers and moves, and counts its ticks. Events enter
 * through processEvent, through the world's tickNear when a character stands in the zone, or
 * through the projectile box callback; with a fire delay they wait in delayedEvent until
 * World::tick reaches the barrier. Time is the tick count set by hand, so it has to be set before
 * the step that reads it.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <physics/collisionzone.h>
#include <physics/dynamicworld.h>
#include <world/objects/npc.h>
#include <world/triggers/triggertime.h>
#include <world/world.h>

#include <skarda/vobs/mover.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Mode = Vantor::Log::Mode;
using game_kit::RecordingTrigger;
using game_kit::triggerRecord;
using Kind = skarda::VirtualObjectType;

namespace {

// Delays become whole milliseconds with the fraction cut off: 2.0009 s gives 2000 and 0.0019 s
// gives 1. A count of -1 turns into 0xFFFFFFFF, which means no limit, while 0 stays 0 and the
// trigger can never fire.
TEST(TriggerRecord, MapsTheRecordByKind) {
  World w("TRG.ZEN");
  struct Case {
    Kind kind;
    float fire, retrigger;
    int32_t count;
    uint64_t fireMs, retriggerMs;
    uint32_t maxCount;
  } cases[] = {
      {Kind::zCTrigger, 1.5f, 2.0009f, -1, 1500, 2000, 0xFFFFFFFF},
      {Kind::zCTriggerList, 0.25f, 0, 0, 250, 0, 0},
      {Kind::oCTriggerScript, 0, 0, 3, 0, 0, 3},
      {Kind::oCTriggerChangeLevel, 0.0019f, 0, 1, 1, 0, 1},
      {Kind::oCCSTrigger, 3, 4, 7, 3000, 4000, 7},
      // Movers never delay and either fire without limit or never.
      {Kind::zCMover, 5, 6, 0, 0, 0, 0},
      {Kind::zCMover, 5, 6, 2, 0, 0, 0xFFFFFFFF},
      {Kind::zCMover, 5, 6, -1, 0, 0, 0xFFFFFFFF},
      // Damaged seconds: negative and NaN mean no delay, a huge one saturates.
      {Kind::zCTrigger, -3, std::nanf(""), 1, 0, 0, 1},
      {Kind::zCTrigger, 1e30f, std::numeric_limits<float>::infinity(), 1, std::numeric_limits<uint64_t>::max(),
       std::numeric_limits<uint64_t>::max(), 1},
  };
  for (const auto& c : cases) {
    std::shared_ptr<skarda::VTrigger> rec;
    // A mover has a record class of its own; the five other kinds share a plain VTrigger and
    // differ just in the type field set below.
    if (c.kind == Kind::zCMover) {
      auto m = std::make_shared<skarda::VMover>();
      rec    = m;
    } else {
      rec = std::make_shared<skarda::VTrigger>();
    }
    rec->type                 = c.kind;
    rec->vob_name             = "T";
    rec->target               = "AIM";
    rec->fire_delay_sec       = c.fire;
    rec->retrigger_delay_sec  = c.retrigger;
    rec->max_activation_count = c.count;
    // These flags are set against each other on purpose, so that two swapped fields would fail a
    // check. The record's react_to_on_trigger, respond_to_npc and respond_to_object are left alone
    // and are expected to arrive as false.
    rec->start_enabled        = false;
    rec->send_untrigger       = false;
    rec->react_to_on_touch    = true;
    rec->respond_to_pc        = true;
    // The record must be complete by now, since the settings checked below are taken over in the
    // constructor.
    RecordingTrigger t(nullptr, w, *rec, Vob::Static);
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(t.fireDelay, c.fireMs);
    EXPECT_EQ(t.retriggerDelay, c.retriggerMs);
    EXPECT_EQ(t.maxActivationCount, c.maxCount);
    // The record says false for every row, so a mover showing true proves that the field was not
    // read for it.
    EXPECT_EQ(t.sendUntrigger, c.kind == Kind::zCMover) << "movers keep the default";
    EXPECT_EQ(t.target, "AIM");
    EXPECT_FALSE(t.isEnabled());
    EXPECT_FALSE(t.reactToOnTrigger);
    EXPECT_TRUE(t.reactToOnTouch);
    EXPECT_FALSE(t.respondToNpc);
    EXPECT_TRUE(t.respondToPlayer);
    EXPECT_FALSE(t.respondToObject);
  }

  // Another kind of record keeps every default, whatever it holds.
  auto other  = triggerRecord("WS", "AIM");
  other->type = Kind::zCTriggerWorldStart;
  other->max_activation_count = 0;
  other->start_enabled        = false;
  // The record holds a target, a count of 0 and a disabled start, so each check below would fail
  // if that value were taken over.
  RecordingTrigger ws(nullptr, w, *other, Vob::Static);
  EXPECT_EQ(ws.target, "");
  EXPECT_TRUE(ws.isEnabled());
  EXPECT_EQ(ws.maxActivationCount, 0xFFFFFFFFu);
}

// Conversion truncates instead of rounding, so 0.9999 s is 999 ms and not 1000. The 32-bit variant
// stops at its largest value, and negative zero is plain zero. A wrapping sum of the largest value
// less one and 5 would give 3, a time long past; saturatingAdd stays at the top.
TEST(TriggerRecord, SecondsToMilliseconds) {
  EXPECT_EQ(msFromSeconds(0.9999f), 999u);
  EXPECT_EQ(ms32FromSeconds(1e12f), 0xFFFFFFFFu);
  EXPECT_EQ(ms32FromSeconds(-0.f), 0u);
  EXPECT_EQ(saturatingAdd(std::numeric_limits<uint64_t>::max() - 1, 5), std::numeric_limits<uint64_t>::max());
}

TEST(TriggerRecord, BoxAndZoneFromTheBoundingBox) {
  World w("TRG.ZEN");
  auto rec      = triggerRecord("BOX", "AIM", {0, 0, 0}, {200, 100, 50});
  rec->position = {50, 0, 0};
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  // bboxSize holds half extents: a box of 200 x 100 x 50 gives 100, 50, 25.
  EXPECT_EQ(t.bboxSize, (Vantor::Vec3{100, 50, 25}));
  // The origin is the box's centre relative to the object's position: the centre 100, 50, 25 less
  // the position 50, 0, 0.
  EXPECT_EQ(t.bboxOrigin, (Vantor::Vec3{50, 50, 25}));
  EXPECT_EQ(w.collisionZones().size(), 1u);

  // Flat in one axis still is a zone; no extent at all is none.
  auto flat = triggerRecord("FLAT", "AIM", {0, 0, 0}, {0, 0, 10});
  // The earlier trigger is still alive and keeps its zone, so the count goes from one to two here
  // and has to stay at two for the box without extent.
  RecordingTrigger f(nullptr, w, *flat, Vob::Static);
  EXPECT_EQ(w.collisionZones().size(), 2u);
  auto none = triggerRecord("NONE", "AIM", {5, 5, 5}, {5, 5, 5});
  RecordingTrigger n(nullptr, w, *none, Vob::Static);
  EXPECT_EQ(w.collisionZones().size(), 2u);
  EXPECT_FALSE(n.hasProjectileBox()) << "a level without physics has no projectile box";
}

// Event kind × trigger state: whether the reaction ran and which.
TEST(TriggerFilter, EventKindsAgainstFlags) {
  // Fire, Untrigger and Move name the three lists a RecordingTrigger fills; None means that all
  // three stay empty.
  enum Reaction { None, Fire, Untrigger, Move };
  // Each state changes one field of an otherwise plain record, so a differing result can be put
  // down to that field. CountUsed is a limit of 0, used up before the first event.
  enum State { Plain, Disabled, NoReactTrigger, NoReactTouch, NoUntrigger, CountUsed };
  struct Case {
    TriggerEvent::Type type;
    State state;
    Reaction expect;
  } cases[] = {
      {TriggerEvent::T_Trigger, Plain, Fire},
      {TriggerEvent::T_Touch, Plain, Fire},
      {TriggerEvent::T_StartupFirstTime, Plain, Fire},
      {TriggerEvent::T_Startup, Plain, Fire},
      {TriggerEvent::T_Untrigger, Plain, Untrigger},
      {TriggerEvent::T_Move, Plain, Move},
      {TriggerEvent::T_Trigger, Disabled, None},
      {TriggerEvent::T_Touch, Disabled, None},
      {TriggerEvent::T_Startup, Disabled, None},
      {TriggerEvent::T_Untrigger, Disabled, None},
      {TriggerEvent::T_Move, Disabled, Move},
      {TriggerEvent::T_Trigger, NoReactTrigger, None},
      {TriggerEvent::T_Touch, NoReactTrigger, Fire},
      {TriggerEvent::T_Startup, NoReactTrigger, Fire},
      {TriggerEvent::T_Touch, NoReactTouch, None},
      {TriggerEvent::T_Trigger, NoReactTouch, Fire},
      {TriggerEvent::T_Untrigger, NoUntrigger, None},
      {TriggerEvent::T_Trigger, CountUsed, None},
      {TriggerEvent::T_StartupFirstTime, CountUsed, None},
      {TriggerEvent::T_Untrigger, CountUsed, Untrigger},
      {TriggerEvent::Type(9), Plain, None},
  };
  for (const auto& c : cases) {
    World w("TRG.ZEN");
    // A tick other than 0 is needed to tell a stamped time from one that was never set.
    w.setTickCount(10);
    auto rec = triggerRecord("T", "AIM");
    if (c.state == Disabled) rec->start_enabled = false;
    if (c.state == NoReactTrigger) rec->react_to_on_trigger = false;
    if (c.state == NoReactTouch) rec->react_to_on_touch = false;
    if (c.state == NoUntrigger) rec->send_untrigger = false;
    if (c.state == CountUsed) rec->max_activation_count = 0;
    RecordingTrigger t(nullptr, w, *rec, Vob::Static);
    // The table shows which gate stops what. Being disabled stops firing and untriggering but not
    // moves, a used-up count stops firing only, and the two react flags each block just their own
    // event kind, so a startup event passes with react_to_on_trigger off.
    t.processEvent(TriggerEvent("T", "SENDER", c.type));
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " state " << int(c.state));
    EXPECT_EQ(t.received.size(), c.expect == Fire ? 1u : 0u);
    EXPECT_EQ(t.untriggers.size(), c.expect == Untrigger ? 1u : 0u);
    EXPECT_EQ(t.moves.size(), c.expect == Move ? 1u : 0u);
    EXPECT_EQ(t.emitCount, c.expect == Fire ? 1u : 0u) << "only firings count";
    // This holds for refused events too: a trigger that is disabled or has its count used up still
    // records 10, and so does the one given Type(9).
    EXPECT_EQ(t.emitTimeLast, 10u) << "every handled event stamps the time";
  }
}

// Of five firing events two get through: the first meets a trigger that starts disabled, the third
// comes after T_Disable, and the fifth finds the limit of 2 reached although the trigger is
// enabled again. A touch uses up the count just as a trigger event does.
TEST(TriggerFilter, EnableMessagesAndActivationCount) {
  World w("TRG.ZEN");
  auto rec                  = triggerRecord("T", "AIM");
  rec->max_activation_count = 2;
  rec->start_enabled        = false;
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  auto send = [&](TriggerEvent::Type k) { t.processEvent(TriggerEvent("T", "", k)); };
  send(TriggerEvent::T_Trigger);
  EXPECT_TRUE(t.received.empty());
  send(TriggerEvent::T_ToggleEnable);
  EXPECT_TRUE(t.isEnabled());
  send(TriggerEvent::T_Trigger);
  send(TriggerEvent::T_Disable);
  send(TriggerEvent::T_Trigger);
  send(TriggerEvent::T_Enable);
  send(TriggerEvent::T_Touch);
  EXPECT_EQ(t.received.size(), 2u);
  send(TriggerEvent::T_Disable);
  send(TriggerEvent::T_Enable);
  send(TriggerEvent::T_Trigger);
  EXPECT_EQ(t.received.size(), 2u) << "enable messages do not give the count back";
}

TEST(TriggerFilter, DefaultReactionLogs) {
  World w("TRG.ZEN");
  auto rec = triggerRecord("LAZY", "AIM");
  // The base class itself is built here, because RecordingTrigger would collect the event instead
  // of running the default reaction.
  AbstractTrigger t(nullptr, w, *rec, Vob::Static);
  // The capture has to exist before the event is processed, or the message would be missed.
  game_kit::LogCapture log;
  t.processEvent(TriggerEvent("LAZY", "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(log.has(Mode::Debug, "TODO: trigger[LAZY]"));
}

// The delay of 1 s runs from the last stamp, so a stamp at 100 blocks up to and including 1099 and
// lets 1100 pass. An event dropped by the delay leaves no stamp of its own; otherwise the one at
// 1099 would also block the one at 1100.
TEST(TriggerFilter, RetriggerDelayCountsFromAnyHandledEvent) {
  World w("TRG.ZEN");
  auto rec                 = triggerRecord("T", "AIM");
  rec->retrigger_delay_sec = 1;
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  w.setTickCount(100);
  t.processEvent(TriggerEvent("T", "", TriggerEvent::T_Enable));
  w.setTickCount(1099);
  t.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(t.received.empty()) << "the enable message at 100 blocks until 1100";
  w.setTickCount(1100);
  t.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(t.received.size(), 1u);
  // Handled at tick 0, the stamp reads as never: the delay does not hold.
  World z("TRG.ZEN");
  RecordingTrigger u(nullptr, z, *rec, Vob::Static);
  u.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  u.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(u.received.size(), 2u);
}

TEST(TriggerFilter, FireDelayHoldsOneEventAndDropsTheRest) {
  World w("TRG.ZEN");
  auto rec            = triggerRecord("T", "AIM");
  rec->fire_delay_sec = 0.5f;
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  w.setTickCount(1000);
  // A move is delayed like any other event, although it needs neither an enabled trigger nor a
  // free count.
  TriggerEvent mv("T", "ME", TriggerEvent::T_Move);
  // Values other than 0 are set so that the loss of the move part shows in the held event.
  mv.move.msg = 2;
  mv.move.key = 4;
  t.processEvent(mv);
  ASSERT_TRUE(t.hasDelayedEvents());
  // The barrier is the current tick plus the delay: 1000 + 500.
  EXPECT_EQ(t.delayedEvent.timeBarrier, 1500u);
  EXPECT_EQ(t.delayedEvent.emitter, "ME");
  EXPECT_EQ(t.delayedEvent.move.key, 0) << "the move part is not kept";
  // Just one event can be held. While it is pending, further ones are dropped and not queued, and
  // that includes enable messages, so the trigger stays enabled.
  t.processEvent(TriggerEvent("T", "", TriggerEvent::T_Disable));
  t.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  w.setTickCount(1499);
  w.tick(0);
  EXPECT_TRUE(t.moves.empty());
  // The barrier itself is already due: nothing happens at 1499, and the event is delivered at 1500
  // by the world's tick, not by another processEvent.
  w.setTickCount(1500);
  w.tick(0);
  ASSERT_EQ(t.moves.size(), 1u);
  EXPECT_EQ(t.moves[0].type, TriggerEvent::T_Move);
  EXPECT_FALSE(t.hasDelayedEvents());
  EXPECT_TRUE(t.isEnabled()) << "the disable message came while one was pending";
  EXPECT_TRUE(t.received.empty());

  // A huge delay waits at the end of time instead of wrapping into the past.
  rec->fire_delay_sec = 1e30f;
  // The delay saturates at the largest 64-bit value. Added to tick 1500 with wrap-around it would
  // give 1499, which is already past, and the next tick would fire the event at once.
  RecordingTrigger late(nullptr, w, *rec, Vob::Static);
  late.processEvent(TriggerEvent("T", "", TriggerEvent::T_Trigger));
  w.tick(0);
  EXPECT_TRUE(late.received.empty());
  EXPECT_TRUE(late.hasDelayedEvents());
}

// Who may touch: player or other character × respond flags × kind of object.
TEST(TriggerTouch, CharactersEnteringTheZone) {
  // Each respond flag admits its own sort of character only. The mover and camera rows have all
  // flags on, so nothing but the kind can keep them from touching.
  struct Case {
    Kind kind;
    bool player, respondPc, respondNpc, reactTouch, enabled;
    bool touches;
  } cases[] = {
      {Kind::zCTrigger, true, true, false, true, true, true},
      {Kind::zCTrigger, true, false, true, true, true, false},
      {Kind::zCTrigger, false, false, true, true, true, true},
      {Kind::zCTrigger, false, true, false, true, true, false},
      {Kind::zCTrigger, true, true, true, false, true, false},
      {Kind::zCTrigger, true, true, true, true, false, false},
      {Kind::zCMover, true, true, true, true, true, false},
      {Kind::zCCSCamera, true, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    World w("TOUCH.ZEN");
    // The world takes ownership of the player through the unique_ptr; the raw pointer is valid as
    // long as the world lives.
    Npc* npc = c.player ? w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "") : w.addNpc(1, Vantor::Vec3{});
    // The character starts outside the box, which reaches 100 units to each side, so the first
    // tickNear proves that distance alone prevents a touch.
    npc->setPosition(1000, 0, 0);
    auto rec               = triggerRecord("ZONE", "DOOR", {-100, -100, -100}, {100, 100, 100});
    rec->type              = c.kind;
    rec->respond_to_pc     = c.respondPc;
    rec->respond_to_npc    = c.respondNpc;
    rec->react_to_on_touch = c.reactTouch;
    rec->start_enabled     = c.enabled;
    RecordingTrigger t(nullptr, w, *rec, Vob::Static);
    w.tickNear(0);
    EXPECT_TRUE(t.received.empty());
    npc->setPosition(0, 0, 0);
    w.tickNear(0);
    // The second pass with the character still inside must not report it again.
    w.tickNear(0);
    SCOPED_TRACE(testing::Message() << int(c.kind) << " player " << c.player);
    // An ASSERT is needed here, as the checks below index the first element.
    ASSERT_EQ(t.received.size(), c.touches ? 1u : 0u) << "once while the character stays";
    if (!c.touches) continue;
    EXPECT_EQ(t.received[0].type, TriggerEvent::T_Touch);
    // The event made by a touch carries the trigger's own target and names the trigger as emitter;
    // it is not addressed to the trigger.
    EXPECT_EQ(t.received[0].target, "DOOR");
    EXPECT_EQ(t.received[0].emitter, "ZONE");
  }
}

// The zones' own pass, which lets go of characters that left; the world does not run it yet.
void tickZones(World& w) {
  // Run this after moving a character out and before moving it back, or the zone still lists it
  // and its return counts as staying.
  for (auto* z : w.collisionZones()) z->tick(0);
}

TEST(TriggerTouch, LeavingAndEnteringTouchesAgain) {
  World w("TOUCH.ZEN");
  Npc* npc = w.addNpc(1, Vantor::Vec3{});
  auto rec = triggerRecord("ZONE", "DOOR", {-100, -100, -100}, {100, 100, 100});
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  // The character was added at the centre of the box, so this pass gives the first of the two
  // touches expected below.
  w.tickNear(0);
  npc->setPosition(5000, 0, 0);
  tickZones(w);
  EXPECT_TRUE(t.intersections().empty());
  npc->setPosition(0, 0, 0);
  w.tickNear(0);
  EXPECT_EQ(t.received.size(), 2u);

  // The zone follows the object; no second character report comes from the old place.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{3000, 0, 0});
  t.setGlobalTransform(m);
  // Setting the transform comes first, then moveEvent brings the zone along to x = 3000.
  t.moveEvent();
  // The character is still listed from its second touch, so it has to leave and be let go before
  // entering at the new place can count.
  npc->setPosition(5000, 0, 0);
  tickZones(w);
  npc->setPosition(3000, 0, 0);
  w.tickNear(0);
  EXPECT_EQ(t.received.size(), 3u);
}

// A projectile needs both respond_to_object and react_to_on_touch. One that carries a spell id,
// such as 12, is ignored even with both flags on.
TEST(TriggerTouch, ProjectilesTouchUnlessSpells) {
  struct Case {
    bool respondObject, reactTouch;
    int32_t spell;
    bool touches;
  } cases[] = {
      {true, true, DynamicWorld::BulletBody::noSpell, true},
      {true, true, 12, false},
      {false, true, DynamicWorld::BulletBody::noSpell, false},
      {true, false, DynamicWorld::BulletBody::noSpell, false},
  };
  for (const auto& c : cases) {
    World w("ARROW.ZEN");
    w.setTickCount(77);
    auto rec               = triggerRecord("BOX", "AIM");
    rec->respond_to_object = c.respondObject;
    rec->react_to_on_touch = c.reactTouch;
    RecordingTrigger t(nullptr, w, *rec, Vob::Static);
    DynamicWorld::BulletBody b(nullptr, nullptr);
    b.setSpellId(c.spell);
    // The callback is called directly, because a world without physics has no projectile box that
    // could report the hit.
    t.boxCallback().onCollide(b);
    ASSERT_EQ(t.received.size(), c.touches ? 1u : 0u) << c.spell;
    if (c.touches) {
      // The touch event is stamped with the world's current tick.
      EXPECT_EQ(t.received[0].timeBarrier, 77u);
    }
  }
}

// The trigger's own entry written as a save of that version would hold it.
std::vector<uint8_t> oldSave(uint16_t version, const AbstractTrigger& t, uint8_t disabledByte) {
  // The layout grows with the version: 46 ends after the 900, 47 adds the delayed event with its
  // barrier at 5000, and 48 adds the byte for ticking. The casts fix the width of each field, so
  // changing one shifts everything after it. The caller has to set the same version on the reader.
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("worlds/", "SAVE.ZEN", "/mobsi/", t.vobObjectID, "/data");
    s.write(uint8_t(t.vobType), t.transform(), t.localTransform());
    s.write(uint32_t(0), uint32_t(3), disabledByte, uint64_t(900));
    if (version >= 47) TriggerEvent("T", "E", 5000, TriggerEvent::T_Trigger).save(s);
    if (version >= 48) s.write(uint8_t(1));
  });
}

TEST(TriggerSave, RoundTripAndVersionGates) {
  World w("SAVE.ZEN");
  auto rec            = triggerRecord("T", "AIM");
  rec->id             = 42;
  rec->fire_delay_sec = 10;
  RecordingTrigger t(nullptr, w, *rec, Vob::Static);
  w.setTickCount(100);
  TriggerEvent mv("T", "ME", TriggerEvent::T_Move);
  t.processEvent(mv);
  // These are overwritten after processEvent so that handling the event cannot change them again.
  // Each differs from what a new trigger holds, so a field that load skips would show.
  t.emitCount    = 4;
  t.disabled     = true;
  t.emitTimeLast = 55;
  t.enableTicks();
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { t.save(s); });

  World back("SAVE.ZEN");
  // Built from the same record and in a world of the same name, so its id of 42 leads to the saved
  // entry. The record starts enabled, which load has to override.
  RecordingTrigger u(nullptr, back, *rec, Vob::Static);
  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    u.load(fin);
  }
  EXPECT_EQ(u.emitCount, 4u);
  EXPECT_FALSE(u.isEnabled());
  EXPECT_EQ(u.emitTimeLast, 55u);
  ASSERT_TRUE(u.hasDelayedEvents());
  EXPECT_EQ(u.delayedEvent.type, TriggerEvent::T_Move);
  EXPECT_EQ(u.delayedEvent.timeBarrier, 10100u);
  EXPECT_TRUE(u.hasTicksEnabled());
  // The saved barrier of 10100 is 100 plus the delay of 10 s. The trigger was loaded as disabled,
  // yet the held event still gets through because it is a move.
  back.setTickCount(10100);
  back.tick(3);
  EXPECT_EQ(u.moves.size(), 1u) << "the delayed event was registered again";
  EXPECT_EQ(u.ticks, 1u) << "and the ticks";

  struct Case {
    uint16_t version;
    uint8_t disabledByte;
    bool delayed, ticking;
  } cases[] = {{46, 2, false, false}, {47, 0, true, false}, {48, 255, true, true}};
  for (const auto& c : cases) {
    World lv("SAVE.ZEN");
    RecordingTrigger v(nullptr, lv, *rec, Vob::Static);
    // The trigger under test lends its id and transforms to the entry, so the load below finds an
    // entry that fits it.
    const auto bytes = oldSave(c.version, v, c.disabledByte);
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    // The version has to be set before load, which decides by it whether to read the delayed event
    // and the ticking byte.
    fin.setVersion(c.version);
    v.load(fin);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(v.emitCount, 3u);
    EXPECT_EQ(v.isEnabled(), c.disabledByte == 0) << "any non-zero byte is disabled";
    EXPECT_EQ(v.emitTimeLast, 900u);
    EXPECT_EQ(v.hasDelayedEvents(), c.delayed);
    EXPECT_EQ(v.hasTicksEnabled(), c.ticking);
    // 5000 is the barrier written by oldSave. The version 48 row is loaded as disabled and ticks
    // all the same, so ticking does not depend on being enabled.
    lv.setTickCount(5000);
    lv.tick(1);
    EXPECT_EQ(v.ticks, c.ticking ? 1u : 0u);
  }

  // A save cut inside the trigger's part fails instead of reading past it.
  const auto cut = SavesKit::writeArchive([&](Serialize& s) {
    // The entry stops after the count of 3; the disabled byte, the time and all that follows are
    // absent. The id 42 is that of the record, so the entry is found and the failure comes from
    // its short content.
    s.setEntry("worlds/", "SAVE.ZEN", "/mobsi/", uint32_t(42), "/data");
    s.write(uint8_t(t.vobType), t.transform(), t.localTransform(), uint32_t(0), uint32_t(3));
  });
  World lv("SAVE.ZEN");
  RecordingTrigger v(nullptr, lv, *rec, Vob::Static);
  Vantor::MemReader in(cut);
  Serialize fin(in);
  EXPECT_THROW(v.load(fin), std::exception);
}

TEST(TriggerEventSave, MovePartOnlyForMoves) {
  for (auto type : {TriggerEvent::T_Trigger, TriggerEvent::T_Move}) {
    TriggerEvent e("TARGET", "FROM", 123456789012ull, type);
    // The move part is filled for both types, so the smaller size of a plain trigger event shows
    // that it is left out by type and not because it is empty.
    e.move.msg = 3;
    e.move.key = -7;
    const auto bytes = SavesKit::encoded([&](Serialize& s) { e.save(s); });
    // Two strings of 4 + n bytes, u8 type, u64 barrier, then u8 + i32 for a move.
    EXPECT_EQ(bytes.size(), 4 + 6 + 4 + 4 + 1 + 8 + (type == TriggerEvent::T_Move ? 5u : 0u));
  }
}

}  // namespace
