#pragma once

#include <Vantor/graphics/gputimer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a benchmark's frames spend their time: the GPU time of each marked pass (from the frame's
// GPU timer) and the CPU time of each stage of the frame loop, summed over the frames measured,
// for the report at the benchmark's end.
class FrameProfile {
 public:
  struct Entry {
    std::string name;
    uint64_t nanoseconds = 0;
  };

  void clear();
  // One frame's GPU passes; a pass marked twice in a frame counts once with both times.
  void addGpuFrame(const std::vector<Vantor::GpuTimer::Span>& spans);
  void addCpu(std::string_view stage, uint64_t nanoseconds);
  void endCpuFrame() { ++cpuFrames; }

  // The lines of the report: per frame, the GPU total and then every pass, the CPU stages, each
  // with its share of its total, longest first. No line for a side with no frame measured.
  std::vector<std::string> report() const;

  const std::vector<Entry>& gpuPasses() const { return gpu; }
  const std::vector<Entry>& cpuStages() const { return cpu; }
  uint64_t gpuFrameCount() const { return gpuFrames; }
  uint64_t cpuFrameCount() const { return cpuFrames; }

 private:
  static void add(std::vector<Entry>& to, std::string_view name, uint64_t ns);
  static void describe(std::vector<std::string>& out, const char* side, std::vector<Entry> entries,
                       uint64_t frames);

  std::vector<Entry> gpu;
  std::vector<Entry> cpu;
  uint64_t gpuFrames = 0;
  uint64_t cpuFrames = 0;
};
