#pragma once
// The fixture of the inventory and usable-object record targets and their seeds: the game object
// over a kit game folder whose script is the kit's item script, a world bound to it with two
// characters, and a door, a chest and a ladder made from records as a level gives them, each with
// a kit model whose nodes make its attach positions. The game object lives for the whole run; a
// level (world and characters) is made for every input, since objects register with their world.

#include "game_object_shell.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/entryrest.h>
#include <game_kit/world/itemscript.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>
#include <skarda/addon/npc.h>
#include <skarda/vobs/mob.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ItemWorldKit {

// The save versions a selector picks from: the shield index arrived after 45.
inline constexpr uint16_t versions[8] = {36, 41, 44, 45, 46, 52, 54, Serialize::Current};

// The three usable objects, in the order a selector picks them.
enum Kind : uint8_t { Door = 0, Chest = 1, Ladder = 2 };
inline constexpr size_t kinds = 3;

class Shell : public GameObjectShell {
 public:
  Shell() : GameObjectShell(game_kit::itemScript().build()) {
    gs     = std::make_unique<GameScript>(session);
    models.push_back(model("DOOR", {"ZS_POS0", "ZS_POS1_FRONT", "ZS_SLOT"}));
    models.push_back(model("CHEST", {"ZS_POS0", "ZS_SLOT"}));
    models.push_back(model("LADDER", {"ZS_POS0", "ZS_POS_DIST"}));
  }
  size_t cls(const std::string& name) const { return gs->findSymbolIndex(name); }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  std::vector<std::unique_ptr<game_kit::PoseModel>> models;

 private:
  static std::unique_ptr<game_kit::PoseModel> model(const char* name, const std::vector<const char*>& nodes) {
    auto h = game_kit::chain(nodes.size() + 1);
    for (size_t i = 0; i < nodes.size(); ++i) h.nodes[i + 1].name = nodes[i];
    return std::make_unique<game_kit::PoseModel>(std::vector<game_kit::AnimSpec>{{"S_S0", ""}}, h, name);
  }
};

// One world of the shell's script with the two characters a saved user refers to.
class Level {
 public:
  explicit Level(Shell& sh) : shell(sh), world(std::make_unique<World>("FUZZ.ZEN")) {
    world->setScript(sh.gs.get());
    a = npc("NPC_A");
    b = npc("NPC_B");
  }
  size_t cls(const std::string& name) const { return shell.cls(name); }

  // A character of the kit script outside the world's lists: a fresh one for every input.
  std::unique_ptr<Npc> loose(const std::string& name) {
    const size_t idx = cls(name);
    auto n           = std::make_unique<Npc>(*world, idx, "");
    bindScript(*n, idx);
    return n;
  }

  // A fresh object of the kind, as a restored level makes it (no chest contents).
  std::unique_ptr<Interactive> object(Kind k, uint32_t id = 7) {
    std::unique_ptr<Interactive> o;
    switch (k) {
      case Door: {
        skarda::VDoor rec;
        rec.type        = skarda::VirtualObjectType::oCMobDoor;
        rec.vob_name    = "DOOR_1";
        rec.name        = "MOB_DOOR";
        rec.state_count = 1;
        rec.locked      = true;
        rec.pick_string = "LR";
        rec.on_state_change_function = "DOOR_FUNC";
        rec.id          = id;
        o               = std::make_unique<Interactive>(*world, rec, Vob::None);
        break;
      }
      case Chest: {
        skarda::VContainer rec;
        rec.type        = skarda::VirtualObjectType::oCMobContainer;
        rec.vob_name    = "CHEST_1";
        rec.state_count = 1;
        rec.contents    = "ITFO_APPLE:5,ITMI_GOLD:40";
        rec.id          = id;
        o               = std::make_unique<Interactive>(*world, rec, Vob::None);
        break;
      }
      case Ladder: {
        skarda::VMovableObject rec;
        rec.type        = skarda::VirtualObjectType::oCMobLadder;
        rec.vob_name    = "LADDER_1";
        rec.id          = id;
        o               = std::make_unique<Interactive>(*world, rec, Vob::None);
        o->stepsCount   = 4;
        o->stateNum     = 4;
        break;
      }
    }
    o->setVisual(shell.models[k]->skeleton());
    return o;
  }

  Shell& shell;
  std::unique_ptr<World> world;
  // Characters of the world a saved user refers to.
  Npc* a = nullptr;
  Npc* b = nullptr;

 private:
  void bindScript(Npc& n, size_t idx) {
    n.hnpc = std::make_shared<skarda::INpc>();
    shell.gs->initializeInstanceNpc(n.hnpc, idx);
    n.hnpc->user_ptr = &n;
  }
  Npc* npc(const std::string& name) {
    const size_t idx = cls(name);
    Npc* n           = world->addNpc(idx, Vantor::Vec3{});
    bindScript(*n, idx);
    return n;
  }
};

// The bytes of one entry of a save archive; empty when it has none.
inline std::vector<uint8_t> entryOf(const std::vector<uint8_t>& zip, const std::string& name) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  if (!fin.setEntry(name)) return {};
  return SavesKit::entryRest(fin);
}

inline const char* const inventoryEntry = "worlds/FUZZ.ZEN/inv";

inline std::string mobsiEntry(uint32_t id, const char* part) {
  return "worlds/FUZZ.ZEN/mobsi/" + std::to_string(id) + part;
}

}  // namespace ItemWorldKit
