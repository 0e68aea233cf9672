/*
 * Drives a World built in memory through its rooms, triggers, ticks, player, items and saves, and
 * reads the results back through its accessors. Each test builds its own worlds, so no state
 * passes between tests, and small helpers supply the object records, recording triggers and room
 * tree. Time is moved by hand: setTickCount or setTime sets the clock, and a later tick does the
 * work that depends on it. The save tests write an archive to memory, rebuild what comes from the
 * level in a second world, and load into that.
 */
#include "heardlevelfixture.h"

#include <game/serialize.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/world/heardperceptions.h>
#include <world/objects/item.h>
#include <world/objects/npc.h>
#include <world/triggers/abstracttrigger.h>
#include <world/triggers/cscamera.h>
#include <world/world.h>

#include <skarda/addon/npc.h>
#include <skarda/vobs/sound.h>
#include <skarda/world/bsp_tree.h>
#include <skarda/world/vob.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Mode = Vantor::Log::Mode;

namespace {

// Fills in just the type, id and name. Tests that need more, such as a position, set it on the
// returned record before handing it to the world.
std::shared_ptr<skarda::VirtualObject> record(skarda::VirtualObjectType k, uint32_t id, const char* name) {
  auto r      = std::make_shared<skarda::VirtualObject>();
  r->type     = k;
  r->id       = id;
  r->vob_name = name;
  return r;
}

// A trigger of that name in the world's registry, owned by the test.
struct Trigger {
  // Declared before t, because members are initialised in declaration order and t is built from
  // *rec. Destruction runs in reverse, so the record also outlives the trigger.
  std::shared_ptr<skarda::VirtualObject> rec;
  std::unique_ptr<game_kit::RecordingTrigger> t;
  // Declare a Trigger after its World: locals are destroyed in reverse order, so the trigger goes
  // before the world it was built with.
  Trigger(World& w, const char* name, skarda::VirtualObjectType k = skarda::VirtualObjectType::zCTrigger)
      : rec(record(k, 1, name)), t(std::make_unique<game_kit::RecordingTrigger>(nullptr, w, *rec, Vob::Static)) {}
};

// Two rooms along x, split by one plane at x = 50: "HUT" behind it (node 1, box up to x = 100),
// "BARN" in front (node 2, box from x = 0); node 3 lies outside both.
skarda::BspTree twoRooms() {
  skarda::BspTree t;
  // Both child indices at -1 make a leaf; the root is the one node here with children.
  auto node = [](skarda::Vec4 plane, int32_t f, int32_t b, skarda::Vec3 lo, skarda::Vec3 hi) {
    skarda::BspNode n;
    n.plane       = plane;
    n.front_index = f;
    n.back_index  = b;
    n.bbox.min    = lo;
    n.bbox.max    = hi;
    return n;
  };
  // The normal (1, 0, 0) with distance 50 compares x with 50: x = 60 is in front and leads to node
  // 2, x = -10 is behind and leads to node 1.
  t.nodes.push_back(node({1, 0, 0, 50}, 2, 1, {-1000, -1000, -1000}, {1000, 1000, 1000}));
  t.nodes.push_back(node({}, -1, -1, {-1000, -1000, -1000}, {100, 1000, 1000}));
  // The two boxes overlap from x = 0 to 100, so a box alone cannot name the room there; the plane
  // has to choose first.
  t.nodes.push_back(node({}, -1, -1, {0, -1000, -1000}, {1000, 1000, 1000}));
  // No node leads here and its box is empty, until the shared-room case below rewires the root to
  // it.
  t.nodes.push_back(node({}, -1, -1, {}, {}));
  // Sectors index this list, not the nodes: HUT's 0 gives node 1, BARN's 1 gives node 2, and 2
  // gives node 3. HUT's 7 lies past this list and the entry 99 past the nodes, so a reader has to
  // check both steps.
  t.leaf_node_indices = {1, 2, 3, 99};
  t.sectors.push_back({"HUT", {0, 7}, {}});
  t.sectors.push_back({"BARN", {1}, {}});
  t.sectors.push_back({"SHARED_A", {2}, {}});
  t.sectors.push_back({"SHARED_B", {2, 3}, {}});
  return t;
}

TEST(WorldRooms, RoomsAndTheirGuilds) {
  World w("ROOMS.ZEN");
  w.setBsp(twoRooms());
  // Given in lower case, yet it reaches the sector HUT: the name is upper-cased before the search,
  // as the CELLAR message further down also shows.
  w.assignRoomToGuild("hut", 15);
  w.assignRoomToGuild("BARN", 3);
  struct Case {
    Vantor::Vec3 at;
    const char* room;
    int32_t guild;
  } cases[] = {
      {{-10, 0, 0}, "HUT", 15},  {{60, 0, 0}, "BARN", 0},   // only the public guild is told
      {{50, 0, 0}, "HUT", 15},                              // on the plane goes back
      {{999, 999, 999}, "BARN", 0}, {{1000, 0, 0}, "", 0},  // the maximum corner is outside
      {{5000, 0, 0}, "", 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(w.roomAt(c.at), c.room) << c.at.x;
    EXPECT_EQ(w.guildOfRoom(c.at), c.guild) << c.at.x;
  }
  // Asked by portal name, the guild comes back unfiltered: BARN gives 3 here but 0 by position.
  // The room is the text between the colon and the underscore after it, so "P:BARN_HUT" means
  // BARN. A name without that form gives -1 and a room that is not known gives 0; this lookup is
  // case-sensitive, so "barn" is not known.
  struct Portal {
    const char* name;
    int32_t guild;
  } portals[] = {
      {"", -1},           {"P:BARN", -1},       {"P_BARN:X", -1}, {"P:BARN_HUT", 3},
      {"P:HUT_1", 15},    {"P:NOWHERE_1", 0},   {"P:_X", 0},      {"P:barn_1", 0},
  };
  for (auto& p : portals) EXPECT_EQ(w.guildOfRoom(std::string_view(p.name)), p.guild) << p.name;

  // The capture has to exist before the call whose message it is asked for.
  game_kit::LogCapture log;
  w.assignRoomToGuild("cellar", 4);
  EXPECT_TRUE(log.has(Mode::Debug, "room not found: CELLAR"));

  // A node led to by two sectors names no room.
  skarda::BspTree shared      = twoRooms();
  // x = 60 now leads to node 3, which both SHARED sectors reach through leaf entry 2. Its empty
  // box is replaced by the root's, or the point would count as outside and the test would pass for
  // the wrong reason.
  shared.nodes[0].front_index = 3;
  shared.nodes[3].bbox        = shared.nodes[0].bbox;
  World s("SHARED.ZEN");
  s.setBsp(shared);
  EXPECT_EQ(s.roomAt({60, 0, 0}), "");
  // With one of the two gone the other names the room; its index past the leaves is skipped.
  shared.sectors.pop_back();
  World one("ONE.ZEN");
  one.setBsp(shared);
  EXPECT_EQ(one.roomAt({60, 0, 0}), "SHARED_A");
  // A tree that leads back to its root still ends.
  skarda::BspTree loop = twoRooms();
  // x = -10 is behind the plane, so the walk comes back to node 0 again and again. It has to be
  // bounded, and it ends with no room.
  loop.nodes[0].back_index = 0;
  World l("LOOP.ZEN");
  l.setBsp(loop);
  EXPECT_EQ(l.roomAt({-10, 0, 0}), "");
  EXPECT_EQ(World("EMPTY.ZEN").roomAt(Vantor::Vec3{}), "");
}

TEST(WorldTriggers, DispatchByName) {
  World w("TRG.ZEN");
  Trigger a(w, "GATE"), b(w, "GATE"), c(w, "OTHER");
  auto snd = std::make_shared<skarda::VSound>();
  snd->type     = skarda::VirtualObjectType::zCVobSound;
  snd->vob_name = "BELL";
  // The sound has no trigger behind it; registering its name is what keeps an event for BELL from
  // being logged as unprocessed.
  w.addSound(*snd);
  game_kit::LogCapture log;

  w.execTriggerEvent(TriggerEvent("GATE", "ME", TriggerEvent::T_Trigger));
  EXPECT_EQ(a.t->received.size(), 1u) << "every trigger of that name";
  EXPECT_EQ(b.t->received.size(), 1u);
  EXPECT_TRUE(c.t->received.empty());
  for (const char* target : {"BELL", "NULL", "EVT_LEFT_UP_01_TOGGLE_TRIGGER_01"})
    w.execTriggerEvent(TriggerEvent(target, "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(log.lines().empty()) << "sounds and the known names without receiver stay silent";
  // The same name in lower case reaches neither GATE trigger, and the miss is logged at debug
  // level.
  w.execTriggerEvent(TriggerEvent("gate", "", TriggerEvent::T_Trigger));
  EXPECT_TRUE(log.has(Mode::Debug, "unable to process trigger: \"gate\""));
  EXPECT_EQ(a.t->received.size(), 1u) << "names are exact";

  // A barrier ahead re-queues the event on every tick until it is reached; it arrives once.
  w.setTickCount(100);
  // The clock stands at 100 and the barrier at 300, so the event goes to the queue instead of to
  // OTHER.
  w.execTriggerEvent(TriggerEvent("OTHER", "", 300, TriggerEvent::T_Trigger));
  EXPECT_EQ(w.objects().queuedEvents().size(), 1u);
  for (uint64_t t : {200, 299}) {
    w.setTickCount(t);
    w.tick(1);
    EXPECT_TRUE(c.t->received.empty()) << t;
  }
  // The barrier is inclusive: 299 was still too early, 300 delivers. The second tick shows that
  // the delivered event has left the queue.
  w.setTickCount(300);
  w.tick(1);
  w.tick(1);
  EXPECT_EQ(c.t->received.size(), 1u);
  EXPECT_TRUE(w.objects().queuedEvents().empty());

  // An event queued during the delivery waits for the next tick.
  w.triggerEvent(TriggerEvent("GATE", "", TriggerEvent::T_Trigger));
  w.tick(1);
  EXPECT_EQ(a.t->received.size(), 2u);

  // World start triggers get the start event directly.
  Trigger start(w, "START", skarda::VirtualObjectType::zCTriggerWorldStart);
  // The argument true selects the first-time start event. The result tells whether there was a
  // start trigger to receive it, hence false for the empty world below.
  EXPECT_TRUE(w.triggerOnStart(true));
  ASSERT_EQ(start.t->received.size(), 1u);
  EXPECT_EQ(start.t->received[0].type, TriggerEvent::T_StartupFirstTime);
  // A start event goes by trigger type, not by name, so GATE still has just its two earlier
  // events.
  EXPECT_TRUE(a.t->received.size() == 2u);
  EXPECT_FALSE(World("NONE.ZEN").triggerOnStart(false));
}

TEST(WorldTriggers, TickingAndDelayedLists) {
  World w("TRG.ZEN");
  Trigger a(w, "A"), b(w, "B");
  w.enableTicks(*a.t);
  w.enableTicks(*a.t);
  w.enableTicks(*b.t);
  w.tick(5);
  EXPECT_EQ(a.t->ticks, 1u) << "no duplicates in the ticking list";
  EXPECT_EQ(b.t->ticks, 1u);
  // One call is enough although the trigger was enabled twice: the list holds it once and keeps no
  // count of the requests.
  w.disableTicks(*a.t);
  w.tick(5);
  EXPECT_EQ(a.t->ticks, 1u);
  EXPECT_EQ(b.t->ticks, 2u);

  // The event is stored before the trigger is listed, so the next tick finds something to release.
  // Listing it twice must not deliver it twice.
  a.t->delayedEvent = TriggerEvent("A", "", TriggerEvent::T_Trigger);
  w.enableDefTrigger(*a.t);
  w.enableDefTrigger(*a.t);
  w.tick(5);
  EXPECT_EQ(a.t->received.size(), 1u) << "the delayed event is released once";
  EXPECT_FALSE(a.t->hasDelayedEvents());
}

TEST(WorldObjectsTick, OrdersCharactersAndSetsTiers) {
  World w("TICK.ZEN");
  // Every character regenerates 1 hit point per millisecond ticked, so its hit points tell how
  // often the world ticked it.
  auto regenerates = [](Npc& n) {
    n.hnpc->attribute[ATR_HITPOINTSMAX]  = 1000;
    n.hnpc->attribute[ATR_HITPOINTS]     = 100;
    n.hnpc->attribute[ATR_REGENERATEHP] = 1000;
  };
  // Replaces the script instance with a fresh one, so the id that decides the sorting and the
  // attributes that count the ticks are fully set by the test.
  auto withId = [&](int32_t id, Vantor::Vec3 at) {
    Npc* n  = w.addNpc(1, at);
    n->hnpc = std::make_shared<skarda::INpc>();
    n->hnpc->id = id;
    regenerates(*n);
    return n;
  };
  // Added in the order 7, 3, 9 and then the player with 0, so sorting has work to do. The
  // distances sit on the tier limits: 3000 exactly, 5999 just below 6000, and 6000 exactly.
  Npc* seven = withId(7, {0, 0, 3000});
  Npc* three = withId(3, {0, 0, 5999});
  Npc* far   = withId(9, {0, 0, 6000});
  auto hero  = std::make_unique<Npc>(w, 1, "");
  hero->hnpc = std::make_shared<skarda::INpc>();
  hero->hnpc->id = 0;
  regenerates(*hero);
  Npc* player    = w.insertPlayer(std::move(hero), "");
  // Before the first tick the index is still the order of insertion; the tick does the sorting, so
  // an index must not be kept across it.
  EXPECT_EQ(w.npcId(seven), 0u);
  w.setTickCount(1000);
  w.tick(10);
  EXPECT_EQ(w.npcById(0), player) << "sorted by script id";
  EXPECT_EQ(w.npcId(three), 1u);
  EXPECT_EQ(w.npcId(seven), 2u);
  EXPECT_EQ(player->aiPolicy, NpcProcessPolicy::Player);
  EXPECT_EQ(seven->aiPolicy, NpcProcessPolicy::AiFar) << "3000 cm is not near";
  EXPECT_EQ(three->aiPolicy, NpcProcessPolicy::AiFar);
  EXPECT_EQ(far->aiPolicy, NpcProcessPolicy::AiFar2) << "6000 cm is far";
  EXPECT_EQ(w.objects().nearNpcs(), std::vector<Npc*>{player});
  // 100 hit points plus 1 for each of the 10 ms gives 110; a second tick in the same pass would
  // give 120.
  EXPECT_EQ(seven->attribute(ATR_HITPOINTS), 110) << "ticked once";
  EXPECT_EQ(player->attribute(ATR_HITPOINTS), 110);
  EXPECT_EQ(w.sound().plPos, player->position()) << "the world sound follows the player";

  // One centimetre closer crosses the limit, but the tier changes in the following tick, not in
  // setPosition.
  seven->setPosition({0, 0, 2999});
  w.tick(10);
  EXPECT_EQ(seven->aiPolicy, NpcProcessPolicy::AiNormal);
  EXPECT_EQ(w.objects().nearNpcs().size(), 2u);
}

TEST(WorldObjectsTick, MobRoutinesApplyAtTheirBoundary) {
  World w("MOB.ZEN");
  constexpr gtime hour = 3600000;
  // The 20 o'clock entry is given before the 8 o'clock one, so the result must not depend on the
  // order of the calls.
  w.setMobRoutine(20 * hour, "BENCH", 0);
  w.setMobRoutine(8 * hour, "BENCH", 1);
  w.setMobRoutine(8 * hour, "DOOR", 2);
  // Three calls give two entries, because routines are grouped by scheme: BENCH holds two times
  // and DOOR one.
  ASSERT_EQ(w.objects().mobRoutines().size(), 2u);
  // Kept as a reference, since curState is read through it after later ticks have changed it.
  const auto& bench = w.objects().mobRoutines()[0];
  // Before the first time of the day the last one still holds: at 3 o'clock the state is 0, set at
  // 20. A boundary belongs to its new state, so 8 o'clock gives 1 and a millisecond earlier 0.
  // Times past one day wrap, so day 1 at 9 o'clock gives 1.
  struct Case {
    gtime t;
    int32_t state;
  } cases[] = {{3 * hour, 0}, {8 * hour - 1, 0}, {8 * hour, 1}, {19 * hour, 1}, {20 * hour, 0}, {86400000 + 9 * hour, 1}};
  for (auto& c : cases) EXPECT_EQ(bench.stateByTime(c.t), c.state) << c.t;
  // With no routines at all the state is 0.
  EXPECT_EQ(WorldObjects::MobStates().stateByTime(0), 0);

  // setTime moves the clock; the tick after it is what brings curState up to date.
  w.setTime(3 * hour);
  w.tick(1);
  EXPECT_EQ(bench.curState, 0);
  w.setTime(8 * hour);
  w.tick(1);
  EXPECT_EQ(bench.curState, 1);
}

TEST(WorldPlayer, HandOverAndDayTime) {
  World w("PLAYER.ZEN");
  w.addFreePoint({1, 2, 3}, {0, 0, 1}, "FP_A");
  game_kit::LogCapture log;
  // An unknown point does not lose the player: the error is logged and he is placed at the start
  // point.
  Npc* first = w.insertPlayer(std::make_unique<Npc>(w, 1, ""), "NOWHERE");
  EXPECT_TRUE(log.has(Mode::Error, "insertPlayer: invalid waypoint, using fallback"));
  EXPECT_EQ(first->currentFp, &w.startPoint());
  EXPECT_EQ(w.player(), first);
  // Without a character there is nothing to insert, and the result is null even though the point
  // exists.
  EXPECT_EQ(w.insertPlayer(nullptr, "FP_A"), nullptr);

  // A held point is swapped for the next free one near it.
  Npc* other = w.addNpc(2, {});
  other->attachToPoint(w.findPoint("FP_A"));
  // FP_B lies 47 cm from FP_A, from z = 3 to z = 50, and nobody holds it.
  w.addFreePoint({1, 2, 50}, {}, "FP_B");
  Npc* second = w.insertPlayer(std::make_unique<Npc>(w, 3, ""), "FP_A");
  EXPECT_EQ(second->currentFp, w.findPoint("FP_B"));

  // The new player leaves his state and his queued actions; the old one leaves the state he had
  // as the player and goes back to his routine.
  other->aiState.funcIni = ScriptFn(size_t(7));
  // Gives the coming player a queued action and the leaving one a state, so that the hand-over has
  // something to clear on both sides.
  other->aiQueue.pushBack(AiQueue::aiStopLookAt());
  second->aiState.funcIni = ScriptFn(size_t(8));
  w.setPlayer(other);
  EXPECT_EQ(w.player(), other);
  EXPECT_EQ(other->aiPolicy, NpcProcessPolicy::Player);
  EXPECT_FALSE(other->aiState.funcIni.isValid());
  EXPECT_EQ(other->aiQueue.size(), 0u);
  // Bits 0 to 32 are set. The 1 has to be 64 bits wide, because a shift by 33 does not fit a
  // 32-bit integer.
  EXPECT_EQ(other->perceptionsOff, (uint64_t(1) << 33) - 1) << "all 33 perceptions";
  EXPECT_EQ(second->aiPolicy, NpcProcessPolicy::AiNormal);
  EXPECT_FALSE(second->aiState.funcIni.isValid());
  // Null is no hand-over: the present player stays.
  w.setPlayer(nullptr);
  EXPECT_EQ(w.player(), other);

  constexpr gtime day = 86400000, hour = 3600000;
  struct Case {
    gtime now;
    int h, m;
    gtime expected;
  } cases[] = {
      {2 * day + 10 * hour, 10, 0, 2 * day + 10 * hour},            // the same time stays today
      {2 * day + 10 * hour, 9, 59, 3 * day + 9 * hour + 59 * 60000},  // earlier moves to tomorrow
      {2 * day + 10 * hour, 23, 30, 2 * day + 23 * hour + 30 * 60000},
      {0, 0, 0, 0},
  };
  for (auto& c : cases) {
    w.setTime(c.now);
    // Setting the time of day does not turn the clock back. On day 2 at 10:00, asking for 9:59
    // gives day 3, while 10:00 itself changes nothing.
    w.setDayTime(c.h, c.m);
    EXPECT_EQ(w.time(), c.expected) << c.h << ":" << c.m;
  }
}

TEST(WorldSave, LevelFolderReadsBack) {
  World w("SAVED.ZEN");
  w.setBsp(twoRooms());
  w.assignRoomToGuild("HUT", 15);
  w.addFreePoint({1, 2, 3}, {}, "FP_A");
  Npc* a = w.addNpc(11, {5, 6, 7});
  a->attachToPoint(w.findPoint("FP_A"));
  w.addItem(4, Vantor::Vec3{10, 20, 30});
  w.addItem(5, Vantor::Vec3{40, 50, 60});
  // This world is not ticked, so both events are still queued when it is saved.
  w.triggerEvent(TriggerEvent("GATE", "LEVER", 77, TriggerEvent::T_Untrigger));
  TriggerEvent mv("MOVER", "", TriggerEvent::T_Move);
  mv.move = {3, -2};
  w.triggerEvent(mv);
  w.setMobRoutine(3600000, "BENCH", 2);
  w.setMobRoutine(7200000, "BENCH", 3);

  // The lambda writes into a Serialize supplied by the helper, and the finished archive comes back
  // as bytes that both loads below read.
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { w.save(s); });

  World back("SAVED.ZEN");
  // Rooms and free points come from the level, not from the save. They must be in place before
  // load, which matches the saved guild and the character's point to them.
  back.setBsp(twoRooms());
  back.addFreePoint({1, 2, 3}, {}, "FP_A");
  back.addItem(9, Vantor::Vec3{});  // made by the level's file: replaced by the save's
  Vantor::MemReader in(zip);
  Serialize fin(in);
  back.load(fin);
  // The version is read during load, so it can be asked for only afterwards.
  EXPECT_EQ(fin.version(), 55);
  EXPECT_EQ(back.guildOfRoom(Vantor::Vec3{-10, 0, 0}), 15);
  ASSERT_EQ(back.npcCount(), 1u);
  EXPECT_EQ(back.npcById(0)->currentFp, back.findPoint("FP_A"));
  // Exactly the two saved items: the one added above with class 9 is gone.
  ASSERT_EQ(back.objects().itmCount(), 2u);
  EXPECT_EQ(back.itmById(0)->clsId(), 4u);
  EXPECT_EQ(back.itmById(1)->position(), (Vantor::Vec3{40, 50, 60}));
  auto& ev = back.objects().queuedEvents();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].target, "GATE");
  EXPECT_EQ(ev[0].emitter, "LEVER");
  EXPECT_EQ(ev[0].timeBarrier, 77u);
  EXPECT_EQ(ev[0].type, TriggerEvent::T_Untrigger);
  EXPECT_EQ(ev[1].move.msg, 3);
  EXPECT_EQ(ev[1].move.key, -2);
  // Two calls for BENCH were saved as one scheme with two routines, and come back that way.
  ASSERT_EQ(back.objects().mobRoutines().size(), 1u);
  const auto& r = back.objects().mobRoutines()[0];
  EXPECT_EQ(r.scheme, "BENCH");
  ASSERT_EQ(r.routines.size(), 2u);
  EXPECT_EQ(r.routines[1].time, 7200000);
  EXPECT_EQ(r.routines[1].state, 3);
  // The room of another level's name is skipped.
  World elsewhere("SAVED.ZEN");
  skarda::BspTree t = twoRooms();
  // HUT's saved guild 15 has no room to go to here. The load carries on, and TOWER keeps guild 0.
  t.sectors[0].name = "TOWER";
  elsewhere.setBsp(t);
  Vantor::MemReader in2(zip);
  Serialize fin2(in2);
  elsewhere.load(fin2);
  EXPECT_EQ(elsewhere.guildOfRoom(std::string_view("P:TOWER_1")), 0);
}

TEST(WorldSave, CountsBeyondTheEntryAreRefused) {
  struct Case {
    const char* entry;
    // These words are the whole entry, so a huge count promises elements that are not there. With
    // 0x40000000 elements, even four bytes apiece would need 4 GiB.
    std::vector<uint32_t> words;
  } cases[] = {
      {"world", {0x10000000}},
      {"items", {0x08000000}},
      {"triggerEvents", {0x40000000}},
      {"routines", {0x40000000}},
      {"routines", {1, 0, 0, 0x40000000}},  // a scheme with a routine count beyond the entry
  };
  for (auto& c : cases) {
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      // The folder carries the name of the world that loads it, so load finds exactly this entry.
      s.setEntry("worlds/BAD.ZEN/", c.entry);
      for (uint32_t v : c.words) s.write(v);
    });
    World w("BAD.ZEN");
    Vantor::MemReader in(zip);
    Serialize fin(in);
    // The count has to be refused with an exception, not followed into a huge allocation or a read
    // past the end.
    EXPECT_THROW(w.load(fin), std::exception) << c.entry;
  }
}

