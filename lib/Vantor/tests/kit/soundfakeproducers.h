#pragma once

#include <Vantor/sound/soundproducer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace VantorKit {

// What a RecordingProducer saw; it outlives the producer, so tests can look after the effect is gone.
struct ProducerRecord {
  std::mutex sync;
  std::vector<size_t> counts;         // the frame count of every call
  std::set<std::thread::id> threads;  // the threads that called
  std::atomic<size_t> calls{0};
  std::atomic<bool> destroyed{false};
  std::atomic<size_t> callsAfterDestruction{0};

  std::vector<size_t> countsSnapshot();
};

// Writes a constant sample value and records every call.
class RecordingProducer : public Vantor::SoundProducer {
 public:
  RecordingProducer(uint16_t frequency, uint16_t channels, std::shared_ptr<ProducerRecord> record,
                    int16_t value = 1000);
  ~RecordingProducer() override;
  void renderSound(int16_t* out, size_t count) override;

 private:
  std::shared_ptr<ProducerRecord> record;
  const uint16_t channelCount;
  const int16_t value;
};

// Writes garbage into the first sample and throws, every call.
class ThrowingProducer : public Vantor::SoundProducer {
 public:
  ThrowingProducer(uint16_t frequency, uint16_t channels, std::shared_ptr<std::atomic<size_t>> calls);
  void renderSound(int16_t* out, size_t count) override;

 private:
  std::shared_ptr<std::atomic<size_t>> calls;
};

// A continuous sine tone.
class SineProducer : public Vantor::SoundProducer {
 public:
  SineProducer(uint16_t frequency, uint16_t channels, double tone = 440.0);
  void renderSound(int16_t* out, size_t count) override;

 private:
  const uint16_t rate;
  const uint16_t channelCount;
  const double tone;
  uint64_t frame = 0;
};

}  // namespace VantorKit
