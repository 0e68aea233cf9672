#pragma once

#include "alextensions.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Vantor::Detail {

// The OpenAL side of a streaming effect: one source and its buffers, filled through a callback.
// With AL_SOFT_callback_buffer the mixer calls the callback itself. Without it (OpenAL 1.19) the
// source plays a short queue of buffers that the device's StreamFeeder refills; the stream then
// behaves as a callback source would: it never reports an end, pause holds it, play resumes it,
// and a queue that ran dry is restarted while the stream should play.
//
// All members touching OpenAL expect the owning device's context current on the calling thread.
class AlStream final {
 public:
  static constexpr size_t queueLength    = 4;
  static constexpr size_t framesPerBlock = 1024;

  AlStream(const AlExtensions& ext, int format, int frequency, unsigned channels,
           AlExtensions::BufferCallbackFn callback, void* user);
  ~AlStream();
  AlStream(const AlStream&)            = delete;
  AlStream& operator=(const AlStream&) = delete;

  unsigned sourceName() const { return source; }
  unsigned firstBuffer() const { return buffers[0]; }
  // Set when the device's feeder has to keep this stream filled.
  bool needsFeeder() const { return !mixerCallback; }

  // Both take `guard`; the caller wakes the feeder afterwards, with the guard released.
  void play();
  void pause();
  bool isFinished() const { return !started.load(); }
  // Frames of the callback's blocks that the source has played through, never decreasing. Takes
  // `guard`: a refill moves the queue's head, from which OpenAL counts its offset.
  uint64_t playedFrames();

  // One refill pass: take back played buffers, fill and requeue them, restart a source that ran dry.
  // The caller holds `guard`. Allocates nothing.
  void refill();

  // Taken by every refill; the effect's destruction takes it to wait for one that is running.
  std::mutex guard;

 private:
  void deleteAll();

  const AlExtensions::BufferCallbackFn callback;
  void* const user;
  const int format;
  const int frequency;
  const int bytesPerBlock;
  const bool mixerCallback;

  unsigned source = 0;
  std::array<unsigned, queueLength> buffers{};
  std::array<unsigned, queueLength> idle{};  // generated or played buffers waiting for a refill
  size_t idleCount = 0;
  uint64_t retiredFrames = 0;  // under guard: the blocks taken back from the source
  uint64_t lastPlayed    = 0;  // under guard
  std::unique_ptr<char[]> scratch;

  bool wantPlay = false;  // under guard
  std::atomic<bool> started{false};
};

}  // namespace Vantor::Detail
