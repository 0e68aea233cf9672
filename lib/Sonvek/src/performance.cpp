/*
 * Queues segment changes on a musical timeline and renders that timeline into PCM.
 * DmPerformance_playSegment changes nothing at once: it stamps a message with a tick and puts it
 * in the control queue. DmPerformance_renderPcm renders up to the earliest message of the two
 * queues, applies it through DmInt_applyMessage and repeats until the next message lies beyond the
 * buffer. The position is `time` in ticks plus `time_fraction`, which turns negative when a
 * message was applied a little before its exact moment. The queues, the position and the current
 * segment, style and band are read and changed under the lock.
 */
#include "performance.h"
#include "performancemessages.h"

#include "thread/mutex.h"
#include "util/musictime.h"
#include "util/refcount.h"
#include "util/text.h"

#include <cmath>
#include <cstring>

struct DmPerformanceLock {
  DmMutex mutex;
};

namespace {

// Holds the performance's mutex for one scope. Locking can fail, so check ok() before touching
// shared state; the destructor unlocks only a mutex that was really taken.
class Locked {
 public:
  explicit Locked(DmPerformance* p)
      : mutex_(&p->lock->mutex), ok_(DmMutex_lock(mutex_) == DmResult_SUCCESS) {}
  ~Locked() {
    if (ok_) DmMutex_unlock(mutex_);
  }
  Locked(const Locked&)            = delete;
  Locked& operator=(const Locked&) = delete;
  bool ok() const { return ok_; }

 private:
  DmMutex* mutex_;
  bool ok_;
};

// With a beat of 100 ticks and 2 grids per beat, a grid is 50 ticks. The result is at least 1
// because startTime divides by it.
uint32_t boundaryLength(const DmPerformance* p, DmTiming timing) {
  DmTimeSignature signature = p->time_signature;
  uint32_t beat             = Dm_getBeatLength(signature);
  uint32_t length           = 0;
  if (timing == DmTiming_GRID)
    length = beat / (signature.grids_per_beat == 0 ? 1u : signature.grids_per_beat);
  else if (timing == DmTiming_BEAT)
    length = beat;
  else
    length = Dm_getMeasureLength(signature);
  return length == 0 ? 1 : length;
}

// Boundaries are counted from segment_start, not from tick 0. With a length of 100 and a start of
// 0, time 250 gives 300, and time 300 gives 400: only the very start of a segment counts as a
// boundary already reached.
uint32_t startTime(const DmPerformance* p, DmTiming timing) {
  if (timing != DmTiming_GRID && timing != DmTiming_BEAT && timing != DmTiming_MEASURE) return p->time;
  if (p->time == p->segment_start) return p->time;
  uint32_t length = boundaryLength(p, timing);
  return p->time + length - ((p->time - p->segment_start) % length);
}

// Music time is kept to a fraction of a tick across calls: rounding it at every call would make
// the tempo depend on the host's buffer size.
double ticksPerValue(const DmPerformance* p, uint8_t channels) {
  // Stereo takes two interleaved values per sample, so each value stands for half a sample's
  // ticks.
  return Dm_getTicksPerSample(p->time_signature, p->tempo, p->sample_rate) / channels;
}

// Interleaved values from now to `delta` ticks after `time`, truncated.
uint32_t valuesUntil(const DmPerformance* p, uint32_t delta, uint8_t channels) {
  if (delta == 0 && p->time_fraction >= 0.0) return 0;
  // A positive fraction is already rendered and shortens the way; a negative one lengthens it.
  // With delta 10, fraction 0.5 and 0.25 ticks per value, this gives 38 values.
  double values = (double(delta) - p->time_fraction) / ticksPerValue(p, channels);
  if (!(values > 0.0)) return 0;
  // Converting a double beyond the range of uint32_t is undefined, hence the clamp.
  return values >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(values);
}

void advance(DmPerformance* p, size_t values, uint8_t channels) {
  double ticks = p->time_fraction + double(values) * ticksPerValue(p, channels);
  if (ticks < 0.0) {
    p->time_fraction = ticks;
    return;
  }
  double whole = std::floor(ticks);
  p->time += whole >= double(UINT32_MAX - p->time) ? UINT32_MAX - p->time : uint32_t(whole);
  p->time_fraction = ticks - whole;
}

// A due message is applied at its own tick; what the whole values fell short of it (less than
// one value) is owed to the next stretch, so music time never runs ahead of the samples.
void reachTick(DmPerformance* p, uint32_t tick, uint8_t channels) {
  if (p->time >= tick) return;
  // At time 9 and fraction 0.9, reaching tick 10 leaves a fraction of -0.1, which valuesUntil adds
  // to the next stretch.
  double exact     = double(p->time) + p->time_fraction;
  p->time          = tick;
  p->time_fraction = exact - double(tick);
  if (p->time_fraction < -(ticksPerValue(p, channels) + 1.0))
    p->time_fraction = 0.0;  // never more than a value
}

}  // namespace

