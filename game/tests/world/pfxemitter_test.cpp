/*
 * Checks how PfxEmitter handles take, share, switch and give back slots in a particle system. A
 * handle names a bucket and a slot id, and the bucket belongs to one effect, so the tests act
 * through the handle and then read bucket->impl[id] to see the result. Stepping a bucket with tick
 * spawns particles and starts chained emitters, so the ticks and their lengths decide which state
 * a slot is in when it is checked. Effects are passed by address and have to outlive the emitters
 * built on them.
 */
#include <graphics/pfx/pfxobjects.h>
#include <graphics/worldview.h>
#include <world/objects/npc.h>
#include <world/objects/pfxemitter.h>
#include <world/world.h>

#include <Vantor/graphics/texture2d.h>

#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Stands for a loaded texture: the emitters only ask whether there is one.
const Vantor::Texture2d someTexture;

// The two flags set the two kinds of visibility independently. The slot test steps by 200 and
// expects living particles afterwards, so ppsValue and lspPartAvg must stay high enough for that
// step to leave some.
ParticleFx fx(bool texture, bool trails, uint64_t delay = 0) {
  ParticleFx f;
  f.visMaterial.tex = texture ? &someTexture : nullptr;
  if (trails) {
    f.trlTexture   = &someTexture;
    f.trlWidth     = 2;
    f.trlFadeSpeed = 0.5f;
  }
  f.ppsCreateEmDelay = delay;
  f.prefferedTime    = 700;
  f.ppsValue         = 10;
  f.lspPartAvg       = 1000;
  return f;
}

TEST(PfxEmitter, SlotsOnlyForVisibleEffects) {
  PfxObjects pfx;
  const ParticleFx none = fx(false, false), tex = fx(true, false), trails = fx(false, true);
  // These four emitters are temporaries: a slot taken here is given back at the end of its
  // statement, so none is in use when a is made.
  EXPECT_TRUE(PfxEmitter(pfx, nullptr).isEmpty());
  EXPECT_TRUE(PfxEmitter(pfx, &none).isEmpty());
  EXPECT_FALSE(PfxEmitter(pfx, &tex).isEmpty());
  EXPECT_FALSE(PfxEmitter(pfx, &trails).isEmpty()) << "trails alone count here";

  PfxEmitter a(pfx, &tex);
  EXPECT_FALSE(a.isActive()) << "a new slot waits for setActive";
  EXPECT_EQ(a.effectPrefferedTime(), 700u);
  PfxBucket* b = a.bucket;
  const size_t slot = a.id;
  {
    // While a holds its slot, gone needs a second one. It never emitted, so the closing brace
    // frees that slot at once and the next emitter can take it.
    PfxEmitter gone(pfx, &tex);
    EXPECT_NE(gone.id, slot);
  }
  PfxEmitter again(pfx, &tex);
  EXPECT_EQ(again.bucket, b) << "one bucket per effect";
  EXPECT_EQ(b->impl.size(), 2u) << "the freed slot is taken again";

  // A slot whose block still holds particles fades instead of freeing.
  again.setActive(true);
  // Puts particles into the slot's block. Without this step, dropping the handle below would end
  // in S_Free instead of S_Fade.
  b->tick(200, Vantor::Vec3{});
  EXPECT_TRUE(again.isAlive());
  const size_t fading = again.id;
  PfxEmitter holder;
  holder = std::move(again);
  EXPECT_TRUE(again.isEmpty()) << "assignment swaps with the empty holder";
  EXPECT_EQ(b->impl[fading].st, PfxBucket::S_Active);
  // The swap passes the slot to the temporary, which dies at the end of this statement. Its
  // particles still live, so the slot has to fade out first.
  holder = PfxEmitter();
  EXPECT_EQ(b->impl[fading].st, PfxBucket::S_Fade);
}

