/*
 * Checks who notices whom: which perceptions reach a character, which character, item or usable
 * object a search picks as focus, and whether anybody is attacking a given victim. Searches for
 * characters and the sending of perceptions go through a near list that a tick fills, so tests
 * place their characters, tick, and only then ask. Searches run on a bare world without scripts,
 * whereas perceptions and attack states need a level bound to a script. Many tests are tables in
 * which a row changes one condition of a case that would otherwise succeed, so a failure points at
 * a single rule.
 */
#include "heardlevelfixture.h"

#include <physics/dynamicworld.h>
#include <world/focus.h>
#include <world/objects/interactive.h>
#include <world/objects/item.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/characterstage.h>
#include <game_kit/world/heardperceptions.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Flg = WorldObjects::SearchFlg;

// A level made in code: a searcher at the origin facing +x, the characters it looks at, and
// every one near (the near list is filled by a tick).
class SearchLevel : public ::testing::Test {
 protected:
  Npc* add(const Vantor::Vec3& at, float heading = 0) {
    // The instance number follows the count, so the first character gets 100 and the next 101.
    Npc* n = w.addNpc(size_t(100 + w.npcCount()), at);
    n->setRotation(heading);
    return n;
  }
  void refreshNear() { w.objects().tick(0, 0); }
  // The flags come third from last here but last in the structure, since they are given most
  // often; the body puts them back in the structure's order.
  static WorldObjects::SearchOpt opt(float lo, float hi, float azi, Flg f = WorldObjects::NoFlg,
                                     TargetCollect algo = TARGET_COLLECT_FOCUS, int32_t type = TARGET_TYPE_ALL) {
    return {lo, hi, azi, algo, type, f};
  }
  // Stone crates of that size over those points, as the level's physics: a crate hides what
  // stands in it, and everything outside from one who stands in it.
  static void crates(World& lvl, const std::vector<Vantor::Vec3>& at, float size) {
    // The level takes ownership, and a new call replaces the crates of the one before. Setting a
    // null physics clears them.
    lvl.setPhysic(std::make_unique<DynamicWorld>(lvl, game_kit::stage::crates(at, size)));
  }
  // A record that only carries the flags the searches read.
  static void giveRecord(Npc& n) {
    // This replaces the whole record, so flags such as no_focus have to be set after it.
    n.hnpc               = std::make_shared<skarda::INpc>();
    n.hnpc->senses_range = 2000;
    n.hnpc->user_ptr     = &n;
  }

  World w{"SEARCH.ZEN"};
};

// A level made in code, bound to a script whose handlers write down on each character what
// reached it. Characters are of the script's one instance, sense within 2000 cm and listen for the
// kinds the tests send; the near list is filled by a tick.
class Perception : public heardlevelfixture::HeardLevel {
 protected:
  Npc* add(const Vantor::Vec3& at) {
    Npc* n                = w->addNpc(gs->findSymbolIndex("NPC_1"), at);
    n->hnpc->senses_range = 2000;
    game_kit::listen(*n, *gs, {4, 5, 7});
    return n;
  }
  void refreshNear() { w->objects().tick(0, 0); }
  static std::vector<int32_t> heard(const Npc& n) { return game_kit::heard(n); }
};

