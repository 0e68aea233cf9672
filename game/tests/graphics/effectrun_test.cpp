/*
 * Runs effects in a small scripted combat world and checks what a change of key, target, place or
 * owner does to their child, light, particle emitter, collision zone and global effect. A test
 * calls start first, which provides the world w and the characters a and b, and loads particle
 * definitions after that if it needs them. The VisualFx definitions are filled in by hand, and an
 * effect goes on reading the one it was built from, so a test can change a definition in mid-run
 * and must keep it alive. Places are read from outside, through the light and the emitter's
 * particle slot. The last two tests start effects indirectly, from an animation event and from a
 * collision.
 */
#include "../world/combatfixture.h"

#include "graphics/effect.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/pose.h"
#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/visualfx.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <game_kit/graphics/effectscript.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

// Reads back what translate put into a matrix, the elements at(3, 0) to at(3, 2). Rotation and
// scale are ignored.
Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

class EffectRun : public CombatWorld {
 protected:
  // A definition whose light shows where the effect was placed.
  static VisualFx placed() {
    VisualFx v;
    v.lightPresetName = "KIT_LIGHT";
    return v;
  }
  static Vantor::Vec3 at(const Effect& e) { return e.lightSource().position(); }

  // Particle definitions the game loads by name. From a script every definition has the black
  // trail texture, so trails alone give an emitter a slot without a texture file; three rate keys
  // at one a second make the effect want 3 s, which is how long a model's slot keeps it.
  void particles(const std::vector<game_kit::EffectInstance>& pfx) {
    // Order matters in these three steps: the file put here takes the place of the side script of
    // the same name, and the global scripts are set up last so that they load it.
    game_kit::addSideScripts(folder, "ParticleFx.dat");
    put("_work/Data/Scripts/_compiled/ParticleFx.dat", game_kit::effectScript(pfx));
    morrak->setupGlobalScripts();
  }
  static game_kit::EffectInstance trails(const std::string& name) {
    return {name,
            "C_PARTICLEFX",
            {{"PPSVALUE", 20.f},
             {"PPSSCALEKEYS_S", std::string("1 1 1")},
             {"PPSFPS", 1.f},
             {"PPSISLOOPING", 1},
             {"LSPPARTAVG", 1000.f},
             {"SHPTYPE_S", std::string("SPHERE")},
             {"SHPDIM_S", std::string("40")},
             {"TRLWIDTH", 1.f},
             {"TRLFADESPEED", 0.5f}}};
  }
  // Where the emitter's particles start: its slot in the world's particle system.
  static Vantor::Vec3 slotAt(const Effect& e) {
    // The emitter must not be empty, because its bucket is dereferenced unchecked. Callers assert
    // that before they ask for the slot.
    const PfxEmitter& p = e.emitter();
    return p.bucket->get(p.id).pos;
  }
};

TEST_F(EffectRun, ConstructionAndPreferredTime) {
  start();
  const Effect none;
  EXPECT_EQ(none.handle(), nullptr);
  EXPECT_EQ(none.effectPrefferedTime(), 0u);
  EXPECT_FALSE(none.isAlive());
  // size_t(-1) stands for no bone, both here and as the fallback passed to findNode.
  EXPECT_EQ(none.boundBone(), size_t(-1));

  const Effect bare(PfxEmitter(), "ZS_RIGHTHAND");
  EXPECT_EQ(bare.nodeName(), "ZS_RIGHTHAND");
  EXPECT_EQ(bare.objMatrix(), Vantor::Matrix4x4::mkIdentity());

  VisualFx child, v = placed();
  child.emFXLifeSpan = 4000;
  v.emFXLifeSpan     = 1500;
  v.emTrjOriginNode  = "ZS_LEFTHAND";
  // The definition points at another local one, which has to live as long as the effect. The
  // longer of the two spans, 4000 against 1500, decides the preferred time.
  v.emFXCreate       = &child;
  const Effect e(v, *w, {1, 2, 3});
  EXPECT_TRUE(e.is(v));
  EXPECT_EQ(e.nodeName(), "ZS_LEFTHAND");
  EXPECT_EQ(translation(e.objMatrix()), (Vantor::Vec3{1, 2, 3}));
  ASSERT_NE(e.child(), nullptr);
  EXPECT_EQ(e.effectPrefferedTime(), 4000u) << "the child's time when longer";
  // Sound and light alone are not alive.
  EXPECT_FALSE(e.lightSource().preset.empty());
  EXPECT_FALSE(e.isAlive());

  // At a character: its centre.
  const Effect on(v, *w, *b);
  EXPECT_EQ(translation(on.objMatrix()), b->centerPosition());
}

