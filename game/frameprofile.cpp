/*
 * Sums named time spans into two lists, one for GPU passes and one for CPU stages, and turns each
 * into text lines averaged over that side's own frame count. Spans of one name merge as they
 * arrive, while sorting and division wait for the report, which works on copies, so gathering can
 * go on after it.
 */
#include "frameprofile.h"

#include <algorithm>
#include <cstdio>

void FrameProfile::clear() {
  gpu.clear();
  cpu.clear();
  gpuFrames = 0;
  cpuFrames = 0;
}

void FrameProfile::add(std::vector<Entry>& to, std::string_view name, uint64_t ns) {
  // A linear search keeps entries in order of first appearance, the order the stable sort falls
  // back on for equal times.
  for (Entry& e : to)
    if (e.name == name) {
      e.nanoseconds += ns;
      return;
    }
  to.push_back(Entry{std::string(name), ns});
}

void FrameProfile::addGpuFrame(const std::vector<Vantor::GpuTimer::Span>& spans) {
  // A frame without spans is not counted, so it does not pull the GPU average down.
  if (spans.empty()) return;
  for (const auto& s : spans) add(gpu, s.label.empty() ? std::string_view("(unmarked)") : s.label, s.nanoseconds);
  ++gpuFrames;
}

void FrameProfile::addCpu(std::string_view stage, uint64_t nanoseconds) {
  add(cpu, stage, nanoseconds);
}

void FrameProfile::describe(std::vector<std::string>& out, const char* side, std::vector<Entry> entries,
                            uint64_t frames) {
  if (frames == 0 || entries.empty()) return;
  uint64_t total = 0;
  for (const Entry& e : entries) total += e.nanoseconds;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.nanoseconds > b.nanoseconds; });
  // Turns summed nanoseconds into milliseconds per frame: 30,000,000 ns over 10 frames gives 3.000
  // ms.
  const double perFrame = 1e-6 / double(frames);
  char line[256];
  std::snprintf(line, sizeof(line), "Benchmark: %s per frame = %.3f ms over %llu frames", side,
                double(total) * perFrame, static_cast<unsigned long long>(frames));
  out.emplace_back(line);
  for (const Entry& e : entries) {
    // The total is 0 when the entries hold no time, and 0/0 would print as not-a-number.
    const double share = total == 0 ? 0.0 : 100.0 * double(e.nanoseconds) / double(total);
    // The name is cut at 128 characters so that the figures after it still fit into the 256-byte
    // line.
    std::snprintf(line, sizeof(line), "Benchmark: %s %.*s = %.3f ms (%.1f%%)", side, int(std::min<size_t>(e.name.size(), 128)),
                  e.name.data(), double(e.nanoseconds) * perFrame, share);
    out.emplace_back(line);
  }
}

std::vector<std::string> FrameProfile::report() const {
  std::vector<std::string> out;
  describe(out, "GPU", gpu, gpuFrames);
  describe(out, "CPU", cpu, cpuFrames);
  return out;
}
