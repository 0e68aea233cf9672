/*
 * Renders the music in steps that run from one note event or pattern end to the next. After a
 * pattern is chosen, mix repeats one cycle: stepInc measures how far it can go without a change,
 * implMix sums the sounding instruments over those frames, and stepApply releases or starts the
 * notes due at their end. sampleCursor counts frames across patterns, while patStart and patEnd
 * place the current pattern on that count. Each active note points at its entry in uniqInstr, and
 * the entry's counter of such notes keeps it from being removed too early.
 */
#include "musicplayer/mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace Dx8 {

namespace {

// The largest value stands for "no event", so std::min prefers a real distance without a special
// case.
constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

// x is the place in the curve from 0 to 1. Halfway from 0 to 1, linear gives 0.5, EXP 0.25, and
// LOG and SINE about 0.707; INSTANT holds the end value from the first frame.
float curveLevel(Shape shape, float startV, float endV, float x, bool& known) {
  known = true;
  switch (shape) {
    case DMUS_CURVES_LINEAR:
      return startV + (endV - startV) * x;
    case DMUS_CURVES_INSTANT:
      return endV;
    case DMUS_CURVES_EXP:
      return startV + (endV - startV) * x * x;
    case DMUS_CURVES_LOG:
      return startV + (endV - startV) * std::sqrt(x);
    case DMUS_CURVES_SINE:
      return startV + (endV - startV) * std::sin(x * std::numbers::pi_v<float> / 2.0f);
  }
  known = false;
  return 0.0f;
}

}  // namespace

Mixer::Mixer() {
  // Room for 2048 stereo frames; a longer stretch makes the resize in implMix allocate during
  // rendering.
  pcm.reserve(4096);
  vol.reserve(2048);
  pcmMix.reserve(4096);
}

Mixer::~Mixer() {
  SoundFont::stampFrame(sampleCursor);
  for (Active& a : active) a.parent->ptr->font.noteOff(a.ticket);
}

int64_t Mixer::toFrames(uint64_t ms) {
  // Pattern times are 32-bit at most; anything larger is clamped rather than wrapped.
  constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max() / kRate);
  // Clamping comes before the multiplication so that it can't overflow, and multiplying before
  // dividing keeps the fraction: 10 ms gives 441 frames, 1 ms gives 44.
  return int64_t(std::min(ms, kLimit)) * kRate / 1000;
}

// The bounds lie just inside the point where the truncated product would leave 16 bits. 1.0 gives
// 32767 and -1.0 gives -32767; -32768 needs a slightly larger negative sample.
int16_t Mixer::toPcm16(float x) {
  if (x < -1.0000457f) return -32768;
  if (x > 1.0000151f) return 32767;
  return int16_t(x * 32767.5f);
}

void Mixer::setMusic(const Music& m, DMUS_EMBELLISHT_TYPES e) {
  // Asking for the music already playing changes nothing, and its embellishment request is dropped
  // too.
  if (m.impl == current) return;
  nextMus = m.impl;
  embellishment.exchange(e);
}

void Mixer::setVolume(float v) {
  volume.store(v);
}

void Mixer::setMusicVolume(float v) {
  if (current) current->volume.store(v);
}

int64_t Mixer::currentPlayTime() const {
  return sampleCursor.load() * 1000 / kRate;
}