// The receiver's own sense range is what counts, measured from the place in the message: 2000 is
// still heard, 2001 is not, and 2500 is heard again by a receiver that senses 3000.
TEST_F(Perception, DeliveryFilters) {
  Npc* sender = add({0, 0, 0});
  Npc* other  = add({0, 0, 50});
  Npc* pl     = add({0, 0, -50});
  pl->setProcessPolicy(NpcProcessPolicy::Player);

  struct Row {
    const char* what;
    std::function<void(Npc&, PerceptionMsg&)> setup;
    bool delivered;
  };
  const std::vector<Row> rows = {
      {"near and awake", [](Npc&, PerceptionMsg&) {}, true},
      {"exactly at the senses range", [](Npc& n, PerceptionMsg&) { n.setPosition({2000, 0, 0}); }, true},
      {"a centimetre beyond", [](Npc& n, PerceptionMsg&) { n.setPosition({2001, 0, 0}); }, false},
      {"a wider own range", [](Npc& n, PerceptionMsg&) {
         n.setPosition({2500, 0, 0});
         n.hnpc->senses_range = 3000;
       }, true},
      {"unconscious", [](Npc& n, PerceptionMsg&) { n.down = true; }, false},
      {"dead", [](Npc& n, PerceptionMsg&) { n.dead = true; }, false},
      {"far from the player", [](Npc& n, PerceptionMsg&) { n.setProcessPolicy(NpcProcessPolicy::AiFar); }, false},
      {"the player", [](Npc& n, PerceptionMsg&) { n.setProcessPolicy(NpcProcessPolicy::Player); }, false},
      {"its own message", [](Npc& n, PerceptionMsg& m) { m.self = &n; }, false},
      {"no other concerned", [](Npc&, PerceptionMsg& m) { m.other = nullptr; }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new receiver for each row starts with nothing heard. It stands at 1000, well inside its
    // range, so a row fails only for the reason it adds.
    Npc* rcv = add({1000, 0, 0});
    rcv->setProcessPolicy(NpcProcessPolicy::AiNormal);
    PerceptionMsg m;
    m.what  = 7;
    m.pos   = sender->position();
    m.self  = sender;
    m.other = other;
    // Runs after the defaults are filled in, so a row can override the receiver as well as the
    // message.
    r.setup(*rcv, m);
    // Called directly, without the near list or the queue, so no tick is needed and only the
    // filters decide.
    WorldObjects::passivePerceptionProcess(m, *rcv, *pl);
    EXPECT_EQ(heard(*rcv), r.delivered ? std::vector<int32_t>{7} : std::vector<int32_t>{});
  }
}

TEST_F(Perception, PassiveWaitsForTheTickImmediateGoesAtOnce) {
  Npc* a = add({0, 0, 0});
  Npc* b = add({0, 0, 300});
  Npc* c = add({0, 0, 600});
  // Without this the near list would be empty, and the silence below would not be owed to the
  // missing player.
  refreshNear();
  w->sendImmediatePerc(*a, *b, 4);
  EXPECT_TRUE(heard(*b).empty()) << "no player: nothing at all";

  Npc* pl = add({0, 0, -100});
  w->setPlayer(pl);
  // A second tick, now that there is a player, before anything is sent again.
  refreshNear();
  w->sendImmediatePerc(*a, *b, 4);
  // The one concerned and the bystander both hear it.
  EXPECT_EQ(heard(*b), std::vector<int32_t>{4});
  EXPECT_EQ(heard(*c), std::vector<int32_t>{4});
  EXPECT_TRUE(heard(*a).empty()) << "never back to the sender";
  EXPECT_TRUE(heard(*pl).empty());

  // Passive: the sender's place when sent, delivered on the next tick only.
  w->sendPassivePerc(*a, *b, 5);
  // The sender moves away between sending and delivery. The listener at 600 still hears it,
  // because the message kept the place where it was sent; measured from 5000 it would be beyond
  // the range of 2000.
  a->setPosition({5000, 0, 0});
  EXPECT_EQ(heard(*c).size(), 1u);
  refreshNear();
  EXPECT_EQ(heard(*c), (std::vector<int32_t>{4, 5}));
  // Delivery emptied the queue, so another tick must not bring the same message twice.
  refreshNear();
  EXPECT_EQ(heard(*c).size(), 2u);
}

class FocusCandidates : public SearchLevel {
 protected:
  // The searcher stays at the origin with heading 0, so +x is straight ahead in the tests below.
  void SetUp() override { me = add({0, 0, 0}); }
  Npc* me = nullptr;
};

// Each row asks twice: findNpcNear for the whole search through the near list, and testFocusNpc
// for the candidate alone.
TEST_F(FocusCandidates, OneCandidateAgainstTheTest) {
  struct Row {
    const char* what;
    Vantor::Vec3 at;
    WorldObjects::SearchOpt o;
    std::function<void(Npc& searcher, Npc& c)> setup;
    bool found;
  };
  const auto none = [](Npc&, Npc&) {};
  // Both edges of the range belong to it, so 100 and 500 pass while 99 and 501 fail. The angle is
  // counted to either side of the heading: (200, 0, 200) lies 45 degrees off, so 50 finds it and
  // 40 does not. Only the horizontal direction counts: (300, 400, 0) is 500 away and steeply
  // above, yet 0 degrees off, and passes a cone of 10. NoDeath and NoUnconscious each exclude
  // their own condition and not the other.
  const std::vector<Row> rows = {
      {"ahead in range", {300, 0, 0}, opt(100, 500, 30), none, true},
      {"exactly at the far edge", {500, 0, 0}, opt(100, 500, 30), none, true},
      {"exactly at the near edge", {100, 0, 0}, opt(100, 500, 30), none, true},
      {"inside the near edge", {99, 0, 0}, opt(100, 500, 30), none, false},
      {"beyond the far edge", {501, 0, 0}, opt(100, 500, 30), none, false},
      {"beside, outside the cone", {0, 0, 300}, opt(0, 500, 30), none, false},
      {"beside, without the cone", {0, 0, 300}, opt(0, 500, 30, WorldObjects::NoAngle), none, true},
      {"beside, the searcher turned to it", {0, 0, 300}, opt(0, 500, 30),
       [](Npc& s, Npc&) { s.setRotation(90); }, true},
      {"within a wide cone", {200, 0, 200}, opt(0, 500, 50), none, true},
      {"outside a narrow cone", {200, 0, 200}, opt(0, 500, 40), none, false},
      {"height does not turn the cone", {300, 400, 0}, opt(0, 600, 10), none, true},
      {"dead, skipped", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoDeath), [](Npc&, Npc& c) { c.dead = true; },
       false},
      {"dead, kept without NoDeath", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoUnconscious),
       [](Npc&, Npc& c) { c.dead = true; }, true},
      {"unconscious, skipped", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoUnconscious),
       [](Npc&, Npc& c) { c.down = true; }, false},
      {"unconscious, kept with NoDeath", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoDeath),
       [](Npc&, Npc& c) { c.down = true; }, true},
      {"no_focus", {300, 0, 0}, opt(0, 500, 30),
       [](Npc&, Npc& c) {
         // Must come first, as it replaces the record that the next line marks.
         giveRecord(c);
         c.hnpc->no_focus = 1;
       },
       false},
      {"hidden", {300, 0, 0}, opt(0, 500, 30), [](Npc&, Npc& c) { crates(c.world(), {c.position()}, 100); },
       false},
      {"hidden, without the ray", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoRay),
       [](Npc&, Npc& c) { crates(c.world(), {c.position()}, 100); }, true},
      {"items only", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_ITEMS),
       none, false},
      {"orcs only, a human", {300, 0, 0},
       opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_ORCS), none, false},
      {"orcs only, an orc", {300, 0, 0},
       opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_ORCS),
       [](Npc&, Npc& c) { c.setTrueGuild(60); }, true},
      {"only the caster is collected", {300, 0, 0}, opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_CASTER),
       none, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A world for each row keeps crates, turned searchers and dead candidates out of the next one.
    World lvl("ROW.ZEN");
    Npc* s = lvl.addNpc(1, {0, 0, 0});
    Npc* c = lvl.addNpc(2, r.at);
    // The row is applied before the tick, so the near list is filled with the level as the row
    // wants it.
    r.setup(*s, *c);
    lvl.objects().tick(0, 0);
    EXPECT_EQ(lvl.objects().findNpcNear(*s, nullptr, r.o), r.found ? c : nullptr);
    // The single test has no near-list or collection rule.
    if (r.o.collectAlgo > TARGET_COLLECT_CASTER) {
      EXPECT_EQ(lvl.objects().testFocusNpc(*s, c, r.o), r.found);
    }
  }
  EXPECT_FALSE(w.objects().testFocusNpc(*me, nullptr, opt(0, 500, 30)));
  // Now the searcher is in the near list itself, at distance 0 and with no cone to exclude it, and
  // must still not be returned.
  refreshNear();
  EXPECT_EQ(w.objects().findNpcNear(*me, nullptr, opt(0, 500, 30, WorldObjects::NoAngle)), nullptr)
      << "never the searcher itself";
}

