/*
 * Advances an attack combo from one hit to the next and answers questions about the layers a pose
 * is playing. Most answers come from a scan of lay, where a sequence's own time is the tick count
 * minus the layer's start in sAnim. Only continueCombo changes the pose; the sound and event
 * functions just hand a time span to the sequences.
 */
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/skeleton.h"
#include "utils/saturate.h"

#include <algorithm>
#include <cmath>

// Returns the sequence that was started or carried on, or null when the request had no effect on
// the animation. A null sq leaves the combo alone, while a pose with no sequence on that layer
// resets it.
const Animation::Sequence* Pose::continueCombo(const AnimationSolver& solver, const Animation::Sequence* sq,
                                               BodyState bs, uint64_t tickCount) {
  if (sq == nullptr) return nullptr;
  Layer* l = nullptr;
  for (auto& i : lay)
    if (i.seq->layer == sq->layer) {
      l = &i;
      break;
    }
  if (l == nullptr) {
    combo = {};
    return nullptr;
  }
  const Animation::Sequence* cur = l->seq;
  const auto& d                  = *cur->data;
  // Without windows and hit ends there is nothing to time a combo by, so sq is started as an
  // ordinary animation. If startAnim refuses it, the combo keeps its state.
  if (d.defWindow.empty() || d.defHitEnd.empty()) {
    if (!startAnim(solver, sq, l->comb, bs, NoHint, tickCount)) return nullptr;
    combo = {};
    return sq;
  }
  if (sq->data->defHitEnd.empty()) {
    startAnim(solver, sq, l->comb, bs, Force, tickCount);
    combo = {};
    return sq;
  }
  const size_t n = comboLength();
  // Each hit needs two entries, opening and closing time. With four entries a length of 1 still
  // fits (3 < 4), but a length of 2 does not (5 >= 4) and breaks the combo.
  if (2 * n + 1 >= d.defWindow.size()) {
    combo.setBreak();
    return nullptr;
  }
  const uint64_t t = tickCount - l->sAnim;
  // The opening time is excluded and the closing time included: for the pair 500, 700 a request at
  // 500 is too early and 501 to 700 are accepted. Outside the window, repeating the running
  // sequence breaks the combo; another sequence is merely turned down.
  if (d.defWindow[2 * n] >= t || d.defWindow[2 * n + 1] < t) {
    if (cur->name == sq->name) combo.setBreak();
    return nullptr;
  }
  if (combo.isBreak()) return nullptr;
  if (cur->name == sq->name) {
    // The sequence is not restarted. Its start is shifted so that the elapsed time equals the end
    // of hit n: at tick 5000 with a hit end of 400 it becomes 4600.
    if (n < d.defHitEnd.size()) l->sAnim = tickCount - d.defHitEnd[n];
    combo.incLen();
    return cur;
  }
  startAnim(solver, sq, l->comb, bs, Force, tickCount);
  combo = {};
  return sq;
}

// Layers play side by side, so the longest one decides. A pose without layers gives 0.
uint64_t Pose::atkTotalTime() const {
  uint64_t r = 0;
  for (const auto& l : lay) r = std::max(r, saturateCast<uint64_t>(l.seq->atkTotalTime(comboLength())));
  return r;
}

uint64_t Pose::animationTotalTime() const {
  uint64_t r = 0;
  for (const auto& l : lay) r = std::max(r, saturateCast<uint64_t>(l.seq->totalTime()));
  return r;
}

bool Pose::isDefParWindow(uint64_t tickCount) const {
  for (const auto& l : lay)
    if (l.seq->isDefParWindow(tickCount - l.sAnim)) return true;
  return false;
}

bool Pose::isDefWindow(uint64_t tickCount) const {
  for (const auto& l : lay)
    if (l.seq->isDefWindow(tickCount - l.sAnim)) return true;
  return false;
}

bool Pose::isDefence(uint64_t tickCount) const {
  for (const auto& l : lay)
    if (l.bs == BS_PARADE && l.seq->isDefWindow(tickCount - l.sAnim)) return true;
  return false;
}

// Unlike isDefence, a parade sequence with no window at all counts for its whole length.
bool Pose::isJumpBack(uint64_t tickCount) const {
  for (const auto& l : lay) {
    if (l.bs != BS_PARADE) continue;
    if (l.seq->data->defWindow.empty() || l.seq->isDefWindow(tickCount - l.sAnim)) return true;
  }
  return false;
}