// At a key change the child comes from the key if it names one, else from the definition. It is
// kept when that is the definition it already has, replaced when it is another, and dropped when
// there is none.
TEST_F(EffectRun, KeysKeepReplaceOrDropTheChild) {
  start();
  VisualFx first, second, v;
  v.emFXCreate = &first;
  // The cast key names another child.
  v.hasKey[size_t(SpellFxKey::Cast)]              = true;
  v.keys[size_t(SpellFxKey::Cast)].emCreateFXID = &second;
  // The open key names the definition's own child again.
  v.hasKey[size_t(SpellFxKey::Open)]              = true;
  v.keys[size_t(SpellFxKey::Open)].emCreateFXID = &first;

  Effect e(v, *w, Vantor::Vec3{});
  ASSERT_NE(e.child(), nullptr);
  // Kept as an address, because the test is about the same object surviving, not about an equal
  // one being built in its place.
  const Effect* kept = e.child();
  EXPECT_TRUE(kept->is(first));
  // Set before the keys, so that the replacement child made by the Cast key has a state to take
  // over.
  e.setActive(true);
  e.setLooped(true);
  e.setKey(*w, SpellFxKey::Open);
  EXPECT_EQ(e.child(), kept) << "a key naming the child's definition keeps it";
  EXPECT_EQ(e.activeKey(), v.key(SpellFxKey::Open));

  // From here on the old child is gone and the kept pointer must not be used, which is why the
  // child is asked for again.
  e.setKey(*w, SpellFxKey::Cast);
  ASSERT_NE(e.child(), nullptr);
  EXPECT_TRUE(e.child()->is(second)) << "another definition replaces it";
  EXPECT_TRUE(e.child()->isActive()) << "with this effect's state";
  EXPECT_TRUE(e.child()->isLooped());

  v.emFXCreate = nullptr;
  // Init has no key in this definition, so there is no active key afterwards and the definition
  // alone decides. Its child was cleared one step earlier, after the effect had been built.
  e.setKey(*w, SpellFxKey::Init);
  EXPECT_EQ(e.child(), nullptr) << "neither key nor definition names one";
  EXPECT_EQ(e.activeKey(), nullptr);
}

TEST_F(EffectRun, ChainOperations) {
  start();
  VisualFx inner, v;
  v.emFXCreate = &inner;
  Effect e(v, *w, Vantor::Vec3{});
  ASSERT_NE(e.child(), nullptr);
  // child() gives out a const pointer. The cast lets the test bring the child into a state that
  // differs from its parent's.
  auto& child = const_cast<Effect&>(*e.child());

  child.setLooped(true);
  e.setLooped(false);
  EXPECT_TRUE(child.isLooped()) << "the current value returns at once, the differing child untouched";
  // The detour over true makes the next call a real change, and a real change is passed on to the
  // child.
  e.setLooped(true);
  e.setLooped(false);
  EXPECT_FALSE(child.isLooped());

  e.setOrigin(a);
  e.setTarget(b);
  e.setSpellId(7, *w);
  // Caster, target and spell id are given to the parent alone and must arrive at both links of the
  // chain.
  for (const Effect* x : {static_cast<const Effect*>(&e), e.child()}) {
    EXPECT_EQ(x->originNpc(), a);
    EXPECT_EQ(x->targetNpc(), b);
    EXPECT_EQ(x->spellId(), 7);
  }
  e.setOrigin(nullptr);
  EXPECT_EQ(child.originNpc(), nullptr) << "no caster is stored without a re-arm";

  e.setPhysicsDisable();
  EXPECT_TRUE(e.isPhysicsDisabled());
  EXPECT_FALSE(child.isPhysicsDisabled()) << "only this effect";

  e.tick(5);
  // Ticking the parent also advances the child's time, by the same 5.
  EXPECT_EQ(child.timeRun(), 5u);
}