TEST_F(FocusCandidates, NearestWinsAndAHeldFocusStays) {
  Npc* far  = add({400, 0, 0});
  Npc* near = add({200, 0, 0});
  Npc* side = add({0, 0, 250});
  // Needed after the three are added, or the searches below would have no candidates.
  refreshNear();
  auto& o = w.objects();
  // The one to the side stands 90 degrees off and falls outside the cone; of the two ahead, 200
  // beats 400.
  EXPECT_EQ(o.findNpcNear(*me, nullptr, opt(0, 500, 30)), near);
  near->dead = true;
  EXPECT_EQ(o.findNpcNear(*me, nullptr, opt(0, 500, 30, WorldObjects::NoDeath)), far);

  // Held: kept outside the cone and behind a wall while in range and registered. The searcher
  // stands in a crate that hides everything.
  crates(w, {me->position()}, 300);
  // The held one stands at 250, within 500, so it is kept without asking for the cone or for
  // sight.
  EXPECT_EQ(o.findNpcNear(*me, side, opt(0, 500, 30)), side);
  EXPECT_EQ(o.findNpcNear(*me, side, opt(0, 200, 30)), nullptr) << "out of range: searched anew, all hidden";
  // With the crate gone the searcher sees again. The held one at 250 is still out of a range of
  // 200, so a new search runs and takes the dead one, exactly on the edge.
  w.setPhysic(nullptr);
  EXPECT_EQ(o.findNpcNear(*me, side, opt(0, 200, 30)), near) << "near is dead, but not excluded here";
  EXPECT_EQ(o.findNpcNear(*me, side, opt(0, 500, 30, WorldObjects::NoDeath)), side);
  // From here on the held pointer belongs to a character no longer in the world, so the search has
  // to look it up among the registered ones before keeping it.
  w.removeNpc(*side);
  EXPECT_EQ(o.findNpcNear(*me, side, opt(0, 500, 30, WorldObjects::NoDeath)), far) << "no longer registered";
  // Taken out between ticks: gone from the near list at once, so no search reaches it.
  std::unique_ptr<Npc> taken = o.takeNpc(far);
  EXPECT_EQ(std::count(o.nearNpcs().begin(), o.nearNpcs().end(), far), 0);
  // Nobody is left to find: one is dead and excluded, one removed and one taken.
  EXPECT_EQ(o.findNpcNear(*me, nullptr, opt(0, 500, 30, WorldObjects::NoDeath)), nullptr);
}

