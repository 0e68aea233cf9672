/*
 * Answers timing questions about one animation and reports what happens as it plays. A step runs
 * from barrier to now; extractFrames turns it into an interval of sample frames, and processEvents
 * and processSfx test each tag's frame against that interval. The other queries compare elapsed
 * time with the windows and length in the data block, or read the root track for movement. Ticks
 * are unsigned and subtracted directly, so neither now nor barrier may lie before sTime.
 */
#include "graphics/mesh/animationsequence.h"

#include "graphics/mesh/animationdata.h"
#include "resources.h"
#include "utils/saturate.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"

#include <skarda/model_animation.h>
#include <skarda/vfs.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames, seconds and milliseconds all go through this: rates of 0, NaN or beyond any sense
// come from files and must not make the conversion undefined.
uint64_t frameOf(uint64_t ms, float fps) {
  return saturateCast<uint64_t>(float(ms) * fps / 1000.f);
}

uint64_t timeOf(uint64_t frame, float fps) {
  return saturateCast<uint64_t>(float(frame) * 1000.f / fps);
}

// The frame interval of one step, and whether a frame index lies in it.
struct FrameStep {
  uint64_t a = 0, b = 0;
  bool invert = false;

  // Half-open, so a frame on the border of two steps isn't counted twice. With invert set the test
  // accepts what lies outside the interval instead.
  bool crossed(uint64_t r) const { return (a <= r && r < b) != invert; }
};

// Converts a script frame to an index counted from firstFrame: with firstFrame 10, lastFrame 29
// and 20 frames, 15 gives 5 and 50 gives 19. frameClamp subtracts one from numFrames, so callers
// go through extractFrames first, which refuses an empty set.
uint64_t clampOf(const Animation::AnimData& d, int32_t frame) {
  return frameClamp(frame, d.firstFrame, d.numFrames, d.lastFrame);
}

// The character and the usable object behind the sink: sounds go to whichever is given, ground
// sounds only to a character on the ground.
class ObjectSounds final : public AnimationSoundSink {
 public:
  ObjectSounds(Npc* npc, Interactive* mob) : npc(npc), mob(mob) {}

  void emitSoundEffect(std::string_view name, float range, bool freeSlot) override {
    if (npc != nullptr) npc->emitSoundEffect(name, range, freeSlot);
    if (mob != nullptr) mob->emitSoundEffect(name, range, freeSlot);
  }
  void emitSoundGround(std::string_view name, float range, bool freeSlot) override {
    if (npc != nullptr) npc->emitSoundGround(name, range, freeSlot);
  }
  bool groundSounds() const override { return npc != nullptr && !npc->isInAir(); }

 private:
  Npc* npc;
  Interactive* mob;
};

}  // namespace

Animation::Sequence::Sequence(const skarda::MdsAnimation& hdr, std::string_view fileName)
    : Sequence(hdr, fileName, Resources::vdfsIndex()) {}

Animation::Sequence::Sequence(const skarda::MdsAnimation& hdr, std::string_view fileName,
                              const skarda::Vfs& files) {
  const skarda::VfsNode* node = files.find(fileName);
  // Without the file, data stays null, and the timing queries below read it unchecked; the caller
  // has to test data before using the sequence.
  if (node == nullptr) return;

  skarda::ModelAnimation man;
  {
    auto in = node->open_read();
    man.load(in.get());
  }

  data = std::make_shared<AnimData>();

  askName  = hdr.name;
  layer    = hdr.layer;
  flags    = hdr.flags;
  blendIn  = saturateCast<uint64_t>(hdr.blend_in * 1000.f);
  blendOut = saturateCast<uint64_t>(hdr.blend_out * 1000.f);
  next     = hdr.next;
  reverse  = hdr.direction == skarda::AnimationDirection::BACKWARD;

  data->firstFrame = uint32_t(hdr.first_frame);
  data->lastFrame  = uint32_t(hdr.last_frame);

  name            = std::move(man.name);
  // The MAN file's own layer replaces the script's, set above; the script's name survives in
  // askName.
  layer           = man.layer;
  data->fpsRate   = man.fps;
  data->numFrames = man.frame_count;
  data->nodeIndex = std::move(man.node_indices);
  data->samples   = std::move(man.samples);

  data->setupMoveTr();
}

float Animation::Sequence::totalTime() const {
  return float(data->numFrames) * 1000.f / data->fpsRate;
}

float Animation::Sequence::atkTotalTime(uint16_t comboLen) const {
  if (comboLen < data->defHitEnd.size()) return float(data->defHitEnd[comboLen]);
  return totalTime();
}