TEST_F(EffectRun, GlobalEffectsForTheKeysLifeSpan) {
  start();
  struct Row {
    const char* name;
    bool global;
  };
  // The name has to match exactly, in lower case and with its extension. The last two rows break
  // one condition each and give no global effect.
  for (const Row& r : {Row{"earthquake.eqk", true}, Row{"time.slw", true}, Row{"morph.fov", true},
                       Row{"screenblend.scx", true}, Row{"EARTHQUAKE.EQK", false}, Row{"earthquake", false}}) {
    SCOPED_TRACE(r.name);
    VisualFx v;
    v.visName_S                                   = r.name;
    v.emFXLifeSpan                                = 3000;
    v.hasKey[size_t(SpellFxKey::Open)]            = true;
    v.keys[size_t(SpellFxKey::Open)].emFXLifeSpan = 500;
    // The Init key exists but sets no life span. The global effect then falls back to the
    // definition's 3000, while the Open key's own 500 wins.
    v.hasKey[size_t(SpellFxKey::Init)]            = true;
    const Effect withKey(v, *w, Vantor::Vec3{}, SpellFxKey::Open);
    const Effect keyWithoutSpan(v, *w, Vantor::Vec3{}, SpellFxKey::Init);
    EXPECT_EQ(withKey.globalEffect().isEmpty(), !r.global);
    EXPECT_TRUE(withKey.emitter().isEmpty()) << "no particles either way: no such particle effect";
    if (!r.global) continue;
    EXPECT_EQ(withKey.globalEffect().effectPrefferedTime(), 500u);
    EXPECT_EQ(keyWithoutSpan.globalEffect().effectPrefferedTime(), 3000u);
    EXPECT_EQ(withKey.effectPrefferedTime(), 3000u) << "the definition's span is the effect's";
  }
}

TEST_F(EffectRun, LightFromTheKeyOrTheDefinition) {
  start();
  VisualFx v;
  v.lightPresetName                             = "BASE_LIGHT";
  v.hasKey[size_t(SpellFxKey::Cast)]            = true;
  v.keys[size_t(SpellFxKey::Cast)].lightPresetName = "KEY_LIGHT";
  v.keys[size_t(SpellFxKey::Cast)].lightRange   = 250;
  v.hasKey[size_t(SpellFxKey::Init)]            = true;
  // This key changes the range but names no preset, so switching to it has to bring back the
  // definition's preset and not keep the one from Cast.
  v.keys[size_t(SpellFxKey::Init)].lightRange   = -5;
  Effect e(v, *w, Vantor::Vec3{4, 5, 6});
  EXPECT_EQ(e.lightSource().preset, "BASE_LIGHT");
  EXPECT_EQ(e.lightSource().position(), (Vantor::Vec3{4, 5, 6}));
  e.setKey(*w, SpellFxKey::Cast);
  EXPECT_EQ(e.lightSource().preset, "KEY_LIGHT");
  e.setKey(*w, SpellFxKey::Init);
  EXPECT_EQ(e.lightSource().preset, "BASE_LIGHT");
  v.lightPresetName.clear();
  // Setting the same key again is not skipped: the light is worked out anew, and that is how the
  // cleared preset takes effect.
  e.setKey(*w, SpellFxKey::Init);
  EXPECT_TRUE(e.lightSource().preset.empty()) << "no preset: an empty light";
}

