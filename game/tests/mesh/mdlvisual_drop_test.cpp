#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/gamescripts.h>
#include <game_kit/world/castscript.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using WS = WeaponState;

Vantor::Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

// A character of the kit's item script (which knows the burning torch) with a model of the usual
// nodes.
class MdlVisualScripted : public gamescriptfixture::GameScriptFixture {
 protected:
  void TearDown() override {
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  void start() {
    gs = bind(game_kit::castScript());
    w  = std::make_unique<World>("DROP.ZEN");
    w->setScript(gs.get());
    const size_t idx = gs->findSymbolIndex("NPC_A");
    npc              = w->addNpc(idx, {0, 0, 0});
    npc->hnpc        = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(npc->hnpc, idx);
    npc->hnpc->user_ptr = npc;
    npc->setVisual(model.skeleton());
  }

  size_t cls(const std::string& name) { return gs->findSymbolIndex(name); }
  // The world's dynamic items of that class.
  std::vector<Item*> lying(size_t c) {
    std::vector<Item*> r;
    for (size_t i = 0; Item* it = w->itmById(i); ++i)
      if (it->clsId() == c) r.push_back(it);
    return r;
  }

  const game_kit::PoseModel model{game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                                  "HUMANS"};
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  Npc* npc = nullptr;
};

TEST_F(MdlVisualScripted, DroppingByFightMode) {
  struct Row {
    WS mode;
    const char* weapon;  // equipped and expected to drop with dropWeapon, null: nothing drops
    bool shieldDrops;
  };
  const Row rows[] = {
      {WS::W1H, "ITMW_SWORD", true},      {WS::W2H, "ITMW_2H", true},  {WS::Bow, "ITRW_BOW", false},
      {WS::CBow, "ITRW_CROSSBOW", false}, {WS::NoWeapon, nullptr, false}, {WS::Fist, nullptr, false},
      {WS::Mage, nullptr, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.mode));
    start();
    const std::string weapon = r.weapon != nullptr ? r.weapon : "ITMW_SWORD";
    npc->addItem(cls(weapon), 2);
    npc->useItem(cls(weapon), 255, true);
    npc->addItem(cls("ITSH_ONE"), 1);
    npc->useItem(cls("ITSH_ONE"), 255, true);
    MdlVisual& v = npc->visual;
    v.setSword(MeshObjects::Mesh("SWORD.3DS"));
    v.setToFightMode(r.mode);
    v.updateWeaponSkeleton(nullptr, nullptr);
    auto m = Vantor::Matrix4x4::mkIdentity();
    m.translate(0, 0, 1000);
    v.setObjMatrix(m, true);
    const Vantor::Vec3 swordAt = at(v.pose().bone(v.swordAttach().boneId));

    v.dropWeapon(*npc);
    const auto weapons = lying(cls(weapon));
    if (r.weapon != nullptr) {
      ASSERT_EQ(weapons.size(), 1u);
      EXPECT_EQ(weapons[0]->count(), 1u);
      EXPECT_EQ(weapons[0]->position(), swordAt);
      EXPECT_EQ(npc->invent.itemCount(cls(weapon)), 1u) << "one of the stack is dropped";
    } else {
      EXPECT_TRUE(weapons.empty());
      EXPECT_EQ(npc->invent.itemCount(cls(weapon)), 2u);
    }

    v.dropShield(*npc);
    const auto shields = lying(cls("ITSH_ONE"));
    EXPECT_EQ(shields.size(), r.shieldDrops ? 1u : 0u);
    if (r.shieldDrops) {
      // The shield lands where the sword's bone is, the right hand in a melee stance.
      EXPECT_EQ(shields[0]->position(), swordAt);
      EXPECT_EQ(npc->invent.itemCount(cls("ITSH_ONE")), 0u);
    }
  }
}

TEST_F(MdlVisualScripted, DroppingWithoutAnItemDoesNothing) {
  start();
  npc->visual.setToFightMode(WS::W1H);
  npc->visual.dropWeapon(*npc);
  npc->visual.dropShield(*npc);
  EXPECT_EQ(w->itmById(0), nullptr);
}

TEST_F(MdlVisualScripted, TorchInTheLeftHand) {
  start();
  MdlVisual& v = npc->visual;
  auto m       = Vantor::Matrix4x4::mkIdentity();
  m.translate(10, 0, 0);
  v.setObjMatrix(m, false);
  v.setTorch(true, *w);
  ASSERT_TRUE(v.isUsingTorch());
  const auto* torch = v.torchVisual();
  // The kit's torch is an item of no visual file: a mesh kind, drawing nothing.
  ASSERT_EQ(torch->type(), ObjVisual::M_Mesh);
  const size_t hand = model.skeleton()->findNode("ZS_LEFTHAND", 0);
  EXPECT_EQ(v.torchBone(), hand);
  EXPECT_EQ(at(torch->mesh()->view.objMatrix()), at(v.pose().bone(hand)));
  // It follows the hand on every sync.
  m.translate(0, 0, 50);
  v.setObjMatrix(m, true);
  EXPECT_EQ(at(torch->mesh()->view.objMatrix()), at(v.pose().bone(hand)));
  v.setTorch(false, *w);
  EXPECT_FALSE(v.isUsingTorch());
}

TEST_F(MdlVisualScripted, NoBurningTorchInTheScript) {
  gs = bind(game_kit::gameScript());
  World bare("BARE.ZEN");
  bare.setScript(gs.get());
  MdlVisual v;
  v.setVisual(model.skeleton());
  v.setTorch(true, bare);
  EXPECT_FALSE(v.isUsingTorch());
}

}  // namespace