TEST(PfxEmitter, ChainedEmittersFollow) {
  PfxObjects pfx;
  // The delays differ, 90 here and 40 below, so a waitforNext value shows which effect it was
  // taken from.
  const ParticleFx second = fx(true, false, 90);
  ParticleFx first        = fx(true, false, 40);
  first.ppsCreateEm       = &second;
  PfxEmitter e(pfx, &first);
  e.setActive(true);
  EXPECT_TRUE(e.isActive());
  EXPECT_EQ(e.bucket->impl[e.id].waitforNext, 40u);
  // The tick starts the chained emitter once the delay is shorter than the step.
  e.bucket->tick(40, Vantor::Vec3{});
  // A delay of 40 is not shorter than a step of 40, so that tick just uses it up. The next one
  // compares 0 with 1 and starts the second effect.
  EXPECT_EQ(e.bucket->impl[e.id].next, nullptr);
  e.bucket->tick(1, Vantor::Vec3{});
  ASSERT_NE(e.bucket->impl[e.id].next, nullptr);
  PfxBucket* nb    = e.bucket->impl[e.id].next->bucket;
  const size_t nid = e.bucket->impl[e.id].next->id;
  auto& next       = nb->impl[nid];
  EXPECT_EQ(next.st, PfxBucket::S_Active);
  EXPECT_EQ(next.waitforNext, 90u);
  e.setActive(false);
  EXPECT_EQ(next.st, PfxBucket::S_Inactive);
  // The planted 3 tells the two cases apart: after off and on it reads 40 again, while a second
  // switch-on leaves it at 3.
  e.bucket->impl[e.id].waitforNext = 3;
  e.setActive(true);
  EXPECT_EQ(next.st, PfxBucket::S_Active);
  EXPECT_EQ(e.bucket->impl[e.id].waitforNext, 40u) << "switching on restarts the delay";
  e.bucket->impl[e.id].waitforNext = 3;
  e.setActive(true);
  EXPECT_EQ(e.bucket->impl[e.id].waitforNext, 3u) << "already on: the delay is not restarted";

  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  // The turn moves the first matrix row away from the identity's, so the direction check would
  // notice a pose that was never passed on. The checks read the chained slot, not the one e names.
  m.rotateOY(90);
  m.translate(Vantor::Vec3{1, 2, 3});
  e.setObjMatrix(m);
  e.setLooped(true);
  EXPECT_EQ(next.pos, (Vantor::Vec3{m[3][0], m[3][1], m[3][2]}));
  EXPECT_EQ(next.direction[0], (Vantor::Vec3{m[0][0], m[0][1], m[0][2]}));
  EXPECT_TRUE(next.isLoop);
  e.setActive(false);
  EXPECT_EQ(next.st, PfxBucket::S_Inactive);

  // Dropping the first frees the chained slot too.
  e = PfxEmitter();
  { PfxEmitter tmp(std::move(e)); }
  // The swap and the dying temporary release the first slot, and the chained emitter goes with it.
  // No particles live in the chained slot, so it is free straight away.
  EXPECT_EQ(nb->impl[nid].st, PfxBucket::S_Free);
}

TEST(PfxEmitter, EmptyEmitterDoesNothing) {
  PfxEmitter e;
  World w("PFX.ZEN");
  e.setActive(true);
  e.setPosition(1, 2, 3);
  e.setLooped(true);
  e.setPhysicsEnable(w, [](Npc&) {});
  e.setPhysicsDisable();
  EXPECT_FALSE(e.isActive());
  EXPECT_FALSE(e.isAlive());
  EXPECT_EQ(e.effectPrefferedTime(), 0u);
  EXPECT_TRUE(w.collisionZones().empty());
}

TEST(PfxEmitter, WorldObjectVisuals) {
  World w("PFX.ZEN");
  auto rec    = std::make_shared<skarda::VirtualObject>();
  rec->visual = std::make_shared<skarda::VisualDecal>();
  PfxEmitter decal(w, *rec);
  EXPECT_FALSE(decal.isEmpty()) << "a decal gets a slot of its own bucket";
  PfxEmitter sameDecal(w, *rec);
  // Both handles come from the same record and so from the same decal, which is what makes them
  // meet in one bucket.
  EXPECT_EQ(sameDecal.bucket, decal.bucket);
  rec->visual       = std::make_shared<skarda::Visual>();
  rec->visual->name = "TREE.3DS";
  EXPECT_TRUE(PfxEmitter(w, *rec).isEmpty());
  rec->visual->name = "FIRE.pfx";
  EXPECT_TRUE(PfxEmitter(w, *rec).isEmpty()) << "without a game object no effect loads";
}