void Mixer::mix(int16_t* out, size_t frames) {
  std::fill(out, out + frames * 2, int16_t(0));
  // This reference keeps the music alive for the whole call, even when nextPattern replaces
  // current midway.
  const std::shared_ptr<Music::Internal> mus = current;
  if (!mus || mus->timeTotal == 0) {
    // An idle mixer only takes the music in; playing starts with the next call.
    current = nextMus;
    return;
  }
  checkPattern();
  while (frames > 0 && pattern) {
    const int64_t b0   = sampleCursor;
    // A step stops at the pattern's end, or at the buffer's end if that comes first.
    const int64_t rem  = std::max<int64_t>(0, std::min<int64_t>(int64_t(frames), patEnd - b0));
    const float gain   = volume.load() * mus->volume.load();
    const Step s       = stepInc(b0, rem);
    const bool anyNote = s.nextOn != kNone || s.nextOff != kNone;
    bool started       = false;

    // The frames before the event are rendered first, with the notes as they were; only then does
    // the event change them. An event due at once gives a step of 0 frames, which renders nothing.
    implMix(out, b0, size_t(s.samples), gain);
    if (anyNote) started = stepApply(b0, s);
    sampleCursor += s.samples;
    out += s.samples * 2;
    frames -= size_t(s.samples);

    bool chosen = false;
    if (!started && uniqInstr.empty() && nextNoteOn(sampleCursor, patEnd - sampleCursor) == kNone) {
      // Nothing sounds and no note is left to start: the rest of the pattern would be silence.
      // A rest inside a pattern is played out, or the notes after it would be lost.
      sampleCursor = patEnd;
      nextPattern();
      chosen = true;
    } else if (sampleCursor >= patEnd || nextMus) {
      nextPattern();
      chosen = true;
    }
    // A pass that had no frames to render and no event to apply ends the call, since repeating it
    // could loop without progress. The rest of the buffer keeps the zeros written at the start.
    if (!anyNote && chosen && rem == 0) break;
  }

  // An entry goes only when no active note points at it and its font has stopped sounding, so
  // release tails are still mixed. The list keeps the other entries at their addresses, which
  // Active::parent relies on.
  uniqInstr.remove_if([](const Instr& i) { return i.counter == 0 && !i.ptr->font.hasNotes(); });
}

void Mixer::checkPattern() {
  if (!pattern) {
    grooveCounter = 0;
    nextPattern();
    return;
  }
  const auto& list = current->pptn;
  // The playing pattern may not belong to the music now current, in which case a new choice is
  // made before rendering.
  if (std::find(list.begin(), list.end(), pattern) == list.end()) nextPattern();
}

uint8_t Mixer::getGroove(const Music::Internal& m) const {
  if (m.groove.empty()) return 0;
  return m.groove[grooveCounter.load() % m.groove.size()].bGrooveLevel;
}

void Mixer::nextPattern() {
  const std::shared_ptr<PatternList::PatternInternal> previous = pattern;
  // A pending music is taken over first, so that the choice, its groove level and a FILL or BREAK
  // come from the music that is to play.
  bool switched = false;
  if (nextMus) {
    current = std::move(nextMus);
    nextMus.reset();
    grooveCounter = 0;
    switched      = true;
  }
  const Music::Internal* m = current.get();
  pattern.reset();
  if (m == nullptr) return;
  // The first pattern with a length is the fallback, kept when no pattern below matches both
  // embellishment and groove level.
  for (const auto& p : m->pptn)
    if (p->timeTotal != 0) {
      pattern = p;
      break;
    }
  if (!pattern) return;

  const size_t count = m->pptn.size();
  size_t start       = 0;
  // The search begins after the previous pattern and wraps, so equal candidates take turns: after
  // index 2 of 3 it starts at 0. A newly taken music starts from its first pattern.
  if (!switched)
    for (size_t i = 0; i < count; ++i)
      if (m->pptn[i] == previous) {
        start = (i + 1) % count;
        break;
      }

  // Reading the request also resets it to NORMAL, so an embellishment governs one choice only.
  const DMUS_EMBELLISHT_TYPES wanted = embellishment.exchange(DMUS_EMBELLISHT_NORMAL);
  const uint8_t level                = getGroove(*m);
  for (size_t k = 0; k < count; ++k) {
    const auto& p = m->pptn[(start + k) % count];
    if (p->timeTotal == 0 || p->ptnh.wEmbellishment != wanted) continue;
    if (!m->groove.empty() && !(p->ptnh.bGrooveBottom <= level && level <= p->ptnh.bGrooveTop)) continue;
    pattern = p;
    break;
  }
  if (pattern->timeTotal != 0) ++grooveCounter;
  if (wanted != DMUS_EMBELLISHT_NORMAL) endAllNotes();

  patStart = sampleCursor;
  patEnd   = patStart + toFrames(pattern->timeTotal);
  SoundFont::stampFrame(patStart);
  // Notes at time 0 must start here, because nextNoteOn looks only at times after the cursor.
  for (const PatternList::Note& n : pattern->waves)
    if (n.at == 0) noteOn(n, patStart);
  ++variationCounter;
}

int64_t Mixer::nextNoteOn(int64_t b0, int64_t rem) const {
  const int64_t lo = b0 - patStart;
  int64_t best     = kNone;
  for (const PatternList::Note& n : pattern->waves) {
    if (n.duration == 0) continue;
    const int64_t t = toFrames(n.at);
    // The range excludes its start and includes its end. With the cursor at the pattern's start
    // and 441 frames to go, a note at 10 ms is found at distance 441, and the next look from there
    // skips it.
    if (lo < t && t <= lo + rem) best = std::min(best, t - lo);
  }
  return best;
}

