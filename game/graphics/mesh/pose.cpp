/*
 * Plays layered animation sequences on a skeleton and turns them into bone matrices. Starting,
 * stopping and finishing sequences edit the layer list, and these edits go through onRemoveLayer
 * and onAddLayer so that the event, fly and transition counters stay in step with it.
 * processLayers swaps finished transitions for their successors; update then samples the layers in
 * ascending order into per-bone local transforms, and mkSkeleton multiplies those down the
 * hierarchy. Matrices are built only once a skeleton is set, and needToUpdate carries a pending
 * rebuild from the setters to the next update.
 */
#include "graphics/mesh/pose.h"

#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/animmath.h"
#include "graphics/mesh/skeleton.h"
#include "utils/saturate.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool hasEventData(const Animation::Sequence& s) {
  const auto& d = *s.data;
  return !d.events.empty() || !d.mmStartAni.empty() || !d.gfx.empty();
}

// Transition names are glued together from short names, so a null one has to be ruled out before
// it reaches std::string.
bool hasShort(const Animation::Sequence* s) {
  return s->shortName != nullptr;
}

}  // namespace

// Room for four layers up front, so the first additions do not reallocate the vector.
Pose::Pose() {
  lay.reserve(4);
}

// Switching skeletons throws away all samples and layers, because both refer to bones by index and
// an index means another bone in another skeleton.
void Pose::setSkeleton(const Skeleton* sk) {
  if (sk == skeleton) return;
  skeleton = sk;
  for (auto& m : tr) m.identity();
  // Bones past the fixed room keep their bind pose: nothing samples or rebuilds them.
  numBones = sk != nullptr ? std::min(sk->nodes.size(), maxBones) : 0;
  // With no samples localMatrix falls back to the bind transform of the new skeleton's nodes.
  std::fill(std::begin(hasSamples), std::end(hasSamples), S_None);
  needToUpdate = true;
  rootY        = sk != nullptr ? sk->rootTr.y : 0.f;
  if (!lay.empty()) {
    Vantor::Log::d("WARNING: ", "setSkeleton", " animation adjustment is not implemented");
    stopAllAnim();
    if (skeleton == nullptr) return;
  }
  // Builds the bind pose around the origin for now; needToUpdate is set, so the next update can
  // place it with the object matrix.
  mkSkeleton(Vantor::Matrix4x4::mkIdentity());
}

void Pose::setFlags(Flags f) {
  flag         = f;
  needToUpdate = true;
}

// Has to be mirrored exactly by onRemoveLayer for the same sequence, otherwise the counters drift
// and processLayers could return early with a transition still waiting.
void Pose::onAddLayer(const Layer& l) {
  if (hasEventData(*l.seq)) ++hasEvents;
  if (l.seq->isFly()) ++isFlyCombined;
  if (l.seq->animCls == Animation::Transition) ++hasTransitions;
  needToUpdate = true;
}

// Must run while the layer still holds its old sequence and sits in the list: the counters are
// taken from that sequence, and the loop at the end finds the layer by its address.
void Pose::onRemoveLayer(const Layer& l) {
  if (rotation == l.seq) rotation = nullptr;
  if (hasEventData(*l.seq)) --hasEvents;
  if (l.seq->isFly()) --isFlyCombined;
  if (l.seq->animCls == Animation::Transition) --hasTransitions;
  // Old makes the next sampling copy base into prev, so the layer that takes the bone over blends
  // from the transform last shown instead of jumping.
  for (uint32_t idx : l.seq->data->nodeIndex)
    if (idx < numBones && hasSamples[idx] == S_Valid) hasSamples[idx] = S_Old;
  for (auto& other : lay) {
    if (&other == &l) break;
    // Restarts the blend of the layers below. updateFrame computes (now - sAnim) - sBlend, which
    // becomes now - lastUpdate: with sAnim 100 and lastUpdate 400, sBlend is 300 and at tick 450
    // the blend is 50 ticks old.
    other.sBlend = lastUpdate - other.sAnim;
  }
}

