#pragma once

#include "../shell/morrakfixture.h"

#include "camera.h"
#include "game/gamesession.h"
#include "gamemusic.h"
#include "ui/gamemenu.h"
#include "ui/menuroot.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/menuscript.h>
#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace menufixture {

using Instance = game_kit::MenuScript::Instance;

inline constexpr int32_t kSelectable = 4;

// A game object over a kit folder holding a menu script, and a root over it.
class MenuFixture : public morrakfixture::MorrakFixture {
 protected:
  void TearDown() override {
    root.reset();
    keys.reset();
    MorrakFixture::TearDown();
  }

  // The script for the language folder (none: the plain script folder).
  void writeMenu(const game_kit::MenuScript& s, const std::string& langFolder = "Scripts") {
    put("_work/Data/" + langFolder + "/_compiled/MENU.DAT", s.build());
  }

  // Everything gone, for the next case of a table to start anew.
  void resetAll() {
    root.reset();
    keys.reset();
    morrak.reset();
    res.reset();
    cmd.reset();
  }

  void makeRoot() {
    make();
    keys = std::make_unique<KeyCodec>();
    root = std::make_unique<MenuRoot>(*keys);
    root->resize(800, 600);
  }

  // A running session whose player has the given hit points.
  Npc& stageGame(int hp = 10) {
    auto session                          = std::make_unique<GameSession>();
    auto wrld                             = std::make_unique<World>("test.zen");
    Npc* pl                               = wrld->insertPlayer(std::make_unique<Npc>(*wrld, size_t(-1), ""), "");
    pl->hnpc                              = std::make_shared<skarda::INpc>();
    pl->hnpc->attribute[ATR_HITPOINTS]    = hp;
    pl->hnpc->attribute[ATR_HITPOINTSMAX] = 20;
    session->setWorld(std::move(wrld));
    session->setCamera(std::make_unique<Camera>());
    morrak->setGame(std::move(session));
    return *pl;
  }

  static Vantor::KeyEvent key(Vantor::Event::KeyType k, Vantor::Event::Type t = Vantor::Event::KeyDown) {
    return Vantor::KeyEvent(k, Vantor::Event::M_NoModifier, t);
  }
  void press(Vantor::Event::KeyType k) {
    Vantor::KeyEvent e = key(k);
    root->keyDownEvent(e);
  }

  GameMenu& open() {
    EXPECT_NE(root->openMenu(), nullptr);
    return *root->openMenu();
  }
  static int slotOf(const GameMenu& m, const std::string& name) {
    for (size_t i = 0; i < GameMenu::kItems; ++i)
      if (m.slot(i).name == name) return int(i);
    return -1;
  }

  std::unique_ptr<KeyCodec> keys;
  std::unique_ptr<MenuRoot> root;
};

}  // namespace menufixture