TEST(WorldCutscene, LockWhileACameraHoldsThePlayer) {
  World w("CS.ZEN");
  auto rec = record(skarda::VirtualObjectType::zCCSCamera, 1, "CAM");
  CsCamera cam(nullptr, w, *rec, Vob::Static);
  EXPECT_FALSE(w.isCutsceneLock());
  w.setCurrentCs(&cam);
  EXPECT_TRUE(w.isCutsceneLock());
  // The lock is worked out when asked, so changing the flag on the current camera takes effect
  // without setting the camera again.
  cam.playerMovable = true;
  EXPECT_FALSE(w.isCutsceneLock());
}

}  // namespace

namespace {

TEST(WorldCharacters, SpawnPointsAndTimeReset) {
  World w("SPAWN.ZEN");
  w.addFreePoint({0, 0, 0}, {1, 0, 0}, "FP_HOME");
  w.addFreePoint({0, 0, 100}, {0, 0, 1}, "FP_NEXT");
  game_kit::LogCapture log;
  Npc* a = w.objects().addNpc(3, "FP_HOME");
  EXPECT_EQ(a->currentFp, w.findPoint("FP_HOME"));
  EXPECT_EQ(a->direction(), (Vantor::Vec3{1, 0, 0}));
  Npc* b = w.objects().addNpc(4, "FP_HOME");
  EXPECT_EQ(b->currentFp, w.findPoint("FP_NEXT")) << "a held point gives way to the next free one";
  // An unknown point still yields a character, but a parked one: it stands at the dead point and
  // counts as invalid, not in npcCount.
  Npc* lost = w.objects().addNpc(5, "FP_NOWHERE");
  EXPECT_TRUE(log.has(Mode::Error, "addNpc: 5 (nullptr) has invalid spawnpoint (FP_NOWHERE)"));
  EXPECT_EQ(lost->position(), w.deadPoint().position());
  EXPECT_EQ(w.npcCount(), 2u);
  EXPECT_EQ(w.objects().invalidNpcCount(), 1u);
  EXPECT_EQ(World("X.ZEN").addNpc("PC_HERO", "FP_HOME"), nullptr) << "a name without symbol";

  // A time reset: the parked character whose instance the script still shares comes back,
  // one that lost its place is parked.
  lost->hnpc                              = std::make_shared<skarda::INpc>();
  // This second owner of the instance stands for the script's reference; it decides whether the
  // parked character may come back.
  std::shared_ptr<skarda::INpc> scriptRef = lost->hnpc;
  lost->spawnPoint                        = "FP_HOME";
  b->hnpc->wp                             = "FP_GONE";
  w.resetPositionToTA();
  // Still two, but not the same two: lost came in and b went out.
  EXPECT_EQ(w.npcCount(), 2u);
  EXPECT_EQ(w.npcId(lost), 1u) << "back at the end, after the character that kept its place";
  EXPECT_EQ(w.npcId(b), uint32_t(-1));
  EXPECT_EQ(w.objects().invalidNpcCount(), 1u);
  EXPECT_EQ(b->position(), w.deadPoint().position());
  EXPECT_EQ(b->currentFp, nullptr);
  EXPECT_EQ(a->currentFp, w.findPoint("FP_HOME"));
  // Its spawn point FP_HOME is held by a, so it gets FP_NEXT, which b gave up in the same reset.
  EXPECT_EQ(lost->currentFp, w.findPoint("FP_NEXT"));
  scriptRef.reset();
  // Without a shared instance the parked one is removed for good.
  w.resetPositionToTA();
  EXPECT_EQ(w.objects().invalidNpcCount(), 0u);
  // b has been removed for good; from here on the pointer serves as a key to look up and nothing
  // is read through it.
  EXPECT_EQ(w.npcId(b), uint32_t(-1));
}

}  // namespace