// A hit end for this combo step can finish the animation before its full length; without one only
// the length counts.
bool Animation::Sequence::isFinished(uint64_t now, uint64_t sTime, uint16_t comboLen) const {
  const uint64_t t = now - sTime;
  if (comboLen < data->defHitEnd.size() && data->defHitEnd[comboLen] < t) return true;
  return float(t) > float(data->numFrames) * 1000.f / data->fpsRate;
}

bool Animation::Sequence::canInterrupt(uint64_t now, uint64_t sTime, uint16_t comboLen) const {
  const auto& w     = data->defWindow;
  // Window bounds are stored in pairs, so combo step 1 uses entries 2 and 3.
  const uint16_t i  = uint16_t(comboLen * 2);
  const uint16_t i1 = uint16_t(i + 1);
  const uint64_t t  = now - sTime;
  if (animCls != Transition) return w.size() <= i1 || w[i] >= t || w[i1] < t;
  // A transition without a window for this step, or without hit ends altogether, can't be
  // interrupted.
  if (w.size() <= i1 || data->defHitEnd.empty()) return false;
  return w[i] < t;
}

bool Animation::Sequence::isDefParWindow(uint64_t t) const {
  const auto& p = data->defParFrame;
  return p.size() == 2 && p[0] <= t && t < p[1];
}

// t is the time since the start, as the window bounds are. An unpaired last entry is ignored.
bool Animation::Sequence::isDefWindow(uint64_t t) const {
  const auto& w = data->defWindow;
  for (size_t k = 1; k < w.size(); k += 2)
    if (w[k - 1] <= t && t < w[k]) return true;
  return false;
}

bool Animation::Sequence::isAttackAnim() const {
  for (const auto& e : data->events)
    if (e.type == skarda::MdsEventType::OPTIMAL_FRAME) return true;
  return false;
}

bool Animation::Sequence::isPrehit(uint64_t sTime, uint64_t now) const {
  if (data->numFrames == 0) return false;
  const int64_t f = saturateCast<int64_t>(float(now - sTime) * data->fpsRate / 1000.f);
  for (const auto& e : data->events) {
    if (e.type != skarda::MdsEventType::OPTIMAL_FRAME) continue;
    for (int32_t frame : e.frames)
      if (frame > f) return true;
  }
  return false;
}

// Takes the text between the first two underscores, or up to the end if there is only one:
// T_MAGRUN_2_X gives MAGRUN. A name without an underscore gives an empty string.
void Animation::Sequence::schemeName(char* out) const {
  out[0]           = '\0';
  const size_t beg = name.find('_');
  if (beg == std::string::npos) return;
  size_t end = name.find('_', beg + 1);
  if (end == std::string::npos) end = name.size();
  const size_t len = std::min<size_t>(end - beg - 1, 63);
  std::memcpy(out, name.data() + beg + 1, len);
  out[len] = '\0';
}

bool Animation::Sequence::extractFrames(uint64_t& frameA, uint64_t& frameB, bool& invert, uint64_t barrier,
                                        uint64_t sTime, uint64_t now) const {
  const uint64_t n = data->numFrames;
  if (n == 0) return false;

  uint64_t a = frameOf(barrier - sTime, data->fpsRate);
  uint64_t b = frameOf(now - sTime, data->fpsRate);
  if (a == b) return false;

  if (animCls == Loop) {
    a %= n;
    b %= n;
  } else {
    // Past the end both bounds become n, an empty interval, so a finished animation crosses
    // nothing more.
    a = std::min(a, n);
    b = std::min(b, n);
  }
  if (reverse) {
    // Mirrors the interval: of 10 frames, 2 to 4 becomes 6 to 8.
    const uint64_t ra = n - b;
    b                 = n - a;
    a                 = ra;
  }
  // The bounds are out of order when a loop has wrapped. Frames 8 to 12 of a 10-frame loop become
  // 8 and 2, swapped to 2 and 8 with invert set, so crossed accepts 0, 1, 8 and 9.
  invert = b < a;
  if (invert) std::swap(a, b);
  frameA = a;
  frameB = b;
  return true;
}

void Animation::Sequence::processEvents(uint64_t barrier, uint64_t sTime, uint64_t now, EvCount& ev) const {
  FrameStep s;
  if (!extractFrames(s.a, s.b, s.invert, barrier, sTime, now)) return;

  const AnimData& d = *data;
  for (const auto& e : d.events) {
    if (e.type == skarda::MdsEventType::OPTIMAL_FRAME) {
      // Hit tags carry a list of frames, and each one crossed counts as a hit of its own; other
      // tags have a single frame.
      for (int32_t frame : e.frames) {
        const uint64_t r = clampOf(d, frame);
        if (s.crossed(r)) processEvent(e, ev, sTime + timeOf(r, d.fpsRate));
      }
    } else {
      const uint64_t r = clampOf(d, e.frame);
      if (s.crossed(r)) processEvent(e, ev, sTime + timeOf(r, d.fpsRate));
    }
  }
  // Counted even while the character is in the air; processSfx makes that check for the sounds it
  // plays.
  for (const auto& g : d.gfx)
    if (s.crossed(clampOf(d, g.frame))) ++ev.groundSounds;
  for (const auto& m : d.mmStartAni)
    if (s.crossed(clampOf(d, m.frame))) ev.morph.push_back({m.node, m.animation});
}