TEST_F(EffectRun, Placement) {
  start();
  model(*b, {"S_RUN"});
  VisualFx v         = placed();
  v.emTrjOriginNode  = "BIP01 HEAD";
  v.emTrjTargetElev  = 50;
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(10, 20, 30);

  Effect plain(v, *w, Vantor::Vec3{});
  plain.setObjMatrix(m);
  // The elevation of 50 is added to the height alone: 20 becomes 70.
  EXPECT_EQ(at(plain), (Vantor::Vec3{10, 70, 30})) << "the given matrix, raised";
  // The elevation goes into the placed position only; the stored matrix stays as given.
  EXPECT_EQ(plain.objMatrix(), m);

  // Setting the target places the effect again by itself, with no new matrix needed. The matrix
  // given before no longer counts.
  plain.setTarget(b);
  EXPECT_EQ(at(plain), (translation(b->transform()) + Vantor::Vec3{0, 50, 0})) << "without Target: the target's matrix";

  v.emTrjMode = VisualFx::Target;
  // Changing the definition's mode moves nothing on its own. This call makes the effect work out
  // its place again, now from the target's bone.
  plain.setObjMatrix(m);
  EXPECT_EQ(at(plain), (b->mapBone("BIP01 HEAD") + Vantor::Vec3{0, 50, 0})) << "the target's bone of the node";

  // The key's trajectory overrides the definition's.
  v.hasKey[size_t(SpellFxKey::Cast)]                        = true;
  v.keys[size_t(SpellFxKey::Cast)].emTrjMode = VisualFx::TrajectoryNone;
  plain.setKey(*w, SpellFxKey::Cast);
  EXPECT_EQ(at(plain), (translation(b->transform()) + Vantor::Vec3{0, 50, 0}));

  // A bound skeleton without the node: its root.
  VisualFx lost      = placed();
  lost.emTrjOriginNode = "NO_SUCH_NODE";
  Effect bound(lost, *w, Vantor::Vec3{});
  const Skeleton& sk = *b->visual.visualSkeleton();
  const Pose& pose   = b->visual.pose();
  // Binding looks the origin node up in the skeleton. A name that is not there ends at the root
  // node, so the effect still has a valid bone to follow.
  bound.bindAttaches(pose, sk);
  EXPECT_EQ(bound.boundBone(), sk.findRootNode());
  bound.setObjMatrix(m);
  // Once bound, the effect stands at its bone, and the (10, 20, 30) of the matrix just given has
  // no influence on the place.
  EXPECT_EQ(at(bound), translation(pose.bone(sk.findRootNode())));

  VisualFx hand     = placed();
  hand.emTrjOriginNode = "ZS_RIGHTHAND";
  Effect right(hand, *w, Vantor::Vec3{});
  right.bindAttaches(pose, sk);
  // The counterpart to the missing node: a name that exists gives its own bone, not the root.
  EXPECT_EQ(right.boundBone(), sk.findNode("ZS_RIGHTHAND", size_t(-1)));
}

TEST_F(EffectRun, BoundToAFilledPoseTheEffectFollowsItsBone) {
  start();
  particles({trails("PFX_HAND")});
  const game_kit::PoseModel body(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                                 "HUMANS");
  const Skeleton& sk = *body.skeleton();
  Pose pose;
  pose.setSkeleton(&sk);
  Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
  // Puts the model away from the origin, so that a bone position cannot agree by chance with an
  // effect left at its starting point.
  obj.translate(500, 0, 200);
  pose.setObjectMatrix(obj, true);
  const size_t hand = sk.findNode("ZS_RIGHTHAND", size_t(-1));
  // findNode answers size_t(-1) for a missing node, which would be out of range in the pose. The
  // assert stops the test before that index is used.
  ASSERT_LT(hand, pose.boneCount());

  VisualFx v           = placed();
  v.visName_S          = "PFX_HAND";
  v.emTrjOriginNode    = "ZS_RIGHTHAND";
  v.emTrjTargetElev    = 5;
  // The turning is what makes the effect take its bone's place again in tick, so the second half
  // of the test depends on this value.
  v.emSelfRotVel       = {0, 90, 0};
  Effect e(v, *w, Vantor::Vec3{});
  ASSERT_FALSE(e.emitter().isEmpty());
  e.bindAttaches(pose, sk);
  ASSERT_EQ(e.boundBone(), hand);

  // The object matrix given is not where the effect stands: the bone is, raised.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  // Deliberately far from the hand, so that following the matrix instead of the bone would show.
  m.translate(-70, 0, 0);
  e.setObjMatrix(m);
  const Vantor::Vec3 first = translation(pose.bone(hand)) + Vantor::Vec3{0, 5, 0};
  EXPECT_EQ(at(e), first);
  EXPECT_EQ(slotAt(e), first) << "the particles start there too";

  // The model walks on: a turning effect follows the bone at its next tick.
  obj.translate(0, 0, 300);
  // Only the pose is told about the step. The effect has to find out by reading the pose it was
  // bound to.
  pose.setObjectMatrix(obj, true);
  const Vantor::Vec3 moved = translation(pose.bone(hand)) + Vantor::Vec3{0, 5, 0};
  // Makes sure the bone really moved; otherwise the checks after the tick would pass with the
  // effect standing still.
  ASSERT_NE(moved, first);
  e.tick(16);
  EXPECT_EQ(at(e), moved);
  EXPECT_EQ(slotAt(e), moved);
  EXPECT_EQ(e.objMatrix(), m) << "the object matrix stays as it was given";
}