// Stable and in place: a pose has a handful of layers, and std::stable_sort would take a buffer
// from the heap.
void Pose::sortLayers() {
  // Ascending order matters because update samples from the front, so a higher layer overwrites
  // the bones it shares with a lower one.
  for (size_t i = 1; i < lay.size(); ++i) {
    const Layer l = lay[i];
    size_t j      = i;
    for (; j > 0 && lay[j - 1].seq->layer > l.seq->layer; --j) lay[j] = lay[j - 1];
    lay[j] = l;
  }
}

void Pose::addLayer(const Animation::Sequence* seq, BodyState bs, uint8_t comb, uint64_t tickCount) {
  if (seq == nullptr) return;
  Layer l;
  l.seq   = seq;
  l.sAnim = tickCount;
  l.comb  = comb;
  l.bs    = bs;
  lay.push_back(l);
  // Counted before sorting, since afterwards lay.back() may be a different layer.
  onAddLayer(lay.back());
  sortLayers();
}

// A layer number holds one sequence at a time here: a free number gets a new layer, an occupied
// one is replaced, usually by way of a transition. True means the request was taken or is already
// playing; false means a null sequence, a running one that may not be interrupted, or an item
// interaction that has to wind down first.
bool Pose::startAnim(const AnimationSolver& solver, const Animation::Sequence* sq, uint8_t comb, BodyState bs,
                     StartHint hint, uint64_t tickCount) {
  if (sq == nullptr) return false;
  // 0 stands for the sequence itself and n for comb[n - 1], so the size is the largest usable
  // value: a request of 5 with three variants becomes 3.
  const uint8_t c = uint8_t(std::min<size_t>(comb, sq->comb.size()));
  Layer* l        = nullptr;
  for (auto& i : lay)
    if (i.seq->layer == sq->layer) {
      l = &i;
      break;
    }
  if (l == nullptr) {
    addLayer(sq, bs, c, tickCount);
    return true;
  }
  const bool same = l->seq == sq && l->comb == c;
  // Finished for good: the end is reached, nothing is named to follow and it does not loop. Such a
  // sequence can be replaced without Force and can be started again.
  const bool done = l->seq->isFinished(tickCount, l->sAnim, combo.len()) && l->seq->next.empty() &&
                    l->seq->animCls != Animation::Loop;
  // Asking again for what already plays must not rewind it, so only the body state is refreshed.
  if (same && !done) {
    l->bs = bs;
    return true;
  }
  if (hint != Force && !(l->seq->canInterrupt(tickCount, l->sAnim, combo.len()) || done)) return false;

  if (l->bs == BS_ITEMINTERACT) {
    stopItemStateAnim(solver, tickCount);
    return false;
  }
  const Animation::Sequence* next = sq;
  BodyState newBs                 = bs;
  // A swim layer started on this very tick is replaced directly, with no search for a transition
  // between the two.
  if (!(l->sAnim == tickCount && l->bs == BS_SWIM && bs == BS_SWIM)) {
    const Animation::Sequence* g  = l->seq;
    const Animation::Sequence* tr = nullptr;
    // Tries the most specific name first: from RUN to WALK it looks for T_RUN_2_WALK, and the
    // STAND forms below are only a fallback.
    if (hasShort(g) && hasShort(sq))
      tr = solver.solveFrm(std::string("T_") + g->shortName + "_2_" + sq->shortName);
    if (tr == nullptr && hasShort(sq) && l->bs == BS_STAND)
      tr = solver.solveFrm(std::string("T_STAND_2_") + sq->shortName);
    if (tr == nullptr && hasShort(g) && bs == BS_STAND) {
      tr = solver.solveFrm(std::string("T_") + g->shortName + "_2_STAND");
      // The way back to standing keeps the old body state while the transition plays.
      if (tr != nullptr) newBs = l->bs;
    }
    if (tr != nullptr) next = tr;
  }
  onRemoveLayer(*l);
  l->seq    = next;
  l->sAnim  = tickCount;
  // Zero counts the blend from the start of the new sequence.
  l->sBlend = 0;
  l->comb   = c;
  l->bs     = newBs;
  onAddLayer(*l);
  return true;
}