bool Pose::isJumpAnim() const {
  for (const auto& l : lay)
    if (l.bs == BS_JUMP && l.seq->animCls == Animation::Transition) return true;
  return false;
}

bool Pose::isPrehit(uint64_t now) const {
  for (const auto& l : lay)
    if (l.seq->isPrehit(l.sAnim, now)) return true;
  return false;
}

bool Pose::isAttackAnim() const {
  for (const auto& l : lay)
    if (l.seq->isAttackAnim()) return true;
  return false;
}

// One busy layer is enough to say no; a pose without layers is idle.
bool Pose::isIdle() const {
  for (const auto& l : lay)
    if (!l.seq->isIdle()) return false;
  return true;
}

// Searched from the last layer down, so the latest entry in lay with movement decides and speeds
// are not summed.
Vantor::Vec3 Pose::animMoveSpeed(uint64_t tickCount, uint64_t dt) const {
  for (size_t i = lay.size(); i-- > 0;)
    if (lay[i].seq->data->hasMoveTr) return lay[i].seq->speed(tickCount - lay[i].sAnim, dt);
  return {};
}

// Picks a cell of a 3 x 3 grid, numbered from 1: the column by heading, the row by pitch. Pitch is
// negated, so a target above falls in 1 to 3, a level one in 4 to 6 and one below in 7 to 9. A
// heading difference of 40 degrees at level height gives column 3 and cell 6.
uint8_t Pose::calcAniComb(const Vantor::Vec3& dpos, float rotation) {
  constexpr float pi = 3.1415927f;
  const float h      = rotation - std::atan2(dpos.z, dpos.x) * 180.f / pi;
  const float v      = -std::atan2(dpos.y, std::sqrt(dpos.x * dpos.x + dpos.z * dpos.z)) * 180.f / pi;
  const uint8_t col  = h < -30 ? 1 : (h > 30 ? 3 : 2);
  if (v < -45) return col;
  if (v <= 45) return uint8_t(col + 3);
  return uint8_t(col + 6);
}

// Height alone decides beyond 50 units; nearer than that the angle does. An offset of (100, 40, 0)
// is about 22 degrees and gives 2, while (50, 40, 0) is about 39 degrees and gives 3.
uint8_t Pose::calcAniCombVert(const Vantor::Vec3& dpos) {
  constexpr float pi = 3.1415927f;
  if (dpos.y < -50) return 1;
  if (dpos.y > 50) return 3;
  const float e = std::atan2(dpos.y, std::sqrt(dpos.x * dpos.x + dpos.z * dpos.z)) * 180.f / pi;
  if (e < -25) return 1;
  if (e > 25) return 3;
  return 2;
}

void Pose::processSfx(Npc& npc, uint64_t tickCount) {
  for (const auto& l : lay) l.seq->processSfx(lastUpdate, l.sAnim, tickCount, &npc, nullptr);
}

void Pose::processSfx(Interactive& mob, uint64_t tickCount) {
  for (const auto& l : lay) l.seq->processSfx(lastUpdate, l.sAnim, tickCount, nullptr, &mob);
}

// The barrier moves to now on both paths, so the next call starts where this one ended. It is
// moved after the loop because every layer must see the same span. True means that event layers
// were asked, not that an event fired.
bool Pose::processEvents(uint64_t& barrier, uint64_t now, Animation::EvCount& ev) const {
  if (hasEvents == 0) {
    barrier = now;
    return false;
  }
  for (const auto& l : lay) l.seq->processEvents(barrier, l.sAnim, now, ev);
  barrier = now;
  return true;
}

// Falls back to bone 0 without a skeleton or root, and the clamp keeps a root index beyond
// maxBones inside tr.
Vantor::Matrix4x4 Pose::rootBone() const {
  const size_t i = skeleton != nullptr && !skeleton->rootNodes.empty() ? skeleton->rootNodes[0] : 0;
  return tr[std::min(i, maxBones - 1)];
}

size_t Pose::findNode(std::string_view name) const {
  if (skeleton == nullptr) return Skeleton::none;
  return skeleton->findNode(name, Skeleton::none);
}
