/*
 * Checks the trigger kinds one by one, each in a small world of its own: the class the factory
 * picks for a record, and what the object does once touched or sent an event. Records come from
 * one helper that aims triggers at "AIM", where a recording trigger can stand to collect what
 * arrives. Zones notice characters in tickNear, while queued messages and timed work run in tick,
 * so the tests call the two separately and set the clock themselves.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <world/objects/npc.h>
#include <world/triggers/cscamera.h>
#include <world/triggers/earthquake.h>
#include <world/triggers/pfxcontroller.h>
#include <world/triggers/touchdamage.h>
#include <world/triggers/trigger.h>
#include <world/triggers/triggerscript.h>
#include <world/triggers/triggerworldstart.h>
#include <world/triggers/zonetrigger.h>
#include <world/world.h>

#include <skarda/addon/npc.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <memory>

using game_kit::RecordingTrigger;
using Kind = skarda::VirtualObjectType;
using Mode = Vantor::Log::Mode;

namespace {

// Makes a record of type T from the kit's plain trigger record. A T derived from VTrigger takes
// over the whole trigger part, target "AIM" included; other kinds have no such part and receive
// just the name and the box.
template <class T>
std::shared_ptr<T> asKind(Kind k, const char* name, skarda::Vec3 lo = {}, skarda::Vec3 hi = {}) {
  auto base = game_kit::triggerRecord(name, "AIM", lo, hi);
  auto r    = std::make_shared<T>();
  if constexpr (std::is_base_of_v<skarda::VTrigger, T>) {
    static_cast<skarda::VTrigger&>(*r) = *base;
  } else {
    r->vob_name = name;
    r->bbox     = base->bbox;
  }
  // Set after the copy above, which would otherwise overwrite it with the plain trigger's type.
  r->type = k;
  r->id   = 5;
  return r;
}

TEST(TriggerKindsFactory, EachKindItsClass) {
  World w("F.ZEN");
  // The probe is a null pointer that is never read; its static type tells the lambda which class
  // to cast to.
  auto check = [&](const std::shared_ptr<skarda::VirtualObject>& r, auto* probe) {
    auto v = Vob::load(nullptr, w, *r, Vob::Static);
    EXPECT_NE(dynamic_cast<decltype(probe)>(v.get()), nullptr) << int(r->type);
  };
  check(asKind<skarda::VTrigger>(Kind::zCTrigger, "T"), (Trigger*)nullptr);
  check(asKind<skarda::VTriggerScript>(Kind::oCTriggerScript, "T"), (TriggerScript*)nullptr);
  check(asKind<skarda::VTriggerWorldStart>(Kind::zCTriggerWorldStart, "T"), (TriggerWorldStart*)nullptr);
  check(asKind<skarda::VTriggerChangeLevel>(Kind::oCTriggerChangeLevel, "T"), (ZoneTrigger*)nullptr);
  check(asKind<skarda::VTouchDamage>(Kind::oCTouchDamage, "T"), (TouchDamage*)nullptr);
  check(asKind<skarda::VParticleEffectController>(Kind::zCPFXController, "T"), (PfxController*)nullptr);
  check(asKind<skarda::VEarthquake>(Kind::zCEarthquake, "T"), (Earthquake*)nullptr);
  check(asKind<skarda::VirtualObject>(Kind::zCCSCamera, "T"), (CsCamera*)nullptr);
}

// The player already stands in the plate's volume when the zones are first checked. That check
// queues the message, and the following tick delivers it to the trigger named by the record's
// target.
TEST(PlainTrigger, TouchSendsTriggerOnTheNextTick) {
  World w("T.ZEN");
  Npc* hero = w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "");
  hero->setPosition(0, 0, 0);
  auto rec = asKind<skarda::VTrigger>(Kind::zCTrigger, "PLATE", {-50, -50, -50}, {50, 50, 50});
  Trigger plate(nullptr, w, *rec, Vob::Static);
  auto aim = game_kit::triggerRecord("AIM", "");
  RecordingTrigger gate(nullptr, w, *aim, Vob::Static);
  w.tickNear(0);
  EXPECT_TRUE(gate.received.empty()) << "queued, not delivered at once";
  w.tick(1);
  ASSERT_EQ(gate.received.size(), 1u);
  EXPECT_EQ(gate.received[0].type, TriggerEvent::T_Trigger);
  EXPECT_EQ(gate.received[0].emitter, "PLATE");
}

// With fire_once set, the trigger answers the first-time startup event and ignores an ordinary
// startup or a trigger. Without it, the other event kinds in the table fire it too. Each case gets
// a new world, so no earlier firing or queued message can affect the next one.
TEST(TriggerWorldStart, FireOnceAgainstEventKinds) {
  struct Case {
    bool once;
    TriggerEvent::Type type;
    bool fires;
  } cases[] = {
      {true, TriggerEvent::T_StartupFirstTime, true}, {true, TriggerEvent::T_Startup, false},
      {true, TriggerEvent::T_Trigger, false},         {false, TriggerEvent::T_Startup, true},
      {false, TriggerEvent::T_Trigger, true},         {false, TriggerEvent::T_Touch, true},
  };
  for (const auto& c : cases) {
    World w("WS.ZEN");
    auto rec       = asKind<skarda::VTriggerWorldStart>(Kind::zCTriggerWorldStart, "START");
    rec->target    = "AIM";
    rec->fire_once = c.once;
    TriggerWorldStart ws(nullptr, w, *rec, Vob::Static);
    auto aim = game_kit::triggerRecord("AIM", "");
    RecordingTrigger gate(nullptr, w, *aim, Vob::Static);
    // The result is read without a world tick in between, so this event has to reach the target
    // within the call.
    ws.processEvent(TriggerEvent("", "", c.type));
    EXPECT_EQ(gate.received.size(), c.fires ? 1u : 0u) << "once " << c.once << " type " << int(c.type);
  }
}

// The level change happens although the record starts disabled and allows zero activations, so
// touching the zone does not go through those limits. Events sent to it still do: after being
// enabled it stays silent on a trigger event, because its count is zero.
TEST(ZoneTrigger, PlayerOnlyWhateverItsState) {
  World w("ZONE.ZEN");
  Npc* hero  = w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "");
  // This character stands at the origin, inside the zone, while the player is still far away.
  Npc* other = w.addNpc(1, Vantor::Vec3{});
  hero->setPosition(5000, 0, 0);
  auto rec                  = asKind<skarda::VTriggerChangeLevel>(Kind::oCTriggerChangeLevel, "EXIT", {-50, -50, -50}, {50, 50, 50});
  rec->level_name           = "OLDWORLD.ZEN";
  rec->start_vob            = "START_OW";
  rec->start_enabled        = false;
  rec->max_activation_count = 0;
  ZoneTrigger z(nullptr, w, *rec, Vob::Static);
  (void)other;
  w.tickNear(0);
  EXPECT_EQ(w.changeWorldRequest().world, "") << "another character does not travel";
  hero->setPosition(0, 0, 0);
  w.tickNear(0);
  EXPECT_EQ(w.changeWorldRequest().world, "OLDWORLD.ZEN");
  EXPECT_EQ(w.changeWorldRequest().wayPoint, "START_OW");
  game_kit::LogCapture log;
  z.processEvent(TriggerEvent("EXIT", "", TriggerEvent::T_Enable));
  z.processEvent(TriggerEvent("EXIT", "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(log.lines().empty()) << "its count is used up";
}

// The named function cannot be called, and the failure must end as one error line in the log
// instead of an exception leaving processEvent.
TEST(TriggerScript, FailuresAreLogged) {
  World w("S.ZEN");
  auto rec      = asKind<skarda::VTriggerScript>(Kind::oCTriggerScript, "SCRIPTED");
  rec->function = "NO_SUCH_FUNCTION";
  TriggerScript t(nullptr, w, *rec, Vob::Static);
  game_kit::LogCapture log;
  t.processEvent(TriggerEvent("SCRIPTED", "", TriggerEvent::T_Trigger));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].mode, Mode::Error);
  EXPECT_TRUE(log.lines()[0].text.starts_with("exception in trigger-script: ")) << log.lines()[0].text;
}

TEST(Earthquake, Logs) {
  World w("E.ZEN");
  auto rec = asKind<skarda::VEarthquake>(Kind::zCEarthquake, "QUAKE");
  Earthquake q(nullptr, w, *rec, Vob::Static);
  game_kit::LogCapture log;
  q.processEvent(TriggerEvent("QUAKE", "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(log.has(Mode::Debug, "TODO: earthquake, \"QUAKE\""));
}

// Follows one character through entry, repeated hits and leaving. The damage of 10.9 counts as 10,
// and protection is subtracted for each damage type on its own: edge gives 10 - 3 = 7, fire's 15
// exceeds the damage and gives 0, and -1 blocks point altogether. A hit therefore costs 7 points,
// taking 100 to 93 and then 86.
TEST(TouchDamage, HitsPerTypeEveryDelay) {
  World w("TD.ZEN");
  Npc* npc  = w.addNpc(1, Vantor::Vec3{});
  npc->hnpc = std::make_shared<skarda::INpc>();
  npc->hnpc->attribute[ATR_HITPOINTSMAX] = 100;
  npc->hnpc->attribute[ATR_HITPOINTS]    = 100;
  npc->hnpc->protection[2]               = 3;   // edge
  npc->hnpc->protection[3]               = 15;  // fire: more than the damage
  npc->hnpc->protection[6]               = -1;  // point: immune
  auto rec              = asKind<skarda::VTouchDamage>(Kind::oCTouchDamage, "SPIKES", {-50, -50, -50}, {50, 50, 50});
  rec->edge             = true;
  rec->fire             = true;
  rec->point            = true;
  rec->damage           = 10.9f;
  rec->repeat_delay_sec = 0.5f;
  TouchDamage td(nullptr, w, *rec, Vob::Static);
  w.setTickCount(100);
  // Entering switches ticking on but deals no damage yet; the first hit comes with the tick below,
  // at time 100.
  w.tickNear(0);
  EXPECT_TRUE(td.hasTicksEnabled());
  EXPECT_EQ(td.emitCount, 1u) << "the entry is a firing";
  w.tick(1);
  EXPECT_EQ(npc->hnpc->attribute[ATR_HITPOINTS], 93) << "10 - 3 for edge, nothing for fire and point";
  // The first hit was at 100 and the delay is 500 ms, so 599 is one millisecond too early and 600
  // is due.
  w.setTickCount(599);
  w.tick(1);
  EXPECT_EQ(npc->hnpc->attribute[ATR_HITPOINTS], 93);
  w.setTickCount(600);
  w.tick(1);
  EXPECT_EQ(npc->hnpc->attribute[ATR_HITPOINTS], 86);
  npc->setPosition(5000, 0, 0);
  // The zones must be ticked to notice that the character has left; the damage tick after that
  // finds nobody inside and turns itself off.
  for (auto* z : w.collisionZones()) z->tick(0);
  w.setTickCount(2000);
  w.tick(1);
  EXPECT_FALSE(td.hasTicksEnabled()) << "an empty volume stops ticking";
}

// The end time is the clock at the firing plus lifeTime: 100 + 1000 = 1100, then 600 + 1000 = 1600
// for the second firing. Once that time has passed, the controller stops ticking and further
// events leave the end time alone.
TEST(PfxController, KillTimeAndSave) {
  World w("PC.ZEN");
  auto rec            = asKind<skarda::VParticleEffectController>(Kind::zCPFXController, "FIRE");
  rec->kill_when_done = true;
  rec->pfx_name       = "MISSING.PFX";
  PfxController c(nullptr, w, *rec, Vob::Static);
  EXPECT_TRUE(c.pfx.isEmpty()) << "a missing effect leaves the controller working without it";
  c.lifeTime = 1000;
  w.setTickCount(100);
  c.processEvent(TriggerEvent("FIRE", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(c.killed, 1100u);
  w.setTickCount(600);
  c.processEvent(TriggerEvent("FIRE", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(c.killed, 1600u) << "a later firing pushes the end out";
  // Saved while the effect's time is still running, so the loaded controller should come back
  // ticking.
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { c.save(s); });
  // One millisecond past the end time of 1600.
  w.setTickCount(1601);
  w.tick(1);
  EXPECT_FALSE(c.hasTicksEnabled());
  c.processEvent(TriggerEvent("FIRE", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(c.killed, 1600u) << "once out it stays out";

  // A new world and a controller built from the same record: the end time and lifetime checked
  // below can only come from the archive.
  World back("PC.ZEN");
  PfxController b(nullptr, back, *rec, Vob::Static);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  b.load(fin);
  EXPECT_EQ(b.killed, 1600u);
  EXPECT_EQ(b.lifeTime, 1000u);
  EXPECT_TRUE(b.hasTicksEnabled());
}

}  // namespace
