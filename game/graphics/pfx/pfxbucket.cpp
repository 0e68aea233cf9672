/*
 * Simulates the particles of one effect definition: a tick ages the living ones, emits new ones at
 * the definition's rate and releases what has run out. An emitter slot borrows a block, a run of
 * blockSize particle slots, when it first needs one; particles and pfxCpu share the same indices.
 * The slot's state steers the tick: an active slot emits, a fading one only lets its particles die
 * before it turns free. Slots and blocks are addressed by index because their vectors grow and
 * shrink at the tail. Decals take a shorter path, with one particle that does not age.
 */
#include "pfxbucket.h"

#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxobjects.h"
#include "utils/saturate.h"
#include "world/objects/npc.h"
#include "world/objects/pfxemitter.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float pi2          = 6.2831855f;
constexpr float degToRad     = 0.017453292f;
// Squared, so that the range test needs no square root.
constexpr float viewRangeSq  = 4000.f * 4000.f;

// The division tests for overflow before the product is formed; a test on the product would see
// only the wrapped value.
uint64_t saturatingMul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

Vantor::Vec3 mulAxes(const Vantor::Vec3& v, const Vantor::Vec3 (&ax)[3]) {
  return ax[0] * v.x + ax[1] * v.y + ax[2] * v.z;
}

// Particles alive at once are the rate per second times the life in milliseconds, over 1000 and
// rounded up: 3 per second for 2500 ms is 7500, hence 8 slots. The result is at least 1, because
// tickEmit takes a remainder by it.
size_t mkBlockSize(const ParticleFx& decl) {
  const uint64_t pps  = saturateCast<uint64_t>(std::ceil(decl.maxPps()));
  const uint64_t need = saturatingMul(decl.maxLifetime(), pps);
  if (need == 0) return 1;
  // Rounds up by the remainder; adding 999 first would overflow when the product is saturated.
  const uint64_t sz = need / 1000 + (need % 1000 != 0 ? 1 : 0);
  if (sz > PfxBucket::maxBlockSize) {
    Vantor::Log::e("particle effect \"", decl.dbgName, "\" asks for ", sz, " particles per emitter; capped at ",
                   PfxBucket::maxBlockSize);
    return PfxBucket::maxBlockSize;
  }
  return size_t(sz);
}

}  // namespace

std::mt19937 PfxBucket::rndEngine;

// Steps of 1/10000 from 0 to 0.9999; 1 itself does not occur.
float PfxBucket::randf() {
  return float(rndEngine() % 10000) / 10000.f;
}

// Spreads evenly around the base: 100 with a variation of 20 gives 80 up to just under 120.
float PfxBucket::randf(float base, float var) {
  return (2.f * randf() - 1.f) * var + base;
}

PfxBucket::ImplEmitter::ImplEmitter()                                     = default;
PfxBucket::ImplEmitter::ImplEmitter(ImplEmitter&&) noexcept               = default;
PfxBucket::ImplEmitter& PfxBucket::ImplEmitter::operator=(ImplEmitter&&) noexcept = default;
PfxBucket::ImplEmitter::~ImplEmitter()                                    = default;

PfxBucket::PfxBucket(const ParticleFx& decl, PfxObjects& parent, const SceneGlobals* scene, VisualObjects* visual)
    : decl(decl), parent(parent), visual(visual) {
  // The block size is logged when capped, and a definition has one bucket per world: that is
  // once per definition and world, which is as quiet as a broken script deserves.
  blockSize = mkBlockSize(decl);
  // Seconds to milliseconds. A value of 0 switches the trail work off in the tick and in the
  // record building.
  if (decl.hasTrails()) maxTrlTime = saturateCast<uint64_t>(decl.trlFadeSpeed * 1000.f);
  if (scene != nullptr) initPipelines();
}

PfxBucket::~PfxBucket() {
  // The chained emitters free their own slots, possibly in this bucket: take them out first.
  std::vector<std::unique_ptr<PfxEmitter>> chained;
  for (auto& e : impl)
    if (e.next != nullptr) chained.push_back(std::move(e.next));
  chained.clear();
}