// An empty name matches every layer. An item interaction whose state is not 0 is kept even when
// its name matches, so that it can only leave through its own steps.
bool Pose::stopAnim(std::string_view name) {
  bool removed = false;
  size_t out   = 0;
  for (size_t i = 0; i < lay.size(); ++i) {
    const bool keep =
        (!name.empty() && lay[i].seq->name != name) || (lay[i].bs == BS_ITEMINTERACT && itemUseSt != 0);
    if (!keep) {
      onRemoveLayer(lay[i]);
      removed = true;
      continue;
    }
    // Survivors move down in order, so the list stays sorted without another pass.
    lay[out++] = lay[i];
  }
  lay.resize(out);
  return removed;
}

bool Pose::stopWalkAnim() {
  bool removed = false;
  size_t out   = 0;
  for (size_t i = 0; i < lay.size(); ++i) {
    const BodyState b = lay[i].bs;
    if (b == BS_WALK || b == BS_SNEAK || b == BS_RUN || b == BS_SPRINT) {
      onRemoveLayer(lay[i]);
      removed = true;
      continue;
    }
    lay[out++] = lay[i];
  }
  lay.resize(out);
  return removed;
}

// Tests the flag bit alone: BS_WALK and BS_STAND carry it and are removed, BS_RUN does not and
// stays.
void Pose::interrupt() {
  size_t out = 0;
  for (size_t i = 0; i < lay.size(); ++i) {
    if ((lay[i].bs & BS_FLAG_INTERRUPTABLE) != 0) {
      onRemoveLayer(lay[i]);
      continue;
    }
    lay[out++] = lay[i];
  }
  lay.resize(out);
}

void Pose::stopAllAnim() {
  for (auto& l : lay) onRemoveLayer(l);
  lay.clear();
}

void Pose::processLayers(const AnimationSolver& solver, uint64_t tickCount) {
  // Only transition layers advance here, so without one the whole pass can be skipped.
  if (hasTransitions == 0) return;
  bool reorder = false;
  size_t out   = 0;
  for (size_t i = 0; i < lay.size(); ++i) {
    Layer& l = lay[i];
    if (l.seq->animCls == Animation::Transition && l.seq->isFinished(tickCount, l.sAnim, combo.len())) {
      const Animation::Sequence* next = solveNext(solver, l);
      // Getting the same sequence back means the layer holds its last frame, so its start time is
      // left alone.
      if (next != l.seq) {
        needToUpdate                   = true;
        const Animation::Sequence* old = l.seq;
        const bool wasRotation         = rotation == old;
        onRemoveLayer(l);
        if (next == nullptr) continue;
        // onRemoveLayer has just cleared rotation, so the mark is handed on to the successor.
        if (wasRotation) rotation = next;
        const uint32_t st = l.bs & 0x1F;
        // Stumble and parade last only as long as their own sequence; the follow-up must not
        // inherit the state.
        if (st == (BS_STUMBLE & 0x1F) || st == (BS_PARADE & 0x1F)) l.bs = BS_NONE;
        l.seq   = next;
        l.sAnim = tickCount;
        onAddLayer(l);
        if (next->layer != old->layer) reorder = true;
      }
    }
    if (out != i) lay[out] = l;
    ++out;
  }
  lay.resize(out);
  // A successor on another layer number may break the order, and sorting waits until the loop no
  // longer holds references into the list.
  if (reorder) sortLayers();
}

// Picks what follows a layer. An item interaction walks one state at a time towards its
// destination and records the step; a rotation repeats itself; anything else follows the solver.
// Null ends the layer in processLayers.
const Animation::Sequence* Pose::solveNext(const AnimationSolver& solver, const Layer& l) {
  const Animation::Sequence* sq = l.seq;
  if ((l.bs & BS_ITEMINTERACT) == BS_ITEMINTERACT && itemUseSt != itemUseDestSt) {
    const int n = itemUseSt < itemUseDestSt ? itemUseSt + 1 : itemUseSt - 1;
    char scheme[64];
    sq->schemeName(scheme);
    char name[160];
    // Going down, a direct exit to standing is preferred: from state 1 towards -1 it tries
    // T_x_S1_2_STAND, then T_x_S1_2_S0.
    if (itemUseSt > itemUseDestSt) {
      std::snprintf(name, sizeof(name), "T_%s_S%d_2_STAND", scheme, int(itemUseSt));
      if (const auto* r = solver.solveFrm(name)) {
        itemUseSt = n;
        return r;
      }
    }
    std::snprintf(name, sizeof(name), "T_%s_S%d_2_S%d", scheme, int(itemUseSt), n);
    if (const auto* r = solver.solveFrm(name)) {
      itemUseSt = n;
      return r;
    }
    // With no step available, a real destination keeps the current sequence, while a negative one
    // lets the layer end.
    if (itemUseDestSt >= 0) return sq;
    itemUseSt = n;
    return nullptr;
  }
  if (sq == rotation) return sq;
  return solver.solveNext(*sq);
}