extern "C" DmResult DmPerformance_create(DmPerformance** out, uint32_t rate) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  *out    = nullptr;
  auto* p = static_cast<DmPerformance*>(Dm_alloc(sizeof(DmPerformance)));
  if (p == nullptr) return DmResult_MEMORY_EXHAUSTED;
  p->lock = static_cast<DmPerformanceLock*>(Dm_alloc(sizeof(DmPerformanceLock)));
  if (p->lock == nullptr) {
    Dm_free(p);
    return DmResult_MEMORY_EXHAUSTED;
  }
  if (DmMutex_init(&p->lock->mutex) != DmResult_SUCCESS) {
    Dm_free(p->lock);
    Dm_free(p);
    return DmResult_MUTEX_ERROR;
  }
  // From here on, a failure must undo the mutex and whichever queue was set up, in addition to
  // both allocations.
  DmResult result = DmMessageQueue_init(&p->control_queue);
  if (result == DmResult_SUCCESS) {
    result = DmMessageQueue_init(&p->music_queue);
    if (result != DmResult_SUCCESS) DmMessageQueue_free(&p->control_queue);
  }
  if (result != DmResult_SUCCESS) {
    DmMutex_destroy(&p->lock->mutex);
    Dm_free(p->lock);
    Dm_free(p);
    return result;
  }
  // Fields not assigned below, such as segment, style and band, are read later, so this relies on
  // Dm_alloc returning zeroed memory.
  DmInt_refInit(&p->reference_count);
  p->sample_rate = rate == 0 ? DmInt_DEFAULT_SAMPLE_RATE : rate;
  DmSynth_init(&p->synth, p->sample_rate);
  // These defaults hold until a tempo, command or style message replaces them.
  p->tempo          = DmInt_DEFAULT_TEMPO;
  p->groove         = 1;
  p->time_signature = DmTimeSignature{4, 4, 2};
  *out              = p;
  return DmResult_SUCCESS;
}

extern "C" DmPerformance* DmPerformance_retain(DmPerformance* performance) {
  if (performance == nullptr) return nullptr;
  DmInt_refAdd(&performance->reference_count);
  return performance;
}

extern "C" void DmPerformance_release(DmPerformance* p) {
  if (p == nullptr || DmInt_refDrop(&p->reference_count) != 0) return;
  DmMutex_destroy(&p->lock->mutex);
  Dm_free(p->lock);
  DmMessageQueue_free(&p->control_queue);
  DmMessageQueue_free(&p->music_queue);
  // DmSegment_release logs a warning for null, so a performance that is not playing must skip it.
  if (p->segment != nullptr) DmSegment_release(p->segment);
  DmStyle_release(p->style);
  DmBand_release(p->band);
  DmSynth_free(&p->synth);
  Dm_free(p);
}

extern "C" DmResult DmPerformance_playSegment(DmPerformance* p, DmSegment* segment, DmTiming timing) {
  if (p == nullptr) return DmResult_INVALID_ARGUMENT;
  if (segment != nullptr && !segment->downloaded) {
    Dm_report(DmLogLevel_ERROR, "DmPerformance: You must download the segment before playing it");
    return DmResult_INVALID_ARGUMENT;
  }
  // startTime reads the position and the time signature, which rendering changes, so the tick is
  // computed and queued under one lock.
  Locked lock(p);
  if (!lock.ok()) return DmResult_MUTEX_ERROR;
  DmMessage message{};
  message.segment.type    = DmMessage_SEGMENT;
  message.segment.segment = segment;
  message.segment.loop    = 0;
  DmMessageQueue_add(&p->control_queue, &message, startTime(p, timing), DmQueueConflict_REPLACE);
  return DmResult_SUCCESS;
}