// Takes the first free slot before growing the vector. Growth may move the slots, so a reference
// from get() must not be held across this call.
size_t PfxBucket::allocEmitter() {
  forceUpdate[0] = forceUpdate[1] = true;
  for (size_t i = 0; i < impl.size(); ++i) {
    ImplEmitter& e = impl[i];
    if (e.st != S_Free) continue;
    e.st        = S_Inactive;
    e.targetNpc = nullptr;
    e.mesh      = nullptr;
    e.pose      = nullptr;
    return i;
  }
  impl.emplace_back();
  impl.back().st = S_Inactive;
  return impl.size() - 1;
}

// A slot whose particles still live only fades, and the tick frees it later; otherwise it is free
// at once. The caller's id becomes none, which makes a second call harmless since none is beyond
// any index.
void PfxBucket::freeEmitter(size_t& id) {
  if (id >= impl.size()) {
    id = none;
    return;
  }
  std::unique_ptr<PfxEmitter> chained;
  {
    ImplEmitter& e = impl[id];
    if (e.block == none) {
      e.st = S_Free;
    } else if (block[e.block].count > 0) {
      e.st = S_Fade;
    } else {
      freeBlock(e.block);
      e.st = S_Free;
    }
    chained = std::move(e.next);
  }
  forceUpdate[0] = forceUpdate[1] = true;
  // Cleared before the chained emitter goes, as its release can re-enter this function.
  id = none;
  // The chained emitter may live in this very bucket and change its slots.
  chained.reset();
  shrink();
}

// The block is lent on first need, so an emitter that has not emitted costs no particle memory.
// The reference lasts only until another block is allocated.
PfxBucket::Block& PfxBucket::getBlock(ImplEmitter& e) {
  if (e.block == none) {
    e.block              = allocBlock();
    block[e.block].pos   = e.pos;
  }
  return block[e.block];
}

PfxBucket::Block& PfxBucket::getBlock(PfxEmitter& e) {
  return getBlock(impl[e.id]);
}

size_t PfxBucket::allocBlock() {
  forceUpdate[0] = forceUpdate[1] = true;
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i].allocated) continue;
    block[i].allocated = true;
    // Emission counts from the block's own clock, so a reused block must start at 0.
    block[i].timeTotal = 0;
    return i;
  }
  Block& b    = block.emplace_back();
  b.allocated = true;
  // Blocks are added and removed only at the tail, so an offset equals the block's index times
  // blockSize; shrink() relies on this.
  b.offset    = particles.size();
  particles.resize(particles.size() + blockSize);
  pfxCpu.resize(particles.size());
  return block.size() - 1;
}

void PfxBucket::freeBlock(size_t& idx) {
  if (idx == none) return;
  Block& b = block[idx];
  pfxCpu[b.offset].size = Vantor::Vec3{};
  b.allocated           = false;
  idx                   = none;
}

// Only the tail is cut, since ids and offsets in use must keep their meaning: of free, active,
// free, the first two slots stay.
bool PfxBucket::shrink() {
  while (!impl.empty() && impl.back().st == S_Free) {
    // Taken out before the slot is popped, so that the chained emitter's release finds the vector
    // in a settled state; the loop then looks at the tail afresh.
    std::unique_ptr<PfxEmitter> chained = std::move(impl.back().next);
    impl.pop_back();
    chained.reset();
  }
  while (!block.empty() && !block.back().allocated) block.pop_back();
  const size_t n = block.size() * blockSize;
  if (particles.size() == n) return false;
  particles.resize(n);
  pfxCpu.resize(n);
  return true;
}

// Free slots alone are not enough: both frames in flight must also have taken over an empty record
// list.
bool PfxBucket::isEmpty() const {
  return impl.empty() && item[0].isEmpty() && item[1].isEmpty();
}

void PfxBucket::tick(uint64_t dt, const Vantor::Vec3& viewPos) {
  if (decl.isDecal())
    implTickDecals();
  else
    implTickCommon(dt, viewPos);
}