void Animation::Sequence::processEvent(const skarda::MdsEventTag& e, EvCount& ev, uint64_t time) {
  using T = skarda::MdsEventType;
  switch (e.type) {
    case T::ITEM_CREATE:
    case T::ITEM_EXCHANGE: {
      EvTimed t;
      t.def     = e.type;
      t.item    = e.item;
      t.slot[0] = e.slot;
      t.time    = time;
      ev.timed.push_back(t);
      break;
    }
    case T::ITEM_INSERT:
    case T::ITEM_REMOVE:
    case T::ITEM_DESTROY:
    case T::ITEM_PLACE:
    case T::MUNITION_PLACE:
    case T::MUNITION_REMOVE:
    case T::TORCH_DRAW:
    case T::TORCH_INVENTORY:
    case T::TORCH_DROP: {
      EvTimed t;
      t.def     = e.type;
      t.slot[0] = e.slot;
      t.time    = time;
      ev.timed.push_back(t);
      break;
    }
    case T::MESH_SWAP: {
      EvTimed t;
      t.def     = e.type;
      t.slot[0] = e.slot;
      t.slot[1] = e.slot2;
      t.time    = time;
      ev.timed.push_back(t);
      break;
    }
    // If one step crosses several mode changes, the last in list order wins.
    case T::SET_FIGHT_MODE:
      ev.weaponCh = e.fight_mode;
      break;
    case T::OPTIMAL_FRAME:
      ++ev.def_opt_frame;
      break;
    default:
      // Sound draws, hit limbs and directions, and the windows: the timing queries read those.
      break;
  }
}

void Animation::Sequence::processSfx(uint64_t barrier, uint64_t sTime, uint64_t now, Npc* npc,
                                     Interactive* mob) const {
  ObjectSounds sink(npc, mob);
  processSfx(barrier, sTime, now, sink);
}

void Animation::Sequence::processSfx(uint64_t barrier, uint64_t sTime, uint64_t now,
                                     AnimationSoundSink& sink) const {
  FrameStep s;
  if (!extractFrames(s.a, s.b, s.invert, barrier, sTime, now)) return;

  const AnimData& d = *data;
  for (const auto& e : d.sfx) {
    if (s.crossed(clampOf(d, e.frame)) || uint32_t(e.frame) == d.lastFrame)
      sink.emitSoundEffect(e.name, e.range, e.empty_slot);
  }
  if (!sink.groundSounds()) return;
  for (const auto& e : d.gfx) {
    if (s.crossed(clampOf(d, e.frame))) sink.emitSoundGround(e.name, e.range, e.empty_slot);
  }
}

Vantor::Vec3 Animation::Sequence::translateXZ(uint64_t at) const {
  const AnimData& d = *data;
  if (d.numFrames == 0 || d.tr.empty()) return {};

  // On the ground a transition's track stops growing once its length is reached; loops and flying
  // animations carry on.
  if (animCls == Transition && !isFly()) at = std::min(at, timeOf(d.numFrames, d.fpsRate));

  const float f    = float(at) * d.fpsRate / 1000.f;
  const uint64_t k = saturateCast<uint64_t>(f);
  const float a    = f - std::trunc(f);
  const uint64_t c = d.tr.size();

  // tr covers one cycle and each full cycle adds moveTr. With x offsets 0, 10, 20 and moveTr 30,
  // frame 4.5 blends 10 + 30 and 20 + 30 to 45. k1 gets its own cycle count, so the blend stays
  // continuous across the seam.
  const uint64_t k1     = k + 1;
  const Vantor::Vec3 p0 = d.tr[k % c] + d.moveTr * float(k / c);
  const Vantor::Vec3 p1 = d.tr[k1 % c] + d.moveTr * float(k1 / c);
  return p0 + (p1 - p0) * a;
}

Vantor::Vec3 Animation::Sequence::speed(uint64_t at, uint64_t dt) const {
  // The distance covered during dt, not divided by it. A reversed animation reads the same track,
  // so only the sign changes.
  const Vantor::Vec3 s = translateXZ(at + dt) - translateXZ(at);
  return reverse ? -s : s;
}
