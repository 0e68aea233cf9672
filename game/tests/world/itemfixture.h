/*
 * Provides the world that item tests run in. SetUp lets a test add its files, binds the item
 * script, builds the world on it and places two characters. The order matters: npc() looks names
 * up in the script and adds to the world.
 */
#pragma once

#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/world/itemscript.h>

#include <skarda/addon/npc.h>

#include <memory>
#include <string>

// A world bound to the kit's item script, with two characters NPC_A and NPC_B.
class ItemWorld : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    files();
    gs = bind(game_kit::itemScript());
    w  = std::make_unique<World>("ITEMS.ZEN");
    w->setScript(gs.get());
    a = npc("NPC_A");
    b = npc("NPC_B");
  }
  void TearDown() override {
    // The world holds a raw pointer to the script, so it has to go first.
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // Game files a test adds before the game starts.
  virtual void files() {}

  Npc* npc(const std::string& name) {
    const size_t idx = gs->findSymbolIndex(name);
    Npc* n           = w->addNpc(idx, Vantor::Vec3{});
    // The record must exist before the script initializes it.
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr = n;
    return n;
  }
  size_t cls(const std::string& name) { return gs->findSymbolIndex(name); }
  // A result of -1 tells a missing counter from one standing at 0.
  int32_t runs(const std::string& fn) {
    auto* s = gs->findSymbol(fn + "_RUNS");
    return s != nullptr ? s->get_int(0) : -1;
  }
  int32_t intVar(const std::string& v) { return gs->findSymbol(v)->get_int(0); }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  Npc* a = nullptr;
  Npc* b = nullptr;
};