const Animation::Sequence* Pose::setAnimItem(const AnimationSolver& solver, Npc& npc, std::string_view scheme,
                                             int state) {
  const auto* sq = solver.solveFrm("T_" + std::string(scheme) + "_STAND_2_S0");
  if (!startAnim(solver, sq, 0, BS_ITEMINTERACT, NoHint, npc.world().tickCount())) return nullptr;
  itemUseSt     = 0;
  itemUseDestSt = state;
  return sq;
}

bool Pose::stopItemStateAnim(const AnimationSolver& solver, uint64_t tickCount) {
  if (itemUseSt < 0) return true;
  // -1 lies below every usable state, so solveNext steps downwards from here on.
  itemUseDestSt = -1;
  for (auto& l : lay) {
    if (l.bs != BS_ITEMINTERACT) continue;
    const auto* next = solveNext(solver, l);
    if (next == nullptr) continue;
    onRemoveLayer(l);
    l.sAnim = tickCount;
    l.seq   = next;
    onAddLayer(l);
  }
  return true;
}

void Pose::setAnimRotate(const AnimationSolver& solver, Npc& npc, WeaponState fightMode, uint8_t turn,
                         int dir) {
  if (dir == 0) {
    if (rotation != nullptr && stopAnim(rotation->name)) rotation = nullptr;
    return;
  }
  // Turning is for standing characters. A running turn has only BS_FLAG_FREEHANDS, which is less
  // than BS_STAND, so the standing layer still decides bodyState.
  if (lay.empty() || bodyState() != BS_STAND) return;
  AnimationSolver::Anim anim = dir < 0 ? AnimationSolver::RotL : AnimationSolver::RotR;
  if (turn == AnimationSolver::Whirl) anim = dir < 0 ? AnimationSolver::WhirlL : AnimationSolver::WhirlR;
  const auto* sq = solver.solveAnim(anim, fightMode, npc.wlkMode, *this);
  if (rotation != nullptr) {
    if (sq == nullptr) {
      stopAnim(rotation->name);
      return;
    }
    if (sq->name == rotation->name) return;
    // A copy: the stop clears rotation while it looks for the name.
    const std::string name = rotation->name;
    if (!stopAnim(name)) return;
  } else if (sq == nullptr) {
    return;
  }
  if (startAnim(solver, sq, 0, BS_FLAG_FREEHANDS, NoHint, npc.world().tickCount())) rotation = sq;
}

void Pose::setObjectMatrix(const Vantor::Matrix4x4& obj, bool sync) {
  // A bitwise compare, so an object that has not moved costs no rebuild.
  if (std::memcmp(obj.data(), pos.data(), sizeof(float) * 16) == 0) return;
  pos = obj;
  if (sync)
    mkSkeleton(pos);
  else
    needToUpdate = true;
}

bool Pose::update(uint64_t tickCount, bool force) {
  if (lay.empty()) {
    const bool ret = needToUpdate;
    // Without layers only a pending change or the very first update rebuilds the bones.
    if ((needToUpdate || lastUpdate == 0) && skeleton != nullptr) mkSkeleton(pos);
    needToUpdate = false;
    lastUpdate   = tickCount;
    return ret;
  }
  if (tickCount == lastUpdate && !force) return false;
  bool changed = false;
  for (const auto& l : lay) {
    const Animation::Sequence* s = l.seq;
    if (l.comb != 0 && l.comb <= s->comb.size() && s->comb[l.comb - 1] != nullptr) s = s->comb[l.comb - 1];
    // A one-frame sequence yields the same sample at any time, so it is sampled only while an
    // update is pending.
    if (s->data->numFrames != 1 || needToUpdate)
      changed |= updateFrame(*s, l.bs, l.sBlend, lastUpdate, l.sAnim, tickCount);
  }
  lastUpdate   = tickCount;
  needToUpdate = changed;
  if ((changed || force) && skeleton != nullptr) mkSkeleton(pos);
  return changed;
}