// No tick is made in this test: items and usable objects are found without the near list.
TEST_F(FocusCandidates, ItemsAndMobs) {
  Item* close = w.addItem(7, Vantor::Vec3{150, 0, 0});
  Item* back  = w.addItem(8, Vantor::Vec3{-150, 0, 0});
  Item* far   = w.addItem(9, Vantor::Vec3{450, 0, 0});
  auto& o     = w.objects();
  EXPECT_EQ(o.findItem(*me, nullptr, opt(0, 500, 30)), close);
  EXPECT_EQ(o.findItem(*me, nullptr, opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_ITEMS)),
            close);
  EXPECT_EQ(o.findItem(*me, nullptr, opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_NPCS)),
            nullptr);
  // A near edge of 200 shuts out the item at 150, so the one at 450 is next.
  EXPECT_EQ(o.findItem(*me, nullptr, opt(200, 500, 30)), far);
  // The item behind lies 180 degrees off the heading, so only this widest cone lets it pass.
  // Unlike a held character, a held item loses its place when it leaves the cone.
  EXPECT_EQ(o.findItem(*me, back, opt(0, 500, 180)), back) << "held while it passes";
  EXPECT_EQ(o.findItem(*me, back, opt(0, 500, 30)), close) << "a held item is tested with the cone";
  crates(w, {close->position()}, 60);
  EXPECT_EQ(o.findItem(*me, nullptr, opt(0, 500, 30)), far);
  EXPECT_EQ(o.findItem(*me, nullptr, opt(0, 500, 30, WorldObjects::NoRay)), close);
  w.setPhysic(nullptr);
  // The search's range of 500 would reach the item at 450, but the searcher's own range of 300
  // cuts it short: the smaller of the two holds.
  me->sensesRange = 300;
  EXPECT_EQ(o.findItem(*me, nullptr, opt(200, 500, 30)), nullptr) << "beyond what the searcher can see";
  me->sensesRange = 2000;
  w.removeItem(*close);
  EXPECT_EQ(o.findItem(*me, close, opt(0, 500, 30)), far) << "a removed item is not held";

  Interactive bench, door, chest;
  bench.setPosition({120, 0, 0});
  door.setPosition({300, 0, 0});
  // A search with FcOverride looks only at objects marked like this, so the door at 300 wins there
  // although the bench at 120 is nearer.
  door.focOver = true;
  chest.setPosition({-100, 0, 0});
  for (Interactive* m : {&bench, &door, &chest}) w.addInteractive(m);
  EXPECT_EQ(o.findInteractive(*me, nullptr, opt(0, 500, 30)), &bench);
  EXPECT_EQ(o.findInteractive(*me, nullptr, opt(0, 500, 30, WorldObjects::FcOverride)), &door);
  EXPECT_EQ(o.findInteractive(*me, nullptr, opt(0, 500, 30, WorldObjects::NoFlg, TARGET_COLLECT_FOCUS, TARGET_TYPE_ITEMS)),
            nullptr)
      << "mobs only for TARGET_TYPE_ALL";
  // The bench's one attach point in a crate: its own sight test fails, the door has no point
  // to hide.
  bench.attPos.emplace_back();
  bench.setPosition({120, 30, 0});
  crates(w, {{120, 0, 0}}, 60);
  EXPECT_EQ(o.findInteractive(*me, nullptr, opt(0, 500, 30)), &door) << "the mob's own sight";
  EXPECT_EQ(o.findInteractive(*me, nullptr, opt(0, 500, 30, WorldObjects::NoRay)), &bench);
  // This search takes no options: the chest behind at exactly 100 is found, the bench at more than
  // 120 is too far, and at 101 the chest is lost as well.
  EXPECT_EQ(w.findInteractive(*me), &chest) << "within a metre, any direction";
  chest.setPosition({-101, 0, 0});
  EXPECT_EQ(w.findInteractive(*me), nullptr);
  // It is never added to the world, so holding it counts for nothing and a new search runs.
  Interactive stray;
  EXPECT_EQ(o.findInteractive(*me, &stray, opt(0, 500, 30, WorldObjects::FcOverride)), &door)
      << "an unregistered mob is not held";
}