void PfxBucket::implTickCommon(uint64_t dt, const Vantor::Vec3& viewPos) {
  bool doShrink = false;
  // By index, over the slots the tick began with: a definition that chains itself appends a slot
  // whose own chained emitter would append another within the same tick, without end.
  const size_t slots = impl.size();
  for (size_t i = 0; i < slots; ++i) {
    if (impl[i].st == S_Free) continue;

    // True in the tick that uses up the wait: 50 ms with ticks of 20 leaves 30, then 10, and the
    // third tick chains.
    if (impl[i].next == nullptr && decl.ppsCreateEm != nullptr && impl[i].waitforNext < dt &&
        impl[i].st == S_Active) {
      // Making this emitter may append to impl and move it, so references to the slot are taken
      // only afterwards.
      PfxEmitter chained(parent, decl.ppsCreateEm);
      const ImplEmitter& e = impl[i];
      chained.setPosition(e.pos);
      chained.setActive(true);
      chained.setLooped(e.isLoop);
      impl[i].next = std::make_unique<PfxEmitter>(std::move(chained));
    }

    ImplEmitter& e    = impl[i];
    const Vantor::Vec3 d = e.pos - viewPos;
    const bool inRange   = d.x * d.x + d.y * d.y + d.z * d.z < viewRangeSq;
    if (e.waitforNext >= dt) e.waitforNext -= dt;

    if (e.block != none && block[e.block].count > 0) {
      Block& b = block[e.block];
      for (size_t p = 0; p < blockSize; ++p) tick(b, e, b.offset + p, dt);
      // An active slot in range keeps its empty block, as it may emit again soon.
      if (b.count == 0 && (e.st == S_Fade || !inRange)) {
        freeBlock(e.block);
        if (e.st == S_Fade) e.st = S_Free;
        // Left until after the loop, which still indexes the slots it began with.
        doShrink = true;
        continue;
      }
    }

    // Emission follows ageing, so a newborn does not lose this tick's time from its life.
    if (e.st == S_Active && inRange) {
      Block& b = getBlock(e);
      tickEmit(b, e, emitCount(b, e, dt));
    }
    // Advanced last, because emitCount reads it as the start of this tick.
    if (e.block != none) block[e.block].timeTotal += dt;
  }
  if (doShrink) shrink();
}

void PfxBucket::implTickDecals() {
  for (auto& e : impl) {
    if (e.st == S_Free) continue;
    Block& b = getBlock(e);
    if (e.st == S_Inactive || e.st == S_Active) {
      if (b.count == 0) tickEmit(b, e, 1);
    } else if (e.st == S_Fade) {
      // Decals do not expire by ageing, so their lives are cleared by hand; the block's next user
      // would otherwise find the slots taken.
      for (size_t p = 0; p < blockSize; ++p) particles[b.offset + p].life = 0;
      b.count = 0;
      freeBlock(e.block);
      e.st = S_Free;
    }
  }
}

// Subtracts running totals instead of rounding each tick, so fractions are not lost: at 30 per
// second and 16 ms ticks the totals are 0.48, 0.96 and 1.44, giving 0, 0 and 1 particles.
uint64_t PfxBucket::emitCount(const Block& b, const ImplEmitter& e, uint64_t dt) const {
  uint64_t t0 = b.timeTotal;
  uint64_t t1 = t0 + dt;
  if (t1 <= t0) return 0;
  const uint64_t P = decl.prefferedTime;
  // Without a preferred time an unlooped effect is a single burst on its first tick; afterwards
  // both times clamp to 0 and nothing more comes.
  if (t0 == 0 && P == 0 && !e.isLoop) return saturateCast<uint64_t>(decl.ppsValue * 1000.f);
  if (!e.isLoop) {
    // With a preferred time of 1000, a tick from 990 to 1006 counts only its first 10 ms, and
    // later ticks count none.
    t0 = std::min(t0, P);
    t1 = std::min(t1, P);
  }
  const float rate = decl.ppsScale(t1) * decl.ppsValue;
  const int64_t a  = saturateCast<int64_t>(float(t1) * rate / 1000.f);
  const int64_t c  = saturateCast<int64_t>(float(t0) * rate / 1000.f);
  return a > c ? uint64_t(a - c) : 0;
}

