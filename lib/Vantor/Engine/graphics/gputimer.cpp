#include "gputimer.h"

namespace Vantor {

GpuTimer::~GpuTimer() = default;

uint32_t GpuTimer::capacity() const {
  return impl ? impl->capacity() : 0;
}

void GpuTimer::start(AbstractGraphicsApi::CommandBuffer& cmd) {
  labels.clear();
  result.clear();
  written   = 0;
  read      = false;
  recording = true;
  cmd.resetTimestamps(*impl);
}

void GpuTimer::mark(AbstractGraphicsApi::CommandBuffer& cmd, std::string_view label) {
  // The last reading is kept for the end of the recording.
  if (!recording || written + 1 >= impl->capacity()) return;
  cmd.writeTimestamp(*impl, written);
  labels.emplace_back(label);
  ++written;
}

void GpuTimer::finish(AbstractGraphicsApi::CommandBuffer& cmd) {
  if (!recording) return;
  recording = false;
  if (written == 0) return;
  cmd.writeTimestamp(*impl, written);
  ++written;
}

const std::vector<GpuTimer::Span>& GpuTimer::spans() {
  if (read || recording || written < 2) return result;
  std::vector<uint64_t> ns(written);
  if (!impl->read(written, ns.data())) return result;
  read = true;
  result.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    // A clock that wrapped between two readings would give an absurd span; count it as none.
    const uint64_t t = ns[i + 1] >= ns[i] ? ns[i + 1] - ns[i] : 0;
    result.push_back(Span{labels[i], t});
  }
  return result;
}

}  // namespace Vantor
