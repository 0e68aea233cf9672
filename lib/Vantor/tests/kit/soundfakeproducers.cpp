/*
 * Sound producers with known output for tests: a constant that logs its calls, a failure and a
 * sine. The recording one shares its record with the test through a shared pointer, so the
 * destroyed flag and the call log can still be read once the producer is gone. The counts and
 * threads change under the mutex, while the counters are atomic.
 */
#include "soundfakeproducers.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace VantorKit {

std::vector<size_t> ProducerRecord::countsSnapshot() {
  // The copy is made under the lock, since a push_back from a rendering thread may move the
  // vector's storage.
  std::lock_guard<std::mutex> lock(sync);
  return counts;
}

RecordingProducer::RecordingProducer(uint16_t frequency, uint16_t channels,
                                     std::shared_ptr<ProducerRecord> record, int16_t value)
    : SoundProducer(frequency, channels), record(std::move(record)), channelCount(channels), value(value) {}

RecordingProducer::~RecordingProducer() {
  record->destroyed = true;
}

void RecordingProducer::renderSound(int16_t* out, size_t count) {
  if (record->destroyed) ++record->callsAfterDestruction;
  for (size_t i = 0; i < count * channelCount; ++i) out[i] = value;
  {
    std::lock_guard<std::mutex> lock(record->sync);
    record->counts.push_back(count);
    record->threads.insert(std::this_thread::get_id());
  }
  // Raised last, so a test that sees the new number finds this call's entry already in counts.
  ++record->calls;
}

ThrowingProducer::ThrowingProducer(uint16_t frequency, uint16_t channels,
                                   std::shared_ptr<std::atomic<size_t>> calls)
    : SoundProducer(frequency, channels), calls(std::move(calls)) {}

void ThrowingProducer::renderSound(int16_t* out, size_t count) {
  ++*calls;
  if (count > 0) out[0] = 12345;
  throw std::runtime_error("producer broke");
}

SineProducer::SineProducer(uint16_t frequency, uint16_t channels, double tone)
    : SoundProducer(frequency, channels), rate(frequency), channelCount(channels), tone(tone) {}

void SineProducer::renderSound(int16_t* out, size_t count) {
  // frame carries on between calls: after 512 frames the next buffer starts at frame 512, so the
  // wave has no jump.
  for (size_t f = 0; f < count; ++f, ++frame) {
    const double v = 0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * tone * double(frame) / double(rate));
    for (uint16_t c = 0; c < channelCount; ++c) out[f * channelCount + c] = int16_t(std::lround(v));
  }
}

}  // namespace VantorKit