TEST_F(EffectRun, AKeysNewEmitterKeepsAimingAtTheTarget) {
  // Particles that fly toward the effect's target: a key change makes a new emitter, which must
  // still know the target the owner set before.
  start();
  game_kit::EffectInstance aimed = trails("PFX_AIMED");
  aimed.values.push_back({"DIRMODE_S", std::string("TARGET")});
  aimed.values.push_back({"DIRMODETARGETFOR_S", std::string("OBJECT")});
  aimed.values.push_back({"VELAVG", 0.1f});
  particles({aimed});
  // Brings the transform of b up to date, as both the placement and the expected aim are computed
  // from that matrix.
  b->updateTransform();
  ASSERT_EQ(translation(b->transform()), (Vantor::Vec3{100, 0, 0}));
  VisualFx v  = placed();
  v.visName_S = "PFX_AIMED";
  v.hasKey[size_t(SpellFxKey::Cast)] = true;
  Effect e(v, *w, Vantor::Vec3{});
  // The target is set on the first emitter, before the key change. Setting it afterwards would
  // hide the case this test is about.
  e.setTarget(b);
  e.setActive(true);
  e.setLooped(true);
  e.setKey(*w, SpellFxKey::Cast);
  ASSERT_FALSE(e.emitter().isEmpty());

  PfxObjects& pfx = *w->view()->pfxGroup;
  pfx.tick(w->tickCount());
  // The second tick comes 200 later than the first, which gives the new emitter time to let
  // particles out.
  pfx.tick(w->tickCount() + 200);
  const PfxBucket& bucket = *e.emitter().bucket;
  const PfxBucket::ImplEmitter& slot = bucket.get(e.emitter().id);
  EXPECT_EQ(slot.targetNpc, b);
  ASSERT_NE(slot.block, PfxBucket::none);
  const PfxBucket::Block& blk = bucket.block[slot.block];
  ASSERT_GT(blk.count, 0u);
  // The effect stands on NPC_B; its particles head for the slot's place seen from NPC_B's frame,
  // 100 cm away from the emitter, and fly along a straight line toward it.
  Vantor::Vec3 aim = slot.pos;
  // The transform of b shifts by 100, and the effect already stands on b at 100, so the projected
  // aim lies near 200, a further 100 away.
  b->transform().project(aim);
  // Both directions are scaled to length one below, which needs an aim that is clearly away from
  // the emitter.
  ASSERT_GT((aim - slot.pos).length(), 50.f);
  // Walks the whole block and not just count entries, and skips those with life 0, so live
  // particles need not lie at the front.
  for (size_t i = blk.offset; i < blk.offset + bucket.blockSize; ++i) {
    const PfxBucket::ParState& ps = bucket.particles[i];
    if (ps.life == 0) continue;
    // Both vectors have length one, so the difference compares direction alone and leaves the
    // speed out of it.
    const Vantor::Vec3 want = (aim - ps.pos) * (1.f / (aim - ps.pos).length());
    const Vantor::Vec3 got  = ps.dir * (1.f / ps.dir.length());
    EXPECT_NEAR((want - got).length(), 0.f, 1e-3f) << i;
  }
}