extern "C" DmResult DmPerformance_playTransition(DmPerformance* p, DmSegment* segment,
                                                 DmEmbellishmentType embellishment, DmTiming timing) {
  if (p == nullptr || segment == nullptr) return DmResult_INVALID_ARGUMENT;
  DmStyle* style = nullptr;
  DmBand* band   = nullptr;
  DmMessage_Chord chord{};
  bool playing = false;
  {
    Locked lock(p);
    if (!lock.ok()) return DmResult_MUTEX_ERROR;
    playing = p->segment != nullptr;
    if (playing) {
      // Once the lock is released, rendering may apply a style or band change and drop the
      // performance's references. These own references keep both alive while the transition is
      // composed.
      style = DmStyle_retain(p->style);
      band  = DmBand_retain(p->band);
      chord = p->chord;
    }
  }
  // Not playing: nothing to lead over from. The lock is not recursive, so this plays after leaving it.
  if (!playing) return DmPerformance_playSegment(p, segment, timing);
  if (!segment->downloaded) {
    DmStyle_release(style);
    DmBand_release(band);
    return DmResult_INVALID_ARGUMENT;
  }
  DmSegment* transition = nullptr;
  DmResult result       = Dm_composeTransition(style, band, &chord, segment, embellishment, &transition);
  DmStyle_release(style);
  DmBand_release(band);
  if (result != DmResult_SUCCESS) return result;
  // The queued message holds its own reference, so the local one can go afterwards. playSegment
  // refuses a segment that is not marked as downloaded, which applies to the composed one too.
  result = DmPerformance_playSegment(p, transition, timing);
  DmSegment_release(transition);
  return result;
}

extern "C" DmResult DmPerformance_renderPcm(DmPerformance* p, void* buffer, size_t count,
                                            DmRenderOptions options) {
  if (p == nullptr || buffer == nullptr) return DmResult_INVALID_ARGUMENT;
  uint8_t channels = (options & DmRender_STEREO) != 0 ? 2 : 1;
  // `count` is in values, not stereo pairs, so an odd number would end in half a pair.
  if (channels == 2 && count % 2 != 0) return DmResult_INVALID_ARGUMENT;
  auto* out       = static_cast<uint8_t*>(buffer);
  size_t rendered = 0;
  {
    Locked lock(p);
    if (!lock.ok()) return DmResult_MUTEX_ERROR;
    while (rendered < count) {
      DmMessage control, music;
      bool hasControl = DmMessageQueue_get(&p->control_queue, &control);
      bool hasMusic   = DmMessageQueue_get(&p->music_queue, &music);
      if (!hasControl && !hasMusic) break;
      // On equal ticks the control queue goes first, so a change of segment, style or tempo takes
      // effect before notes due at the same moment.
      bool fromMusic        = hasMusic && (!hasControl || music.time < control.time);
      DmMessageQueue* queue = fromMusic ? &p->music_queue : &p->control_queue;
      const DmMessage& next = fromMusic ? music : control;

      uint32_t delta   = next.time > p->time ? next.time - p->time : 0;
      uint32_t samples = valuesUntil(p, delta, channels);
      if (count - rendered < samples) break;
      // Keeps left and right in step. The space left is even here, so rounding up an odd number
      // that fits cannot pass the end: 5 of 6 becomes 6.
      if (channels == 2 && samples % 2 != 0) samples += 1;
      if (samples > 0) out += DmSynth_render(&p->synth, out, samples, options);
      rendered += samples;
      advance(p, samples, channels);
      reachTick(p, next.time, channels);

      DmMessage message;
      // Copy and pop come before applying, because a segment change clears both queues and refills
      // the control queue. Popping afterwards would remove a new message.
      DmMessage_copy(&next, &message, -1);
      DmMessageQueue_pop(queue);
      DmInt_applyMessage(p, &message);
      DmMessage_free(&message);
    }
    // No message falls due in the remainder, so the position moves to the end of the buffer now
    // and the samples follow after the lock is released. A segment queued meanwhile is timed from
    // that end.
    advance(p, count - rendered, channels);
  }
  if (count > rendered) DmSynth_render(&p->synth, out, count - rendered, options);
  return DmResult_SUCCESS;
}

extern "C" void DmPerformance_setVolume(DmPerformance* performance, float volume) {
  if (performance == nullptr) return;
  DmSynth_setVolume(&performance->synth, volume);
}