namespace {

TEST(WorldObjectsTick, ProjectilesAndEffects) {
  World w("FX.ZEN");
  Item* arrow = w.addItem(1, Vantor::Vec3{});
  Bullet& done = w.objects().shootBullet(*arrow, {});
  w.objects().shootBullet(*arrow, {1, 0, 0});
  // done is used after another shot was added, so a projectile must keep its address when the
  // container grows. It is marked finished here and removed by the tick, after which the reference
  // must not be used.
  done.onStop();

  // The first effect has ended: the third moves into its place and is ticked in the same pass.
  w.setTickCount(100);
  VisualFx lives[3];
  lives[1].emFXLifeSpan = 1000;
  lives[2].emFXLifeSpan = 2000;
  w.runEffect(Effect(lives[0], w, {}));  // until 100
  w.runEffect(Effect(lives[1], w, {}));  // until 1100
  w.runEffect(Effect(lives[2], w, {}));  // until 2100
  // One past the first effect's end at 100, while the other two still run.
  w.setTickCount(101);
  w.objects().tick(7, 7);
  EXPECT_EQ(w.objects().bulletCount(), 1u) << "a finished projectile goes";
  const auto fx = w.objects().runningEffects();
  ASSERT_EQ(fx.size(), 2u);
  // The effect with 2000 now comes before the one with 1000: the last one fills the gap, so the
  // order of the running effects is not kept.
  EXPECT_EQ(fx[0]->effectPrefferedTime(), 2000u);
  EXPECT_EQ(fx[0]->timeRun(), 7u) << "the moved effect is ticked in the same pass";
  EXPECT_EQ(fx[1]->timeRun(), 7u);
}

// A level bound to a script with one character instance, NPC_1, and handlers that write down on
// each character what reached it.
class WorldObjectsTickScripted : public heardlevelfixture::HeardLevel {
 protected:
  // The base class sets up the world first; w cannot be used before that.
  void SetUp() override {
    HeardLevel::SetUp();
    w->setTickCount(101);
  }
};

TEST_F(WorldObjectsTickScripted, PerceptionsWaitForTheTickAndAPlayer) {
  // Queued, delivered on the next tick to near characters in AiNormal, and only while there is a
  // player.
  Npc* a                = w->addNpc(size_t(-1), {0, 0, 100});
  // Built from NPC_1, so it has the script instance that the range and the handlers below are set
  // on.
  Npc* b                = w->addNpc(gs->findSymbolIndex("NPC_1"), {0, 0, 200});
  b->hnpc->senses_range = 2000;
  game_kit::listen(*b, *gs, {7, 9});
  // Five seconds between passes, so a tick one millisecond after a pass is not yet due for
  // another.
  b->setPerceptionTime(5000);
  // Message 7 is dropped, not held back: b listens for it, yet after the player arrives just 9 is
  // heard.
  w->sendPassivePerc(*a, *b, 7);
  w->objects().tick(1, 1);
  EXPECT_TRUE(game_kit::heard(*b).empty()) << "no player, no perception";
  const uint64_t unsensed = b->percNextTime();
  w->insertPlayer(std::make_unique<Npc>(*w, size_t(-1), ""), "");
  w->sendPassivePerc(*a, *b, 9);
  w->objects().tick(1, 1);  // b becomes near and AiNormal in this pass
  EXPECT_EQ(game_kit::heard(*b), std::vector<int32_t>{9});
  const uint64_t sensed = b->percNextTime();
  EXPECT_GT(sensed, unsensed) << "a pass sets the next one's time";
  // A millisecond on, a pass made again would move the next time with it.
  w->setTickCount(w->tickCount() + 1);
  w->objects().tick(1, 1);
  EXPECT_EQ(game_kit::heard(*b), std::vector<int32_t>{9}) << "each message is delivered once";
  EXPECT_EQ(b->percNextTime(), sensed) << "the next pass is not due yet";
  EXPECT_GE(w->objects().nearNpcs().capacity(), 512u);
}

}  // namespace

