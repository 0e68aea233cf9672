#pragma once

#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "sound/soundfx.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/heardsounds.h>
#include <game_kit/world/combatscript.h>
#include <skarda/addon/npc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A world bound to the kit's combat script with its spells armed, at the listener's origin; the
// names of the sounds the world makes are written down, and what plays can be told by name.
// Characters are humans at full health.
class CombatScriptWorld : public gamescriptfixture::GameScriptFixture {
 protected:
  // Call from SetUp after the base's SetUp: the level's name and the world's clock; extra adds to
  // the script.
  void open(const std::string& level, uint64_t tick,
            const std::function<void(skarda_kit::ScriptBuilder&)>& extra = {}) {
    skarda_kit::ScriptBuilder s = game_kit::combat::combatScript();
    if (extra) extra(s);
    gs = bind(s);
    game_kit::combat::armSpells(*gs);
    morrak->setSoundFxBuilder([this](std::string_view name, bool) {
      sounds.emplace_back(name);
      return played.build(name);
    });
    w = std::make_unique<World>(level);
    w->setScript(gs.get());
    w->sound().plPos = {0, 0, 0};
    w->setTickCount(tick);
  }
  void TearDown() override {
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // Without an instance the character's record is not the script's own.
  Npc& character(const Vantor::Vec3& at, size_t instance = size_t(-1)) {
    Npc& n                              = *w->addNpc(instance, at);
    n.hnpc->guild                       = game_kit::combat::humanFall.guild;
    n.hnpc->attribute[ATR_HITPOINTS]    = 100;
    n.hnpc->attribute[ATR_HITPOINTSMAX] = 100;
    return n;
  }
  Item& item(const std::string& name) { return *w->addItem(gs->findSymbolIndex(name), Vantor::Vec3{}); }
  int hp(const Npc& n) const { return n.attribute(ATR_HITPOINTS); }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  std::vector<std::string> sounds;
  game_kit::HeardSounds played;
};