bool Pose::updateFrame(const Animation::Sequence& s, BodyState bs, uint64_t sBlend, uint64_t /*barrier*/,
                       uint64_t sTime, uint64_t now) {
  const auto& d    = *s.data;
  const size_t k   = d.nodeIndex.size();
  const size_t cnt = d.samples.size();
  // Samples are stored frame after frame with one entry per node, so the count must be a multiple
  // of k.
  if (d.numFrames == 0 || k == 0 || cnt % k != 0) return false;
  // A block whose header claims more frames than it has samples would be read past its end.
  if (cnt / k < d.numFrames) return false;

  const uint64_t t  = now - sTime;
  // Position in thousandths of a frame: 100 ticks at a rate of 25 give 2500, which is frame 2
  // mixed halfway with frame 3.
  const uint64_t f  = saturateCast<uint64_t>(float(t) * d.fpsRate);
  const float a     = float(f % 1000) / 1000.f;
  const uint64_t q  = f / 1000;
  const uint64_t nf = d.numFrames;
  uint64_t frameA   = 0;
  uint64_t frameB   = 0;
  if (s.animCls == Animation::Loop) {
    frameA = q % nf;
    frameB = (q + 1) % nf;
  } else {
    // Anything but a loop stops on its last frame, where both indices meet and the mix no longer
    // changes.
    frameA = std::min(q, nf - 1);
    frameB = q == UINT64_MAX ? nf - 1 : std::min(q + 1, nf - 1);
  }
  if (s.reverse) {
    // Mirrors both frames: out of ten, 2 and 3 become 7 and 6.
    frameA = nf - 1 - frameA;
    frameB = nf - 1 - frameB;
  }
  const uint64_t blendMax = std::max(s.blendIn, s.blendOut);
  const uint64_t blend    = t - sBlend;
  const bool rootFromY    = bs == BS_CLIMB || bs == BS_SWIM || bs == BS_DIVE || bs == BS_JUMP;

  for (size_t i = 0; i < k; ++i) {
    const uint32_t idx = d.nodeIndex[i];
    if (idx >= numBones) continue;
    auto smp = mix(d.samples[frameA * k + i], d.samples[frameB * k + i], a);
    // In these states the first node takes the skeleton's root height instead of the animated one.
    if (i == 0 && rootFromY) smp.position.y = rootY;
    switch (hasSamples[idx]) {
      case S_None:
        hasSamples[idx] = S_Old;
        // A bone sampled for the first time has nothing to blend from and takes the sample as it
        // is.
        base[idx]       = smp;
        break;
      case S_Old:
        hasSamples[idx] = S_Valid;
        prev[idx]       = base[idx];
        [[fallthrough]];
      case S_Valid:
        // Also keeps the division below from a zero blendMax. With 50 of 200 ticks gone, a quarter
        // of the new sample is mixed in.
        if (blend < blendMax)
          base[idx] = mix(prev[idx], smp, float(blend) / float(blendMax));
        else
          prev[idx] = base[idx] = smp;
        break;
    }
  }
  return true;
}

Vantor::Matrix4x4 Pose::localMatrix(size_t i) const {
  if (hasSamples[i] != S_None) return mkMatrix(base[i]);
  return skeleton->nodes[i].tr;
}

Vantor::Vec3 Pose::mkBaseTranslation() const {
  if (numBones == 0) return {};
  const Vantor::Matrix4x4 m = rootNode();
  const float y             = (flag & NoTranslation) != 0 ? -m.at(3, 1) : 0.f;
  // Cancels the root's sideways offset, and its height only with NoTranslation: a root at (3, 90,
  // 5) gives (-3, 0, -5), or (-3, -90, -5) with the flag.
  return {-m.at(3, 0), y, -m.at(3, 2)};
}