TEST(PfxEmitter, ZoneAtTheSlotReportsCharacters) {
  World w("PFX.ZEN");
  PfxObjects pfx;
  ParticleFx f = fx(true, false);
  f.shpDim     = {50, 50, 50};
  PfxEmitter e(pfx, &f);
  e.setPosition(0, 0, 0);
  int touched = 0;
  e.setPhysicsEnable(w, [&](Npc&) { ++touched; });
  ASSERT_EQ(w.collisionZones().size(), 1u);
  // The character stands exactly where the emitter was put, inside the 50 by 50 by 50 shape. The
  // zones must tick before tickNear, because until then the zone does not have that shape.
  w.addNpc(1, Vantor::Vec3{});
  for (auto* z : w.collisionZones()) z->tick(0);  // takes the effect's shape
  w.tickNear(0);
  EXPECT_EQ(touched, 1);
  e.setPhysicsDisable();
  EXPECT_TRUE(w.collisionZones().empty());
}

// Another thread holding the particle lock keeps every slot access waiting; the emitter's own
// nested calls into its chain go through while it holds the lock itself.
TEST(PfxEmitterLock, SlotAccessWaitsForTheParticleLock) {
  PfxObjects pfx;
  const ParticleFx f = fx(true, false);
  PfxEmitter e(pfx, &f);
  std::atomic<bool> done{false};
  // Locked before the thread starts, so its first call, setActive, already has to wait.
  std::unique_lock hold(pfx.sync);
  std::thread t([&] {
    e.setActive(true);
    e.setPosition(4, 5, 6);
    done = true;
  });
  // The wait gives the thread time to reach the lock. A slow thread cannot make the check fail
  // wrongly, since done stays false either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Must come before join, or both threads would wait for each other forever.
  hold.unlock();
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(e.isActive());
}

}  // namespace

namespace {

TEST(PfxEmitter, SetMeshTakesTheMeshesSurfaceAndThePoseDownTheChain) {
  PfxObjects pfx;
  const ParticleFx second = fx(true, false);
  ParticleFx first        = fx(true, false);
  first.ppsCreateEm       = &second;
  PfxEmitter e(pfx, &first);
  e.setActive(true);
  // The effects have a delay of 0, which is shorter than a step of 1, so a single tick starts the
  // chained emitter.
  e.bucket->tick(1, Vantor::Vec3{});
  ASSERT_NE(e.bucket->impl[e.id].next, nullptr);
  auto& chained = e.bucket->impl[e.id].next->bucket->impl[e.bucket->impl[e.id].next->id];

  // A mesh handle without a prototype has no surface to emit from: the slot goes back to its shape.
  const PfxEmitterMesh* stale = reinterpret_cast<const PfxEmitterMesh*>(&pfx);
  // Any non-null address will do: the test compares this pointer and reads nothing through it.
  // Starting from non-null is what makes the null after setMesh meaningful, in both slots.
  e.bucket->impl[e.id].mesh = chained.mesh = stale;
  const MeshObjects::Mesh nameOnly("ROCK.3DS");
  const Pose* pose = reinterpret_cast<const Pose*>(&nameOnly);
  e.setMesh(&nameOnly, pose);
  EXPECT_EQ(e.bucket->impl[e.id].mesh, nullptr);
  EXPECT_EQ(e.bucket->impl[e.id].pose, pose);
  EXPECT_EQ(chained.mesh, nullptr);
  EXPECT_EQ(chained.pose, pose);
  e.setMesh(nullptr, nullptr);
  EXPECT_EQ(chained.pose, nullptr);

  PfxEmitter empty;
  empty.setMesh(&nameOnly, pose);
  EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
