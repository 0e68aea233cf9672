#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/dptr.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {

class Device;
template <class T>
class Encoder;
class CommandBuffer;

// Where a recording's GPU time goes: an encoder given the timer reads the GPU clock at each debug
// marker and at its end, so every marked stretch of the work gets its time. One timer serves one
// recording at a time; its readings are there once that submission has finished.
class VANTOR_API GpuTimer final {
 public:
  struct Span {
    std::string label;
    uint64_t nanoseconds = 0;
  };

  GpuTimer() = default;
  GpuTimer(GpuTimer&&) noexcept            = default;
  GpuTimer& operator=(GpuTimer&&) noexcept = default;
  ~GpuTimer();

  // Empty on a device without a GPU clock: an encoder then records no reading.
  bool isEmpty() const { return !impl; }
  // Marks beyond the capacity (less one for the end) go uncounted into the span before them.
  uint32_t capacity() const;
  // The marked stretches of the last recording in their order, each from its marker to the next
  // (the last to the end of the recording); empty while its submission runs or when nothing was
  // marked. Reads the GPU's results once: later calls give the same spans.
  const std::vector<Span>& spans();

 private:
  explicit GpuTimer(AbstractGraphicsApi::TimestampPool* pool) : impl(pool) {}

  void start(AbstractGraphicsApi::CommandBuffer& cmd);
  void mark(AbstractGraphicsApi::CommandBuffer& cmd, std::string_view label);
  void finish(AbstractGraphicsApi::CommandBuffer& cmd);

  Detail::DPtr<AbstractGraphicsApi::TimestampPool*> impl;
  std::vector<std::string> labels;
  uint32_t written = 0;
  bool recording   = false;
  bool read        = false;
  std::vector<Span> result;

  friend class Device;
  friend class Encoder<CommandBuffer>;
};

}  // namespace Vantor