// Walks the block as a ring from index 1 and fills free slots. Meeting a taken slot that was also
// the last one filled means a full round without room, and the rest of the count is dropped.
void PfxBucket::tickEmit(Block& b, ImplEmitter& e, uint64_t count) {
  size_t last    = 0;
  size_t counter = 1;
  // Particles born with no life leave their slot free, so the probe would fill it again forever
  // for a huge count: two passes bound the work of one call whatever the definition says.
  for (size_t probes = 0; count > 0 && probes < 2 * blockSize; ++probes, ++counter) {
    const size_t idx = counter % blockSize;
    ParState& ps     = particles[b.offset + idx];
    if (ps.life != 0) {
      if (idx == last) break;
      continue;
    }
    init(b, e, b.offset + idx);
    // Counts living particles only, to match the decrement when one dies.
    if (ps.life != 0) ++b.count;
    last = idx;
    --count;
  }
}

void PfxBucket::init(Block& b, ImplEmitter& e, size_t particle) {
  ParState& ps = particles[particle];
  if (decl.isDecal()) {
    // Puts the decal at about half of its life, where it stays, so its size and colour hold still.
    ps.life    = 32767;
    ps.maxLife = 65535;
  } else {
    // Stored in 16 bits as the GPU side and the saves expect: a negative draw wraps around.
    const int64_t l = saturateCast<int64_t>(randf(decl.lspPartAvg, decl.lspPartVar));
    ps.life         = uint16_t(uint64_t(l));
    ps.maxLife      = ps.life;
  }

  Vantor::Vec3 p;
  bool scaled = false;
  switch (decl.shpType) {
    case ParticleFx::EmitterType::Point:
      break;
    case ParticleFx::EmitterType::Line: {
      const float r = randf();
      // Equal coordinates, once scaled by shpDim, lie on the segment from the origin to shpDim.
      p             = {r, r, r};
      scaled        = true;
      break;
    }
    case ParticleFx::EmitterType::Box: {
      const float a = randf(), bb = randf(), c = randf();
      p      = {2 * c - 1, 2 * bb - 1, 2 * a - 1};
      scaled = true;
      break;
    }
    case ParticleFx::EmitterType::Circle: {
      const float angle = randf() * pi2;
      p                 = {std::sin(angle), 0, std::cos(angle)};
      // The square root spreads points evenly over the disc; a plain random radius would crowd the
      // centre.
      if (decl.shpIsVolume) p = p * std::sqrt(randf());
      scaled = true;
      break;
    }
    case ParticleFx::EmitterType::Sphere: {
      const float a = randf() * pi2;
      // An evenly drawn cosine gives even cover of the sphere; an evenly drawn angle would crowd
      // the poles.
      const float t = std::acos(1.f - 2.f * randf());
      p             = {std::cos(a) * std::sin(t), std::sin(a) * std::sin(t), std::cos(t)};
      if (decl.shpIsVolume) p = p * randf();
      scaled = true;
      break;
    }
    case ParticleFx::EmitterType::Mesh: {
      const PfxEmitterMesh* mesh = e.mesh != nullptr ? e.mesh : decl.shpMesh;
      const Pose* pose           = e.mesh != nullptr ? e.pose : nullptr;
      if (mesh != nullptr) {
        const Vantor::Vec3 d = mesh->randCoord(randf(), pose) - e.pos;
        p                    = mulAxes(d, e.direction);
      }
      break;
    }
  }
  if (scaled) {
    const float s = decl.shpScale(b.timeTotal);
    p             = {p.x * decl.shpDim.x * s, p.y * decl.shpDim.y * s, p.z * decl.shpDim.z * s};
  }

  if (decl.shpFOR == ParticleFx::Frame::World)
    p = p + decl.shpOffsetVec;
  else
    p = p + mulAxes(decl.shpOffsetVec, e.direction);

  Vantor::Vec3 v;
  switch (decl.dirMode) {
    case ParticleFx::Dir::Dir: {
      const float headSpread = decl.dirAngleHeadVar >= 180 ? 0.f : decl.dirAngleHeadVar;
      const float elevSpread = decl.dirAngleElevVar >= 180 ? 0.f : decl.dirAngleElevVar;
      // The quarter turn makes heading 0 at elevation 0 point along +Z.
      const float h          = (randf(decl.dirAngleHead, headSpread) + 90.f) * degToRad;
      const float el         = randf(decl.dirAngleElev, elevSpread) * degToRad;
      const Vantor::Vec3 local{std::cos(h) * std::cos(el), std::sin(el), std::sin(h) * std::cos(el)};
      v = decl.dirFOR == ParticleFx::Frame::World ? local : mulAxes(local, e.direction);
      break;
    }
    case ParticleFx::Dir::Target: {
      Vantor::Vec3 target = e.pos;
      if (decl.dirModeTargetFOR == ParticleFx::Frame::World) {
        target = decl.dirModeTargetPos;
      } else if (e.targetNpc != nullptr) {
        e.targetNpc->transform().project(target);
      }
      // p is still relative to the emitter here, so its position is added for the comparison.
      v = target - (p + e.pos);
      break;
    }
    case ParticleFx::Dir::Rand: {
      const float z     = 1.f - 2.f * randf();
      // The clamp keeps rounding from passing a negative number to the root.
      const float s     = std::sqrt(std::max(0.f, 1.f - z * z));
      const float angle = randf() * pi2;
      v                 = {s * std::cos(angle), z, s * std::sin(angle)};
      break;
    }
  }

  // Otherwise the position stays relative to the emitter, and the record building adds the block's
  // position.
  if (!decl.useEmittersFOR) p = p + e.pos;
  ps.pos           = p;
  const float len  = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A particle already at its target has no direction to normalise; it stands still.
  if (len == 0.f) {
    ps.dir = Vantor::Vec3{};
  } else {
    const float speed = randf(decl.velAvg, decl.velVar);
    ps.dir            = v * (speed / len);
  }
  ps.trail.clear();
}