namespace {

TEST(WorldItems, IdsRemovalAndDetection) {
  World w("ITEMS.ZEN");
  Item* a = w.addItem(7, Vantor::Vec3{0, 0, 0});
  Item* b = w.addItem(8, Vantor::Vec3{0, 0, 100});
  Item* c = w.addItem(7, Vantor::Vec3{0, 0, 99.5f});
  EXPECT_EQ(w.addItem(size_t(-1), Vantor::Vec3{}), nullptr) << "no instance, no item";
  // The second argument counts the items of that instance from 0: a is number 0, c number 1, and
  // there is no number 2.
  EXPECT_EQ(w.objects().findItemByInstance(7, 1), c);
  EXPECT_EQ(w.objects().findItemByInstance(7, 2), nullptr);

  std::vector<Item*> seen;
  // c at 99.5 cm is found, while b at exactly 100 cm is not.
  w.objects().detectItem({0, 0, 0}, 100, [&](Item& i) { seen.push_back(&i); });
  EXPECT_EQ(seen, (std::vector<Item*>{a, c})) << "strictly within the radius, in id order";

  // Taking an item moves the last one into its place.
  auto taken = w.takeItem(*a);
  ASSERT_EQ(taken.get(), a);
  EXPECT_EQ(w.itmId(c), 0u);
  EXPECT_EQ(w.itmId(b), 1u);
  EXPECT_EQ(w.itmId(a), uint32_t(-1));
  EXPECT_EQ(w.takeItem(*a), nullptr) << "not in the world any more";
  size_t indexed = 0;
  // The spatial index has to drop a taken item too, or a search would still find it.
  w.objects().itemIndex().find({}, 1000, [&](Item&) { ++indexed; });
  EXPECT_EQ(indexed, 2u);

  // A dropped item keeps the owner it is given; none reads as 0.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{5, 6, 7});
  Item* dyn = w.addItemDyn(9, m, 42);
  EXPECT_EQ(dyn->handle().owner, 42);
  EXPECT_FALSE(dyn->isDynamic()) << "a visual without submeshes gives no body";
  EXPECT_EQ(dyn->position(), (Vantor::Vec3{5, 6, 7}));
  EXPECT_EQ(w.addItemDyn(9, m, uint32_t(-1))->handle().owner, 0);

  std::vector<Npc*> npcs;
  Npc* near = w.addNpc(1, {0, 0, 10});
  w.addNpc(2, {0, 0, 10.5f});
  // The radius equals the second character's distance, so the strict limit leaves that one out and
  // finds the one at 10.
  w.objects().detectNpc({0, 0, 0}, 10.5f, [&](Npc& n) { npcs.push_back(&n); });
  EXPECT_EQ(npcs, std::vector<Npc*>{near});
  w.removeNpc(*near);
  EXPECT_EQ(w.npcCount(), 1u);
  EXPECT_EQ(near->position(), w.deadPoint().position()) << "kept, parked at the dead point";
}

}  // namespace

