/*
 * Runs worlds against a small generated script and level: creating the player, turning item
 * records into items, ticking characters under the camera modes and dropping torches. SetUp writes
 * both files into the fixture's folder, starts the game and builds the script from the session.
 * Tests that look things up by script symbol pass that script to their world with setScript before
 * creating anything. The fixture owns the script and a world gets a bare pointer, so the worlds
 * are locals that end before TearDown.
 */
#include "morrakfixture.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/vob.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/world/levelfiles.h>
#include <skarda/addon/npc.h>
#include <skarda/vobs/misc.h>

#include <gtest/gtest.h>

namespace {

using morrakfixture::MorrakFixture;
using Op = skarda::DaedalusOpcode;

const std::string kGameDat = "_work/Data/Scripts/_compiled/MORRAK.DAT";

class WorldSession : public MorrakFixture {
 protected:
  // A game whose script knows an apple and a hero, and whose folder holds the kit's level.
  void SetUp() override {
    MorrakFixture::SetUp();
    auto s = game_kit::gameScript();
    for (auto [name, cls] : {std::pair{"ITFO_APPLE", "C_ITEM"}, std::pair{"PC_HERO", "C_NPC"},
                             std::pair{"ITLSTORCHBURNING", "C_ITEM"}}) {
      // Each instance body is a bare return, so running it leaves the item or character record as
      // it was.
      s.instance(name, cls, name);
      s.code().label(name).op(Op::RSR);
    }
    put(kGameDat, s.build());
    put("_work/Data/Worlds/LEVEL.ZEN", WorldKit::levelFile());
    make();
    script = std::make_unique<GameScript>(session);
  }
  void TearDown() override {
    // The script was built from the session and goes before the base class takes the game down.
    script.reset();
    MorrakFixture::TearDown();
  }