// Leaves the block's count to the caller. A maxLife of 1 keeps lifeTime() from dividing by zero,
// and the empty record has no size to draw.
void PfxBucket::finalize(size_t particle) {
  ParState& ps = particles[particle];
  ps.life      = 0;
  ps.maxLife   = 1;
  ps.pos       = Vantor::Vec3{};
  ps.dir       = Vantor::Vec3{};
  ps.trail.clear();
  pfxCpu[particle] = PfxState{};
}

void PfxBucket::tick(Block& b, ImplEmitter& e, size_t particle, uint64_t dt) {
  ParState& ps = particles[particle];
  if (ps.life == 0) return;
  // Handled first, since the unsigned subtraction below would wrap: life 10 with a tick of 16.
  if (dt >= ps.life) {
    --b.count;
    finalize(particle);
    return;
  }
  ps.life = uint16_t(ps.life - dt);
  ps.pos  = ps.pos + ps.dir * float(dt);
  ps.dir  = ps.dir + decl.flyGravity * float(dt);
  if (maxTrlTime != 0) tickTrail(ps, e, dt);
}

// Points are kept in world space, oldest first. A particle that moved gains a point; one at rest
// only renews its newest, so the trail does not fill with duplicates.
void PfxBucket::tickTrail(ParState& ps, const ImplEmitter& e, uint64_t dt) {
  for (auto& t : ps.trail) t.time += dt;
  Vantor::Vec3 cur = ps.pos;
  if (decl.useEmittersFOR) cur = cur + e.pos;
  if (ps.trail.empty() || ps.trail.back().pos.x != cur.x || ps.trail.back().pos.y != cur.y ||
      ps.trail.back().pos.z != cur.z)
    ps.trail.push_back({cur, 0});
  else
    ps.trail.back().time = 0;
  // Ages fall towards the back, so the expired points form a prefix; the newest, at age 0, stays.
  size_t drop = 0;
  while (drop < ps.trail.size() && ps.trail[drop].time >= maxTrlTime) ++drop;
  ps.trail.erase(ps.trail.begin(), ps.trail.begin() + ptrdiff_t(drop));
}