TEST_F(EffectRun, AChildsZoneOutlivesItsParentsPhysicsDisable) {
  start();
  particles({trails("PFX_ZONE")});
  VisualFx inner, v;
  inner.visName_S        = "PFX_ZONE";
  inner.emCheckCollision = true;
  v.visName_S            = "PFX_ZONE";
  v.emCheckCollision     = true;
  v.emFXCreate           = &inner;
  Effect e(v, *w, Vantor::Vec3{});
  ASSERT_NE(e.child(), nullptr);
  ASSERT_FALSE(e.emitter().isEmpty());
  ASSERT_FALSE(e.child()->emitter().isEmpty());
  // One zone for the parent and one for the child, as both definitions ask for collision checks.
  EXPECT_EQ(w->collisionZones().size(), 2u);

  e.setPhysicsDisable();
  ASSERT_EQ(w->collisionZones().size(), 1u) << "the parent's zone goes, the child's stays";
  // Re-arming the chain gives the parent no new zone.
  e.setSpellId(0, *w);
  // Both calls go through the whole chain. A disabled effect has to stay without a zone although
  // the child next to it is armed again.
  e.setBullet(nullptr, *w);
  ASSERT_EQ(w->collisionZones().size(), 1u);

  // The zone left is the child's and still works: it moves with the chain onto NPC_B and reports him.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(100, 0, 0);
  e.setObjMatrix(m);
  CollisionZone& zone = *w->collisionZones().front();
  // Ties the remaining zone to the child: it stands exactly where the child's particles start.
  EXPECT_EQ(zone.position(), slotAt(*e.child()));
  zone.tick(0);
  w->tickNear(0);
  EXPECT_EQ(zone.intersections(), (std::vector<Npc*>{b})) << "NPC_A at the origin stays outside";
}