Vantor::Matrix4x4 Pose::rootNode() const {
  const size_t i = skeleton != nullptr && !skeleton->rootNodes.empty() ? skeleton->rootNodes[0] : 0;
  if (skeleton == nullptr || i >= numBones) return Vantor::Matrix4x4::mkIdentity();
  return localMatrix(i);
}

// Has to follow right after the bone's own matrix and come before its children are built, so that
// they inherit the turn.
void Pose::applyHeadRotation(size_t i) {
  if (i != skeleton->BIP01_HEAD || (headRotX == 0 && headRotY == 0)) return;
  tr[i].rotateOY(headRotY);
  tr[i].rotateOX(headRotX);
}

void Pose::mkSkeleton(const Vantor::Matrix4x4& mt) {
  if (skeleton == nullptr) return;
  Vantor::Matrix4x4 m = mt;
  m.translate(mkBaseTranslation());
  const auto& nodes = skeleton->nodes;
  if (skeleton->ordered) {
    for (size_t i = 0; i < numBones; ++i) {
      // An ordered skeleton must list parents before children, so tr[p] is already final here.
      const size_t p = nodes[i].parent;
      tr[i]          = (p < numBones ? tr[p] : m) * localMatrix(i);
      applyHeadRotation(i);
    }
    return;
  }
  // Parents before children from every root; a parent outside the bones counts as none. Cycles
  // and nodes that are their own parent are never reached, as in the skeleton's own pass.
  size_t stack[maxBones];
  size_t top = 0;
  for (size_t r = 0; r < numBones; ++r) {
    if (nodes[r].parent < numBones) continue;
    tr[r] = m * localMatrix(r);
    applyHeadRotation(r);
    stack[top++] = r;
    while (top > 0) {
      const size_t p = stack[--top];
      // Children pushed from the last, so they come off in index order.
      for (size_t c = numBones; c-- > 0;) {
        if (nodes[c].parent != p || c == p) continue;
        tr[c] = tr[p] * localMatrix(c);
        applyHeadRotation(c);
        if (top < maxBones) stack[top++] = c;
      }
    }
  }
}

void Pose::setHeadRotation(float dx, float dz) {
  headRotX = dx;
  headRotY = dz;
}

// Drops the modifier bits and takes the largest value over the layers, so flags outweigh state
// numbers: BS_STAND (0x18000) beside BS_RUN (3) gives BS_STAND.
BodyState Pose::bodyState() const {
  uint32_t b = BS_NONE;
  for (const auto& l : lay) b = std::max<uint32_t>(b, l.bs & 0x1801F);
  return BodyState(b);
}

bool Pose::hasState(BodyState s) const {
  for (const auto& l : lay)
    if (l.bs == s) return true;
  return false;
}

// Compares the modifier and flag bits as a whole: BS_WALK matches BS_FLAG_INTERRUPTABLE, but
// BS_STAND does not, as it has the free-hands bit too.
bool Pose::hasStateFlag(BodyState f) const {
  for (const auto& l : lay)
    if ((l.bs & 0x18F80) == uint32_t(f)) return true;
  return false;
}

bool Pose::isInAnim(std::string_view name) const {
  for (const auto& l : lay)
    if (l.seq->name == name) return true;
  return false;
}

bool Pose::isInAnim(const Animation::Sequence* sq) const {
  for (const auto& l : lay)
    if (l.seq == sq) return true;
  return false;
}

// Needs exactly one layer, so a gesture or turn on top already makes this false.
bool Pose::isStanding() const {
  if (lay.size() != 1) return false;
  const auto& s = *lay[0].seq;
  if (s.animCls == Animation::Transition) return false;
  if (s.isIdle()) return true;
  static constexpr std::string_view names[] = {
      "S_RUN",     "S_WALK",    "S_1HRUN",    "S_2HRUN",  "S_MAGRUN",  "S_BOWRUN", "S_FISTRUN",
      "S_CBOWRUN", "S_MAGWALK", "S_FISTWALK", "S_1HWALK", "S_BOWWALK", "S_2HWALK", "S_CBOWWALK",
  };
  for (auto n : names)
    if (s.name == n) return true;
  return false;
}