namespace {

TEST(WorldSave, InvalidCharactersOnlyFromVersion51) {
  for (uint16_t ver : {uint16_t(50), uint16_t(51)}) {
    World w("V.ZEN");
    Npc lost(w, 5, "");
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      // World::save is not used here: the version and the invalid character are written by hand,
      // so the version can be an older one.
      s.setContext(&w);
      s.setEntry("worlds/V.ZEN/version");
      s.write(ver);
      lost.save(s, 0, "/npc_invalid/");
    });
    World back("V.ZEN");
    // Shows that load clears parked characters: for version 50 the count drops to 0, so the 1 for
    // version 51 comes from the save.
    back.objects().addNpc(7, "NO_SUCH_POINT");  // parked before the load
    ASSERT_EQ(back.objects().invalidNpcCount(), 1u);
    Vantor::MemReader in(zip);
    Serialize fin(in);
    back.load(fin);
    EXPECT_EQ(fin.version(), ver);
    EXPECT_EQ(back.objects().invalidNpcCount(), ver > 50 ? 1u : 0u) << ver;
  }
}

}  // namespace

namespace {

// Leaves the ticking list during its own tick.
struct OneShot : game_kit::RecordingTrigger {
  using RecordingTrigger::RecordingTrigger;
  // Counts the tick first and then leaves, so the list changes while the world is still going
  // through it.
  void tick(uint64_t dt) override {
    RecordingTrigger::tick(dt);
    world.disableTicks(*this);
  }
};

TEST(WorldTriggers, ATriggerLeavesTheTickingListDuringItsTick) {
  World w("TK.ZEN");
  auto rec = record(skarda::VirtualObjectType::zCTrigger, 1, "ONCE");
  OneShot once(nullptr, w, *rec, Vob::Static);
  Trigger after(w, "AFTER"), last(w, "LAST");
  // ONCE has to come first, with others behind it, so that its removal moves an entry the pass has
  // not reached yet.
  w.enableTicks(once);
  w.enableTicks(*after.t);
  w.enableTicks(*last.t);
  w.tick(1);
  EXPECT_EQ(once.ticks, 1u);
  // LAST took ONCE's place and still ticked in this pass; AFTER too.
  EXPECT_EQ(after.t->ticks, 1u);
  EXPECT_EQ(last.t->ticks, 1u);
  w.tick(1);
  EXPECT_EQ(once.ticks, 1u);
  EXPECT_EQ(after.t->ticks, 2u);
  EXPECT_EQ(last.t->ticks, 2u);
}

}  // namespace