int64_t Mixer::nextNoteOff(int64_t b0) const {
  int64_t best = kNone;
  // An end already passed counts as distance 0, so it is released without rendering further
  // frames.
  for (const Active& a : active) best = std::min(best, a.at > b0 ? a.at - b0 : 0);
  return best;
}

Mixer::Step Mixer::stepInc(int64_t b0, int64_t rem) const {
  Step s;
  s.nextOn        = nextNoteOn(b0, rem);
  s.nextOff       = nextNoteOff(b0);
  const int64_t c = std::min(s.nextOn, s.nextOff);
  if (c <= rem) {
    // An event exactly at the stretch's end is applied in this step: the next look-ahead begins
    // after it, so every start is applied once, at its frame.
    s.samples = c;
  } else {
    s.samples = rem;
    s.nextOn  = kNone;
    s.nextOff = kNone;
  }
  return s;
}

bool Mixer::stepApply(int64_t b0, const Step& s) {
  // When both fall on the same frame, ending notes are released before new ones start. Otherwise
  // only the nearer event is applied, and the other is found again by the next step.
  if (s.nextOff <= s.nextOn) noteOff(b0 + s.nextOff);
  if (s.nextOn <= s.nextOff) {
    noteOn(b0 + s.nextOn);
    return true;
  }
  return false;
}

void Mixer::noteOff(int64_t frame) {
  SoundFont::stampFrame(frame);
  // Notes still sounding are moved down over the ended ones in place, which keeps their order and
  // needs no second vector.
  size_t kept = 0;
  for (size_t i = 0; i < active.size(); ++i) {
    Active& a = active[i];
    if (a.at <= frame) {
      a.parent->ptr->font.noteOff(a.ticket);
      --a.parent->counter;
      continue;
    }
    if (kept != i) active[kept] = std::move(a);
    ++kept;
  }
  active.resize(kept);
}

void Mixer::endAllNotes() {
  SoundFont::stampFrame(sampleCursor);
  for (Active& a : active) {
    a.parent->ptr->font.noteOff(a.ticket);
    --a.parent->counter;
  }
  active.clear();
}

void Mixer::noteOn(int64_t frame) {
  SoundFont::stampFrame(frame);
  const int64_t offset = frame - patStart;
  bool found           = false;
  // Starts every note whose time converts to this frame. The match is exact because nextNoteOn
  // derived the frame with the same toFrames; finding none means the two disagree.
  for (const PatternList::Note& n : pattern->waves)
    if (toFrames(n.at) == offset) {
      found = true;
      noteOn(n, frame);
    }
  if (!found) throw std::runtime_error("mixer critical error");
}

bool Mixer::inVariation(const PatternList::InsInternal& ins, uint32_t dwVariation) const {
  if (ins.dwVarCount == 0) return false;
  // The counter picks one bit of the mask: with 3 variations and a counter of 7, bit 1 is tested,
  // so a mask of 2 plays and a mask of 1 doesn't.
  const uint32_t bit = variationCounter.load() % ins.dwVarCount;
  return ((dwVariation >> bit) & 1u) != 0;
}

// Callers stamp the frame first. A note outside the current variation, or one for which the font
// returns an empty ticket, leaves no entry behind.
void Mixer::noteOn(const PatternList::Note& n, int64_t frame) {
  if (n.inst == nullptr || !inVariation(*n.inst, n.dwVariation)) return;
  SoundFont::Ticket ticket = n.inst->font.noteOn(n.note, n.velosity);
  if (!ticket.impl) return;
  const int64_t end = frame + toFrames(n.duration);
  Instr* parent     = nullptr;
  for (Instr& i : uniqInstr)
    if (i.ptr == n.inst) {
      parent = &i;
      break;
    }
  if (parent == nullptr) {
    // The entry holds the pattern because ptr points into the list that owns it, and a note may
    // sound on after the music has been replaced.
    uniqInstr.push_back(Instr{n.inst, 1.0f, 0, pattern});
    parent = &uniqInstr.back();
  }
  ++parent->counter;
  active.push_back(Active{end, std::move(ticket), parent});
}

