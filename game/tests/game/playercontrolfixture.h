#pragma once

#include "../shell/gamescriptfixture.h"
#include "../ui/dialogfixture.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/playercontrol.h"
#include "ui/dialogmenu.h"
#include "ui/inventorymenu.h"
#include "utils/keycodec.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/world/playerscript.h>

#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace playercontrolfixture {

namespace kit = game_kit::player;

// A world bound to the player script with the player NPC_A and a second character NPC_B, the
// two screens the control opens, a camera of its own and the control bound to them.
class PlayerControlFixture : public gamescriptfixture::GameScriptFixture {
 protected:
  void TearDown() override {
    drop();
    GameScriptFixture::TearDown();
  }

 public:
  // The second edition unless told otherwise; the first edition's scheme by the setting.
  void start(bool firstEditionData = false, bool firstEditionControls = false) {
    drop();
    put("_work/Data/font_old_10_white.fnt", dialogfixture::glyphs(6));
    put("_work/Data/font_old_10_white.tga", dialogfixture::tgaOf(1, 1));
    put("_work/Data/font_old_10_white_hi.fnt", dialogfixture::glyphs(6));
    put("_work/Data/font_old_10_white_hi.tga", dialogfixture::tgaOf(1, 1));
    if (firstEditionData) firstEdition();
    gs    = bind(kit::playerScript());
    // The session holds the world, so its player is the world's, as in the game.
    session.setWorld(std::make_unique<World>("PLAYER.ZEN"));
    world = session.world();
    world->setScript(gs.get());
    world->setTickCount(10'000);
    pl = &npc("NPC_A");
    world->setPlayer(pl);
    other      = &npc("NPC_B");
    keys       = std::make_unique<KeyCodec>();
    inv        = std::make_unique<InventoryMenu>(*keys);
    dlg        = std::make_unique<DialogMenu>(*inv);
    pc         = std::make_unique<PlayerControl>(*dlg, *inv);
    pc->bindContext(world, &cam);
    Morrak::settingsSetI("GAME", "USEMORRAK1CONTROLS", firstEditionControls ? 1 : 0);
  }

  void drop() {
    pc.reset();
    dlg.reset();
    inv.reset();
    keys.reset();
    // The world goes before the script its characters refer to; the session keeps its state as
    // it would at a change of level.
    if (world != nullptr) session.clearWorld().reset();
    world = nullptr;
    gs.reset();
    pl = other = nullptr;
  }

  Npc& npc(const std::string& name) {
    const size_t idx = gs->findSymbolIndex(name);
    Npc& n           = *world->addNpc(idx, Vantor::Vec3{});
    n.hnpc           = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n.hnpc, idx);
    n.hnpc->user_ptr                    = &n;
    n.hnpc->attribute[ATR_HITPOINTS]    = 100;
    n.hnpc->attribute[ATR_HITPOINTSMAX] = 100;
    return n;
  }
  size_t cls(const std::string& name) { return gs->findSymbolIndex(name); }
  int var(const std::string& name) { return gs->findSymbol(name)->get_int(0); }

  // Gives the player that item in hand as its active melee or ranged weapon.
  void arm(Npc& n, const std::string& item, WeaponState ws) {
    n.addItem(cls(item), 1);
    Item* it = n.getItem(cls(item));
    ASSERT_NE(it, nullptr) << item;
    const bool melee = ws == WeaponState::W1H || ws == WeaponState::W2H;
    if (melee || ws == WeaponState::Fist)
      n.invent.setMelee(it);
    else
      n.invent.setRanged(it);
    n.invent.switchActiveWeapon(n, melee || ws == WeaponState::Fist ? 1 : 2);
    n.weaponSt = ws;
  }
  // The kit's rune in that numbered slot (3 .. 10); drawn when active.
  void rune(Npc& n, uint8_t slot, bool active) {
    n.addItem(cls("ITRU_FIRE"), 1);
    Item* it = n.getItem(cls("ITRU_FIRE"));
    ASSERT_NE(it, nullptr);
    ASSERT_TRUE(n.invent.equipNumSlot(it, slot, n, true));
    ASSERT_EQ(n.invent.numberedSlot(size_t(slot) - 3), it);
    if (active) {
      n.invent.switchActiveWeapon(n, slot);
      n.weaponSt = WeaponState::Mage;
    }
  }

  // The model a test puts on the player (actor.dress), so its pose answers for the body state and
  // the animations the control asks about.
  const game_kit::ActorModel actor;
  std::unique_ptr<GameScript> gs;
  World* world = nullptr;
  std::unique_ptr<KeyCodec> keys;
  std::unique_ptr<InventoryMenu> inv;
  std::unique_ptr<DialogMenu> dlg;
  std::unique_ptr<PlayerControl> pc;
  Camera cam;
  Npc* pl    = nullptr;
  Npc* other = nullptr;
};

}  // namespace playercontrolfixture