  GameSession session;
  std::unique_ptr<GameScript> script;
};

TEST_F(WorldSession, BuildsFromTheGameArchivesAndBindsThePlayer) {
  std::vector<int> progress;
  World w(session, "LEVEL.ZEN", true, [&](int p) { progress.push_back(p); });
  // Just the last report is pinned; the steps before 100 may change freely.
  EXPECT_EQ(progress.back(), 100);
  ASSERT_NE(w.physic(), nullptr);
  w.setScript(script.get());

  w.createPlayer("NOBODY");
  EXPECT_EQ(w.player(), nullptr) << "a name without symbol makes no player";
  w.createPlayer("PC_HERO");
  ASSERT_NE(w.player(), nullptr);
  EXPECT_EQ(w.player()->position(), (Vantor::Vec3{20, 0, 0})) << "made at the start point";
  EXPECT_EQ(w.player()->aiPolicy, NpcProcessPolicy::Player);
  EXPECT_EQ(w.player()->instanceSymbol(), script->findSymbolIndex("PC_HERO"));

  // Inserting a player binds HERO to its script record.
  auto hero  = std::make_unique<Npc>(w, script->findSymbolIndex("PC_HERO"), "");
  hero->hnpc = std::make_shared<skarda::INpc>();
  // A second owner of the record, taken before hero is moved away, so that the identity of what
  // HERO holds can be compared afterwards.
  auto rec   = hero->hnpc;
  w.insertPlayer(std::move(hero), "FP_REST");
  EXPECT_EQ(script->findSymbol("HERO")->get_instance(), rec);

  game_kit::LogCapture log;
  script->setInstanceNPC("NOPE", *w.player());
  EXPECT_TRUE(log.has(Vantor::Log::Error, "Cannot set NPC instance NOPE: Symbol not found."));

  // A level that cannot be opened still yields a constructed World; the failure shows in the log.
  World missing(session, "MISSING.ZEN", true, [](int) {});
  EXPECT_TRUE(log.has(Vantor::Log::Error, "unable to open Zen-file: \"MISSING.ZEN\""));
}

TEST_F(WorldSession, ItemRecordsBecomeItemsOfTheLevel) {
  World w(session, "LEVEL.ZEN", true, [](int) {});
  w.setScript(script.get());
  // An item is made when the Static flag is set, alone or with Startup, and the script knows the
  // instance. Failing either adds nothing to the item list.
  struct Case {
    const char* instance;
    Vob::Flags flags;
    bool made;
  } cases[] = {
      {"ITFO_APPLE", Vob::Static, true},
      {"ITFO_APPLE", Vob::Flags(Vob::Static | Vob::Startup), true},
      {"ITFO_APPLE", Vob::None, false},
      {"ITFO_NOTHING", Vob::Static, false},
  };
  for (auto& c : cases) {
    const size_t before = w.objects().itmCount();
    skarda::VItem rec;
    rec.type     = skarda::VirtualObjectType::oCItem;
    rec.instance = c.instance;
    rec.position = {7, 8, 9};
    auto v       = Vob::load(nullptr, w, rec, c.flags);
    EXPECT_NE(v, nullptr) << "the record itself stays a plain object";
    ASSERT_EQ(w.objects().itmCount(), before + (c.made ? 1 : 0)) << c.instance << " " << int(c.flags);
    if (c.made) {
      // A new item goes to the end of the list, so its id is the count from before the load.
      Item* it = w.itmById(before);
      EXPECT_EQ(it->clsId(), script->findSymbolIndex("ITFO_APPLE"));
      EXPECT_EQ(it->position(), (Vantor::Vec3{7, 8, 9}));
    }
  }
}

TEST_F(WorldSession, TheFreeCameraHoldsThePlayer) {
  auto game = std::make_unique<GameSession>();
  game->setCamera(std::make_unique<Camera>());
  // Taken before the session is moved into morrak; the pointer stays usable until clearGame at the
  // end of the test.
  Camera* cam = game->camera();
  morrak->setGame(std::move(game));
  World w("FREE.ZEN");
  Npc* other = w.addNpc(1, {});
  Npc* hero  = w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "");
  // A hit point regained per millisecond ticked tells how often each was ticked.
  for (Npc* n : {other, hero}) {
    n->hnpc                               = std::make_shared<skarda::INpc>();
    n->hnpc->attribute[ATR_HITPOINTSMAX]  = 1000;
    n->hnpc->attribute[ATR_HITPOINTS]     = 100;
    n->hnpc->attribute[ATR_REGENERATEHP] = 1000;
  }
  w.setTickCount(1000);
  struct Case {
    Camera::DevMode mode;
    // Ticks of the hero summed up so far, not per row: 105 hit points after Normal, still 105
    // after Free, 110 after Freeze. The maximum of 1000 is far enough away not to cap the count.
    int heroTicks;
  } cases[] = {{Camera::M_Normal, 1}, {Camera::M_Free, 1}, {Camera::M_Freeze, 2}};
  for (auto& c : cases) {
    cam->setDevMode(c.mode);
    w.tick(5);
    EXPECT_EQ(hero->attribute(ATR_HITPOINTS), 100 + 5 * c.heroTicks) << c.mode;
  }
  EXPECT_EQ(other->attribute(ATR_HITPOINTS), 100 + 5 * 3) << "every other character ticks";

  // Without a player the tiers are measured from the camera's shaken eye.
  World alone("ALONE.ZEN");
  // The camera at 4000 is 3000 away, which is far. A shake of 1000 moves the eye to 5000, and the
  // remaining 2000 falls into the normal tier, although the camera's own position has not changed.
  Npc* npc = alone.addNpc(1, {0, 0, 7000});
  cam->setPosition({0, 0, 4000});
  alone.tick(1);
  EXPECT_EQ(npc->aiPolicy, NpcProcessPolicy::AiFar);
  cam->shake = {0, 0, 1000};
  alone.tick(1);
  EXPECT_EQ(npc->aiPolicy, NpcProcessPolicy::AiNormal);
  morrak->clearGame();
}

TEST_F(WorldSession, DroppedTorchesBurn) {
  World w(session, "LEVEL.ZEN", true, [](int) {});
  w.setScript(script.get());
  const Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  // The script defines this name in capitals, so the lookup has to ignore case. The instance
  // decides the class: the torch becomes an ItemTorchBurning, the apple a plain item.
  Item* torch = w.addItemDyn(script->findSymbolIndex("ItLsTorchburning"), m, 3);
  Item* apple = w.addItemDyn(script->findSymbolIndex("ITFO_APPLE"), m, 3);
  EXPECT_NE(dynamic_cast<ItemTorchBurning*>(torch), nullptr);
  EXPECT_EQ(dynamic_cast<ItemTorchBurning*>(apple), nullptr);
  // An index without a symbol gives no item.
  EXPECT_EQ(w.addItemDyn(size_t(-1), m, 3), nullptr);
}

}  // namespace