void Mixer::implMix(int16_t* out, int64_t b0, size_t n, float gain) {
  if (n == 0) return;
  pcm.resize(n * 2);
  pcmMix.resize(n * 2);
  vol.resize(n);
  std::fill(pcmMix.begin(), pcmMix.end(), 0.0f);
  for (Instr& ins : uniqInstr) {
    SoundFont& font = ins.ptr->font;
    if (!font.hasNotes()) continue;
    std::fill(pcm.begin(), pcm.end(), 0.0f);
    font.mix(pcm.data(), n);
    // Volumes and curve levels are squared into amplitudes, so 0.5 leaves a quarter of the signal.
    const float g = ins.ptr->volume * ins.ptr->volume;
    if (hasVolumeCurves(ins)) {
      volFromCurve(ins, b0, n);
      for (size_t f = 0; f < n; ++f) {
        const float v = vol[f];
        pcmMix[2 * f] += pcm[2 * f] * g * v * v;
        pcmMix[2 * f + 1] += pcm[2 * f + 1] * g * v * v;
      }
    } else {
      const float l = g * ins.volLast * ins.volLast;
      for (size_t i = 0; i < n * 2; ++i) pcmMix[i] += pcm[i] * l;
    }
  }
  for (size_t i = 0; i < n * 2; ++i) out[i] = toPcm16(pcmMix[i] * gain);
}

bool Mixer::hasVolumeCurves(const Instr& ins) const {
  for (const PatternList::Curve& c : pattern->volume)
    if (c.inst == ins.ptr && inVariation(*ins.ptr, c.dwVariation)) return true;
  return false;
}

void Mixer::volFromCurve(Instr& ins, int64_t b0, size_t n) {
  // Frames that no curve covers keep the last level. Where curves overlap, the later one in the
  // list overwrites the earlier.
  std::fill(vol.begin(), vol.end(), ins.volLast);
  const int64_t stretchEnd = b0 + int64_t(n);
  for (const PatternList::Curve& c : pattern->volume) {
    if (c.inst != ins.ptr || !inVariation(*ins.ptr, c.dwVariation)) continue;
    const int64_t s    = patStart + toFrames(c.at);
    const int64_t e    = patStart + toFrames(c.at + c.duration);
    const int64_t from = std::max(s, b0);
    const int64_t to   = std::min(e, stretchEnd);
    // Skipping empty overlaps also ensures that span below is above 0. For a curve over frames
    // 4410 to 8820 and a stretch of 1000 frames from 4000, from is 4410 and to is 5000, so
    // vol[410] to vol[999] are written.
    if (from >= to) continue;
    bool known = false;
    // Called only for the known flag; the returned level is unused.
    curveLevel(c.shape, c.startV, c.endV, 0.0f, known);
    // A shape the player does not know leaves the levels as they were.
    if (known) {
      // One loop per shape, so the frame loop carries no branch on it; the level of each frame is
      // worked out exactly as curveLevel does.
      const float span = float(e - s), rise = c.endV - c.startV, startV = c.startV, endV = c.endV;
      float* v         = vol.data() + (from - b0);
      const size_t m   = size_t(to - from);
      // The frame's place in the curve as a 32-bit count where it fits (always, but for curves of
      // more than half a day), which converts to the same float and lets the loops run in vectors.
      const bool narrow = e - s <= INT32_MAX;
      const int32_t k0  = narrow ? int32_t(from - s) : 0;
      switch (c.shape) {
        case DMUS_CURVES_LINEAR:
          if (narrow)
            for (size_t k = 0; k < m; ++k) v[k] = startV + rise * (float(k0 + int32_t(k)) / span);
          else
            for (size_t k = 0; k < m; ++k) v[k] = startV + rise * (float(from - s + int64_t(k)) / span);
          break;
        case DMUS_CURVES_INSTANT:
          std::fill_n(v, m, endV);
          break;
        case DMUS_CURVES_EXP:
          for (size_t k = 0; k < m; ++k) {
            const float x = narrow ? float(k0 + int32_t(k)) / span : float(from - s + int64_t(k)) / span;
            v[k]          = startV + rise * x * x;
          }
          break;
        default:
          for (size_t k = 0; k < m; ++k)
            v[k] = curveLevel(c.shape, startV, endV, float(from - s + int64_t(k)) / span, known);
          break;
      }
    }
    // The level of the last frame covered carries over to the next stretch and to later patterns
    // while the entry lives.
    ins.volLast = vol[size_t(to - 1 - b0)];
  }
}

}  // namespace Dx8