TEST_F(FocusCandidates, AvailableMobOfAScheme) {
  // Their models name the schemes and have no attach points: each object takes one user.
  const game_kit::PoseModel bench({}, game_kit::namedHierarchy({"BIP01"}), "BENCH");
  const game_kit::PoseModel chair({}, game_kit::namedHierarchy({"BIP01"}), "CHAIR");
  // Declared after the two models, so these objects are destroyed before the skeletons they were
  // given.
  Interactive a, b, c, d;
  for (Interactive* m : {&a, &b, &c}) m->setVisual(bench.skeleton());
  d.setVisual(chair.skeleton());
  a.setPosition({900, 0, 0});
  b.setPosition({300, 0, 0});
  // The nearest bench is taken, so the answer must go past it to the one at 900.
  b.available                    = false;
  c.setPosition({0, 0, 1000});
  d.setPosition({10, 0, 0});
  for (Interactive* m : {&a, &b, &c, &d}) w.addInteractive(m);
  EXPECT_EQ(w.availableMob(*me, "BENCH"), &a) << "b is taken, c at exactly 10 m is too far";
  EXPECT_EQ(w.availableMob(*me, "bench"), nullptr) << "the scheme as written";
  // The object in use comes first even when unavailable, but only if the scheme matches: asked for
  // a chair, the search still goes on to find one.
  me->currentInteract = &b;
  EXPECT_EQ(w.availableMob(*me, "BENCH"), &b) << "the one in use, taken or not";
  EXPECT_EQ(w.availableMob(*me, "CHAIR"), &d);
  // At 1200 it is out of reach, and with nothing in use the taken bench does not count either, so
  // no bench remains.
  a.setPosition({1200, 0, 0});
  me->currentInteract = nullptr;
  EXPECT_EQ(w.availableMob(*me, "BENCH"), nullptr);
}

TEST_F(FocusCandidates, ValidatedFocusAndItsText) {
  Npc* n     = add({10, 0, 0});
  Item* it   = w.addItem(5, Vantor::Vec3{20, 0, 0});
  // The displayed name is read from the item's script record, which an item added to this bare
  // world is given by hand.
  it->hitem  = std::make_shared<skarda::IItem>();
  it->hitem->name = "Sword";
  Interactive mob;
  mob.focName = "Bench";
  mob.setPosition({1, 2, 3});
  w.addInteractive(&mob);

  EXPECT_EQ(Focus().displayName(), "");
  EXPECT_EQ(Focus().displayPosition().x, 0);
  // An empty focus is false, and its text and position are still valid to ask for.
  EXPECT_FALSE(Focus());
  EXPECT_EQ(Focus(*it).displayName(), "Sword");
  EXPECT_EQ(Focus(*it).displayPosition().x, 20);
  EXPECT_EQ(Focus(mob).displayName(), "Bench");
  EXPECT_EQ(Focus(mob).displayPosition().y, 2);
  Focus all;
  all.interactive = &mob;
  all.npc         = n;
  all.item        = it;
  EXPECT_EQ(all.displayName(), "Bench") << "the mob first";
  // With the object cleared, the character at 10 decides the position and not the item at 20.
  all.interactive = nullptr;
  EXPECT_EQ(all.displayPosition().x, 10) << "then the character";

  all.interactive = &mob;
  // Returns a checked copy and leaves the argument as it is. Each of the three pointers is judged
  // by itself, by whether the world still has it registered.
  Focus kept      = w.validateFocus(all);
  EXPECT_EQ(kept.interactive, &mob);
  EXPECT_EQ(kept.npc, n);
  EXPECT_EQ(kept.item, it);
  w.removeNpc(*n);
  w.removeItem(*it);
  Interactive stray;
  // The argument now holds two removed things and an object that was never registered. Only the
  // returned copy may be used, and all three must be null in it.
  all.interactive = &stray;
  kept            = w.validateFocus(all);
  EXPECT_EQ(kept.interactive, nullptr);
  EXPECT_EQ(kept.npc, nullptr);
  EXPECT_EQ(kept.item, nullptr);
}

