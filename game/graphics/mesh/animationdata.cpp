/*
 * Derives the parts of an animation's data block that are computed rather than read: the root's
 * offset per frame from the decoded samples, and the combat windows in milliseconds from the
 * script's event tags. Both steps work in place on the block. setupMoveTr needs samples and
 * nodeIndex filled first, setupEvents the events list.
 */
#include "graphics/mesh/animationdata.h"

#include "utils/saturate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

Vantor::Vec3 toVec3(const skarda::Vec3& v) {
  return {v.x, v.y, v.z};
}

bool smallComponent(float c) {
  // Written as the passing test so that NaN fails it.
  return std::fabs(c) < 0.4f;
}

void setupTime(std::vector<uint64_t>& out, const std::vector<int32_t>& frames, float fps) {
  out.resize(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) out[i] = saturateCast<uint64_t>(float(frames[i]) * 1000.f / fps);
}

bool hasFirstFrame(const skarda::MdsEventTag& e) {
  return e.type == skarda::MdsEventType::OPTIMAL_FRAME && !e.frames.empty();
}

}  // namespace

void Animation::AnimData::setupMoveTr() {
  if (nodeIndex.empty() || nodeIndex[0] != 0) return;

  const size_t count = samples.size();
  const size_t nodes = nodeIndex.size();
  if (count != 0 && count >= nodes) {
    const Vantor::Vec3 first = toVec3(samples[0].position);
    moveTr                   = toVec3(samples[count - nodes].position) - first;

    // Samples lie frame after frame, one per node. With root x at 0, 10, 20 and 30, tr becomes 0,
    // 10, 20 and moveTr 30: the last frame is left out because it doubles as the start of the next
    // cycle.
    const size_t frames = count / nodes;
    tr.resize(frames - 1);
    for (size_t i = 0; i < tr.size(); ++i) tr[i] = toVec3(samples[i * nodes].position) - first;

    for (const auto& t : tr) {
      if (!smallComponent(t.x) || !smallComponent(t.y) || !smallComponent(t.z)) {
        hasMoveTr = true;
        break;
      }
    }
  }
  if (!samples.empty()) translate = toVec3(samples[0].position);
}

void Animation::AnimData::setupEvents(float fps) {
  if (!(fps > 0.f)) return;

  // Only the hit frames at the earliest first frame are kept. Events built in code may carry no
  // frame number at all; those take no part in the pruning.
  int32_t minFrame = std::numeric_limits<int32_t>::max();
  for (const auto& e : events)
    if (hasFirstFrame(e)) minFrame = std::min(minFrame, e.frames[0]);

  // The last event is moved into the gap, so the order is lost and i stays put to test the moved
  // one. First frames 5, 9, 5 leave both 5s.
  for (size_t i = 0; i < events.size();) {
    if (hasFirstFrame(events[i]) && events[i].frames[0] != minFrame) {
      if (i + 1 != events.size()) events[i] = std::move(events.back());
      events.pop_back();
      continue;
    }
    ++i;
  }

  // setupTime overwrites its list, so of several tags of one type the last one counts.
  for (const auto& e : events) {
    switch (e.type) {
      case skarda::MdsEventType::HIT_END:
        setupTime(defHitEnd, e.frames, fps);
        break;
      case skarda::MdsEventType::PARRY_FRAME:
        setupTime(defParFrame, e.frames, fps);
        break;
      case skarda::MdsEventType::COMBO_WINDOW:
        setupTime(defWindow, e.frames, fps);
        break;
      default:
        break;
    }
  }
}
