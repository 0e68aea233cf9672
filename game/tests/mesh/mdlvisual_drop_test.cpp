/*
 * Plays out dropping weapons and shields, lighting a torch and blocking a blow on characters of a
 * scripted world. The first fixture binds a script, builds a world on it and adds a character with
 * a skeleton; the tests equip items through the inventory and then look at the world's dynamic
 * items. Where a thing lands follows from the fight mode, which picks the weapon bones, and from
 * the object matrix, which moves them, so both are set before a drop. The block fixture builds on
 * the first with a second character and a list of requested sound names.
 */
#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/skeleton.h"
#include "sound/soundfx.h"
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
    // The world was handed a raw pointer to the script, so it is destroyed first; the script in
    // turn goes before the fixture that bound it is torn down.
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // Builds script, world and character anew, so a test can call it once per table row. The old
  // world goes when the new one is assigned, so references such as npc->visual have to be taken
  // again afterwards.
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
    // Indices are tried from 0 up until itmById gives null, so the walk counts on the items lying
    // without gaps.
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
    // A row that expects no drop still equips a sword, so an empty result comes from the fight
    // mode and not from a missing weapon.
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
    // The character was added at the origin. Moving the model 1000 along z sets its bones apart
    // from there, so a drop at the character's old place would be noticed.
    m.translate(0, 0, 1000);
    v.setObjMatrix(m, true);
    // Read before the drop, so the expected place does not depend on what dropping does to the
    // attachment.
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

// The script is bound but has no burning torch, so the request to light one is ignored. The world
// here is a local and is gone before TearDown frees the script.
TEST_F(MdlVisualScripted, NoBurningTorchInTheScript) {
  gs = bind(game_kit::gameScript());
  World bare("BARE.ZEN");
  bare.setScript(gs.get());
  MdlVisual v;
  v.setVisual(model.skeleton());
  v.setTorch(true, bare);
  EXPECT_FALSE(v.isUsingTorch());
}

// Two characters of the kit's item script and one iron sword: the blocking sound is the world's
// hit sound of the attacker's and the blocker's weapon materials, made at the blocker's sword bone.
class MdlVisualBlock : public MdlVisualScripted {
 protected:
  void startBoth() {
    auto items = game_kit::kitItems();
    game_kit::ItemSpec iron = items[0];
    iron.name               = "ITMW_IRON";
    iron.material           = MAT_METAL;
    items.push_back(iron);
    gs = bind(game_kit::castScript(game_kit::kitSpells(), items));
    // Notes each requested name and answers with a SoundFx on a default-made sound, so the tests
    // judge the choice of sound by its name.
    morrak->setSoundFxBuilder([this](std::string_view name, bool) {
      built.emplace_back(name);
      return SoundFx(Vantor::Sound());
    });
    w = std::make_unique<World>("BLOCK.ZEN");
    w->setScript(gs.get());
    victim   = spawn("NPC_A", {0, 0, 0});
    attacker = spawn("NPC_B", {0, 0, 100});
  }

  Npc* spawn(const char* inst, const Vantor::Vec3& at) {
    const size_t idx = gs->findSymbolIndex(inst);
    Npc* n           = w->addNpc(idx, at);
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr = n;
    n->setVisual(raised.skeleton());
    return n;
  }

  // A null weapon leaves the character unarmed. Wearing an item and having it drawn are separate
  // steps: useItem equips it, switchActiveWeapon makes it the active weapon. A failed ASSERT here
  // leaves just this helper, not the test that called it.
  void arm(Npc& n, const char* weapon) {
    if (weapon == nullptr) return;
    n.addItem(cls(weapon), 1);
    n.useItem(cls(weapon), 255, true);
    n.invent.switchActiveWeapon(n, 1);
    ASSERT_NE(n.activeWeapon(), nullptr) << weapon;
  }

  // Its run lifts every node 5000 above the model's place, far beyond the 2500 of a hit sound, so
  // whether the sound is heard tells the bone's place from the model's.
  const game_kit::PoseModel raised{{{.name = "S_RUN", .next = "S_RUN", .yBase = 5000}},
                                   game_kit::namedHierarchy(game_kit::characterNodes()),
                                   "HUMANS"};
  std::vector<std::string> built;
  Npc* victim   = nullptr;
  Npc* attacker = nullptr;
};

// The sound's name is built from the two materials, the attacker's first: iron against wood gives
// CS_IAI_ME_WO, the reverse CS_IAI_WO_ME. If either side is unarmed, no sound is asked for.
TEST_F(MdlVisualBlock, SoundOfTheTwoWeaponsAtTheSwordBone) {
  struct Row {
    const char* name;
    const char* attackerWeapon;  // null: none drawn
    const char* victimWeapon;
    bool listenAtBone;           // else the listener stands at the model's place
    std::vector<std::string> built;
  };
  const std::vector<Row> rows = {
      {"iron on wood", "ITMW_IRON", "ITMW_SWORD", true, {"CS_IAI_ME_WO"}},
      {"wood on iron: the attacker's material first", "ITMW_SWORD", "ITMW_IRON", true, {"CS_IAI_WO_ME"}},
      {"iron on iron", "ITMW_IRON", "ITMW_IRON", true, {"CS_IAI_ME_ME"}},
      {"the attacker has no weapon", nullptr, "ITMW_IRON", true, {}},
      {"the blocker has no weapon", "ITMW_IRON", nullptr, true, {}},
      {"heard at the bone only", "ITMW_IRON", "ITMW_SWORD", false, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    built.clear();
    startBoth();
    arm(*attacker, r.attackerWeapon);
    arm(*victim, r.victimWeapon);
    MdlVisual& v = victim->visual;
    v.setSword(MeshObjects::Mesh("SWORD.3DS"));
    v.setToFightMode(WS::W1H);
    v.updateWeaponSkeleton(nullptr, nullptr);
    // The pose has to be stepped for the run's lift of 5000 to reach the bones. The step below is
    // forced, and setObjMatrix then syncs the attachments.
    ASSERT_NE(v.startAnimAndGet(*victim, "S_RUN", 0, BS_RUN), nullptr);
    w->setTickCount(100);
    v.updateAnimation(victim, nullptr, *w, 100, true);
    v.setObjMatrix(Vantor::Matrix4x4::mkIdentity(), true);
    ASSERT_LT(v.swordAttach().boneId, v.pose().boneCount());
    const Vantor::Vec3 bone = at(v.pose().bone(v.swordAttach().boneId));
    // Above 4000 the bone is farther than 2500 from the origin, so a listener at the model's place
    // must hear nothing.
    ASSERT_GT(bone.y, 4000.f) << "the fixture's run must lift the bone";
    w->sound().plPos = r.listenAtBone ? bone : Vantor::Vec3{0, 0, 0};
    built.clear();
    v.emitBlockEffect(*victim, *attacker);
    EXPECT_EQ(built, r.built);
  }
}

}  // namespace