// Attackers in the script's attack states, ZS_ATTACK and ZS_MM_ATTACK.
class TargetedPool : public heardlevelfixture::HeardLevel {
 protected:
  void addToScript(skarda_kit::ScriptBuilder& s) override {
    for (const char* f : {"ZS_ATTACK", "ZS_MM_ATTACK"}) {
      s.function(f);
      // The function's body is a bare return. The states only have to exist as symbols, because
      // the tests compare them and do not run them.
      s.code().label(f).op(skarda::DaedalusOpcode::RSR);
    }
  }
  void SetUp() override {
    // The base builds the script first; the symbols looked up below come from it.
    HeardLevel::SetUp();
    attack        = ScriptFn(gs->findSymbolIndex("ZS_ATTACK"));
    monsterAttack = ScriptFn(gs->findSymbolIndex("ZS_MM_ATTACK"));
  }

  ScriptFn attack, monsterAttack;
};

TEST_F(TargetedPool, TargetedOnThePool) {
  // Once more characters than the pool ever keeps on the calling thread; the test stays there now,
  // and must answer as it did when the pool split it.
  std::vector<Npc*> crowd;
  // The characters stand one apart along x, so the number in the crowd is also the position.
  for (int i = 0; i < 1000; ++i) crowd.push_back(w->addNpc(size_t(-1), {float(i), 0, 0}));
  Npc* victim = crowd[500];
  // Fulfils all the conditions of an attacker at once: target, processing policy, weapon and
  // attack state. A row then spoils or swaps one of them. Because all four are written again each
  // time, a row leaves nothing behind for the next.
  auto arm    = [&](Npc& n) {
    n.setTarget(victim);
    n.setProcessPolicy(NpcProcessPolicy::AiNormal);
    n.weaponSt  = WeaponState::W1H;
    n.aiState.funcIni = attack;
  };
  struct Row {
    const char* what;
    std::function<void(Npc&)> spoil;
    bool targeted;
  };
  const std::vector<Row> rows = {
      {"armed and attacking", [](Npc&) {}, true},
      {"another target", [&](Npc& n) { n.setTarget(crowd[3]); }, false},
      {"no weapon", [](Npc& n) { n.weaponSt = WeaponState::NoWeapon; }, false},
      {"fists count", [](Npc& n) { n.weaponSt = WeaponState::Fist; }, true},
      {"not attacking", [](Npc& n) { n.aiState.funcIni = ScriptFn(); }, false},
      {"the monsters' attack", [&](Npc& n) { n.aiState.funcIni = monsterAttack; }, true},
      {"far from the player", [](Npc& n) { n.setProcessPolicy(NpcProcessPolicy::AiFar); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The first, a middle and the last place in the crowd, so a scan that skipped an end or a part
    // would be noticed.
    for (size_t at : {size_t(0), size_t(499), size_t(999)}) {
      Npc& n = *crowd[at];
      arm(n);
      r.spoil(n);
      // First the rule for one character, then the search over the whole world, which must agree
      // with it.
      EXPECT_EQ(WorldObjects::isTargetedBy(n, *victim), r.targeted);
      EXPECT_EQ(w->isTargeted(*victim), r.targeted) << at;
      // Leaves at most one attacker at a time; one left over would make the next row that expects
      // false come out true.
      n.setTarget(nullptr);
    }
  }
  // With the targets cleared again, a thousand characters standing around do not count as a
  // threat.
  EXPECT_FALSE(w->isTargeted(*victim));
}

}  // namespace