namespace {

TEST(WorldSave, ObjectTreesComeBackThroughTheFolder) {
  // The type and id stay the same in both worlds and only the position differs, so the position
  // shows where the object's state came from.
  auto tree = [](float x) {
    auto root      = record(skarda::VirtualObjectType::oCMobDoor, 3, "DOOR");
    root->position = {x, 0, 0};
    return root;
  };
  World w("TREES.ZEN");
  w.objects().addRoot(*tree(250), true);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { w.save(s); });

  World back("TREES.ZEN");
  // The level's own object has to be there before the load, which writes the saved state into it:
  // one root remains, moved from x = 0 to 250.
  back.objects().addRoot(*tree(0), false);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  back.load(fin);
  ASSERT_EQ(back.objects().rootCount(), 1u);
  EXPECT_EQ(back.objects().root(0).position(), (Vantor::Vec3{250, 0, 0}));

  // A level whose object at that id is of another kind does not take the save.
  World other("TREES.ZEN");
  // The same id 3, but a bed where the save holds a door.
  auto bed = record(skarda::VirtualObjectType::oCMobBed, 3, "BED");
  other.objects().addRoot(*bed, false);
  Vantor::MemReader in2(zip);
  Serialize fin2(in2);
  EXPECT_THROW(other.load(fin2), std::logic_error);
}

}  // namespace
