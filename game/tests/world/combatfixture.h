#pragma once

#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "graphics/mesh/skeleton.h"
#include "physics/dynamicworld.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/scriptimages.h>
#include <game_kit/world/aistage.h>
#include <game_kit/world/castscript.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CombatOptions {
  std::function<void(skarda_kit::ScriptBuilder&)> extra;
  // The spells' visual effects in "VisualFx.dat".
  bool spellFx = false;
  // A physics world over this mesh.
  const skarda::Mesh* mesh = nullptr;
  bool firstEdition        = false;
  std::vector<game_kit::SpellSpec> spells = game_kit::kitSpells();
};

// A world over the kit's cast script with two fighters NPC_A and NPC_B (guild 1, turn speed 360),
// and models whose sequences the weapon, attack and cast requests find.
class CombatWorld : public gamescriptfixture::GameScriptFixture {
 protected:
  using A = AnimationSolver;

  using Options = CombatOptions;

  void TearDown() override {
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  void start(const Options& o = {}) {
    skarda_kit::ScriptBuilder s = game_kit::castScript(o.spells);
    game_kit::ai::addGuildValues(s);
    if (o.extra) o.extra(s);
    if (o.firstEdition) firstEdition();
    if (o.spellFx) {
      game_kit::addSideScripts(folder, "VisualFx.dat");
      put("_work/Data/Scripts/_compiled/VisualFx.dat", game_kit::spellFxScript());
    }
    gs = bind(s);
    if (o.spellFx) morrak->setupGlobalScripts();
    w = std::make_unique<World>("FIGHT.ZEN");
    w->setScript(gs.get());
    w->setTickCount(1000);
    if (o.mesh != nullptr) w->setPhysic(std::make_unique<DynamicWorld>(*w, *o.mesh));
    a = npc("NPC_A", {0, 0, 0});
    b = npc("NPC_B", {100, 0, 0});
  }

  Npc* npc(const std::string& name, const Vantor::Vec3& at) {
    const size_t idx = gs->findSymbolIndex(name);
    Npc* n           = w->addNpc(idx, at);
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr = n;
    n->setPosition(at);
    if (w->physic() != nullptr) {
      n->physic = w->physic()->ghostObj(Vantor::Vec3{-30, 0, -30}, Vantor::Vec3{30, 180, 30});
      n->physic.setUserPointer(n);
      n->physic.setPosition(at);
    }
    return n;
  }

  // A model with these sequences (each 10 frames at 25 fps, 400 ms), put on the character; it can
  // hold a body state as well.
  void model(Npc& n, std::vector<std::string> sequences) {
    sequences.push_back("S_HOLD");
    static std::map<std::string, std::unique_ptr<game_kit::PoseModel>> built;
    auto& m = built[keyOf(sequences, {})];
    if (m == nullptr)
      m = std::make_unique<game_kit::PoseModel>(game_kit::loopAnims(sequences),
                                                game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
    wear(n, m->skeleton());
  }

  // The kit's character model, which plays every animation the fight asks for, except the
  // sequences named in refused, and with the extra ones looping.
  void actorModel(Npc& n, const std::vector<std::string>& refused = {}, const std::vector<std::string>& extra = {}) {
    static std::map<std::string, std::unique_ptr<game_kit::ActorModel>> built;
    auto& m = built[keyOf(extra, refused)];
    if (m == nullptr) m = std::make_unique<game_kit::ActorModel>(game_kit::loopAnims(extra), refused);
    wear(n, m->skeleton());
  }

  // Models are built once for all tests (the kit's full one takes a while), under the names they
  // have and lack.
  static std::string keyOf(const std::vector<std::string>& with, const std::vector<std::string>& without) {
    std::string key;
    for (const auto& s : with) key += "+" + s;
    for (const auto& s : without) key += "-" + s;
    return key;
  }

  // A new model keeps the stance the test holds the fighter in.
  static void wear(Npc& n, const Skeleton* sk) {
    BodyState held = BS_NONE;
    for (const auto& l : n.visual.pose().layers())
      if (l.seq->name == "S_HOLD") held = l.bs;
    n.setVisual(sk);
    if (held != BS_NONE) game_kit::holdBodyState(n, held);
  }

  size_t cls(const std::string& name) { return gs->findSymbolIndex(name); }
  Item* give(Npc& n, const std::string& item, size_t count = 1) { return n.addItem(cls(item), count); }
  int32_t intVar(const std::string& v, uint16_t i = 0) { return gs->findSymbol(v)->get_int(i); }
  void setVar(const std::string& v, int32_t value, uint16_t i = 0) { gs->findSymbol(v)->set_int(value, i); }
  // The mana functions' answers, in call order; past them they answer def.
  void manaAnswers(const std::string& prefix, const std::vector<int32_t>& answers, int32_t def) {
    for (size_t i = 0; i < game_kit::manaAnswers; ++i)
      setVar(prefix + "_ANSWERS", i < answers.size() ? answers[i] : def, uint16_t(i));
    setVar(prefix + "_CALLS", 0);
    setVar(prefix + "_DEFAULT", def);
  }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  Npc* a = nullptr;
  Npc* b = nullptr;
  std::vector<std::unique_ptr<game_kit::PoseModel>> models;
};