TEST_F(EffectRun, AnimationParticleEventsRunEffectsInAWorldTick) {
  // The model's animation starts a particle effect on its second frame; the character stands near
  // the viewer (the world's viewer position is the origin without a camera) or far away.
  start();
  particles({trails("PFX_STEP")});
  std::vector<game_kit::AnimSpec> anims = game_kit::loopAnims({"S_RUN"});
  game_kit::AnimSpec step;
  // The animation names itself as its successor, so it goes on running while the world is ticked.
  step.name = step.next = "S_STEP";
  step.fps              = 10;
  skarda::MdsParticleEffect ev;
  ev.frame    = 1;
  ev.index    = 4;
  ev.name     = "PFX_STEP";
  ev.position = "ZS_RIGHTHAND";
  step.pfx.push_back(ev);
  anims.push_back(step);
  // The list owns the model and keeps its skeleton alive for the character that is given it below.
  models.push_back(std::make_unique<game_kit::PoseModel>(
      anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS"));

  struct Row {
    const char* what;
    Vantor::Vec3 at;
    bool runs;
  };
  const Row rows[] = {{"near the viewer", {0, 0, 0}, true}, {"beyond the particle range", {9000, 0, 0}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc* n = npc("NPC_A", r.at);
    n->setVisual(models.back()->skeleton());
    ASSERT_NE(n->visual.startAnimAndGet(*n, "S_STEP", 0, BS_NONE), nullptr);
    n->updateTransform();
    // Twenty steps of 16 make 320 ms. At 10 frames a second the event's frame 1 is reached after
    // 100 ms, so it lies well inside the run.
    for (int i = 0; i < 20; ++i) {
      // The clock is set by hand before the tick, and the animation is updated after it, so both
      // see the new time.
      w->setTickCount(w->tickCount() + 16);
      w->tick(16);
      w->updateAnimation(16);
    }
    const auto& slots = n->visual.effectSlots();
    if (!r.runs) {
      // The same animation ran here too. The distance alone keeps the event from leaving an effect
      // on the model.
      EXPECT_TRUE(slots.empty());
      continue;
    }
    ASSERT_EQ(slots.size(), 1u);
    // The slot's id is the event's index, not its frame or its place in the list.
    EXPECT_EQ(slots[0].id, 4);
    const Effect& fx = slots[0].view;
    ASSERT_FALSE(fx.emitter().isEmpty());
    EXPECT_TRUE(fx.emitter().isActive());
    EXPECT_EQ(fx.nodeName(), "ZS_RIGHTHAND");
    // Bound to the character's pose at the event's node: the particles start at its hand.
    EXPECT_EQ(fx.boundPose(), &n->visual.pose());
    EXPECT_EQ(slotAt(fx), translation(n->visual.pose().bone(fx.boundBone())));
    // The world's particle system makes particles of it.
    w->view()->pfxGroup->tick(w->tickCount());
    w->view()->pfxGroup->tick(w->tickCount() + 100);
    EXPECT_TRUE(fx.isAlive());
  }
}

// A hit on a character starts two effects, one for the hit and one for the perception, and which
// of them may send the magic perception depends on the edition. A hit on the static world starts
// one and sends nothing, even with both flags set.
TEST_F(EffectRun, CollisionSpawnsAndPerceptions) {
  struct Row {
    const char* what;
    bool firstEdition;
    bool withNpc;
    bool dynSends, percSends;
    int32_t seen;
  };
  const Row rows[] = {
      {"static: never a perception", false, false, true, true, 0},
      {"second edition: the perception effect decides", false, true, true, false, 0},
      {"second edition: sent", false, true, false, true, 1},
      {"first edition: the hit effect decides", true, true, false, true, 0},
      {"first edition: sent", true, true, true, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    start({.extra =
               [](skarda_kit::ScriptBuilder& s) {
                 s.int_var("MAGIC_SEEN");
                 s.function("ON_MAGIC");
                 // The script function stores 1 in MAGIC_SEEN and returns, so the variable tells
                 // whether the perception ran.
                 s.code().label("ON_MAGIC").pushi(1).pushv("MAGIC_SEEN").op(Op::MOVI).op(Op::RSR);
               },
           .firstEdition = r.firstEdition});
    b->setPerceptionEnable(PERC_ASSESSMAGIC, cls("ON_MAGIC"));
    model(*b, {"S_RUN"});
    VisualFx root, stat, dyn, perc;
    root.emFXCollStat    = &stat;
    root.emFXCollDyn     = &dyn;
    root.emFXCollDynPerc = &perc;
    dyn.sendAssessMagic  = r.dynSends;
    perc.sendAssessMagic = r.percSends;
    // A null character means that the static world was hit. Here a is the caster and 9 the spell
    // id, and both are looked for in the effects afterwards.
    Effect::onCollide(*w, &root, {1, 0, 0}, r.withNpc ? b : nullptr, a, 9);
    EXPECT_EQ(intVar("MAGIC_SEEN"), r.seen);
    // On a character its model shows them; on the static world the world runs the one.
    std::vector<const Effect*> fx = w->objects().runningEffects();
    if (r.withNpc) {
      EXPECT_TRUE(fx.empty());
      fx.clear();
      // Gathers the model's effects in slot order. The checks rely on it: the hit effect comes
      // first and the perception effect second.
      for (const auto& slot : b->visual.effectSlots()) fx.push_back(&slot.view);
    }
    ASSERT_EQ(fx.size(), r.withNpc ? 2u : 1u);
    EXPECT_TRUE(fx[0]->is(r.withNpc ? dyn : stat));
    EXPECT_EQ(fx[0]->spellId(), 9);
    EXPECT_EQ(fx[0]->originNpc(), a);
    EXPECT_TRUE(fx[0]->isActive());
    if (r.withNpc) {
      EXPECT_TRUE(fx[1]->is(perc));
      EXPECT_EQ(fx[1]->spellId(), 0) << "the perception effect has no spell id and no caster";
      EXPECT_EQ(fx[1]->originNpc(), nullptr);
    }
    // Each row needs a fresh world, as the edition is chosen at start. Tearing down here also ends
    // the effects while this row's definitions still exist, and the SetUp after it leaves the
    // fixture ready for the next row or for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

}  // namespace
