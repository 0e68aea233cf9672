#include "frameprofile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Span  = Vantor::GpuTimer::Span;
using Lines = std::vector<std::string>;

// The report a benchmark ends with: per frame, each side's total and its parts, longest first,
// with their shares; a pass marked twice in a frame is one pass.
TEST(FrameProfile, ReportsEachPassAndStagePerFrameLongestFirst) {
  FrameProfile p;
  p.addGpuFrame({{"GBuffer", 2'000'000}, {"Fog", 6'000'000}, {"GBuffer", 2'000'000}});
  p.addGpuFrame({{"GBuffer", 4'000'000}, {"Fog", 6'000'000}, {"", 0}});
  p.addCpu("recording", 1'500'000);
  p.addCpu("present", 500'000);
  p.endCpuFrame();
  EXPECT_EQ(p.report(), (Lines{
                            "Benchmark: GPU per frame = 10.000 ms over 2 frames",
                            "Benchmark: GPU Fog = 6.000 ms (60.0%)",
                            "Benchmark: GPU GBuffer = 4.000 ms (40.0%)",
                            "Benchmark: GPU (unmarked) = 0.000 ms (0.0%)",
                            "Benchmark: CPU per frame = 2.000 ms over 1 frames",
                            "Benchmark: CPU recording = 1.500 ms (75.0%)",
                            "Benchmark: CPU present = 0.500 ms (25.0%)",
                        }));
}

TEST(FrameProfile, NothingMeasuredReportsNothing) {
  struct Case {
    const char* what;
    void (*fill)(FrameProfile&);
    Lines expected;
  } cases[] = {
      {"empty", [](FrameProfile&) {}, {}},
      // A frame whose GPU readings were not there (no clock, or not finished) is no frame.
      {"no spans", [](FrameProfile& p) { p.addGpuFrame({}); }, {}},
      {"stages without a finished frame", [](FrameProfile& p) { p.addCpu("recording", 5); }, {}},
      {"cleared",
       [](FrameProfile& p) {
         p.addGpuFrame({{"Sky", 1}});
         p.addCpu("recording", 1);
         p.endCpuFrame();
         p.clear();
       },
       {}},
      {"GPU side only", [](FrameProfile& p) { p.addGpuFrame({{"Sky", 1'000'000}}); },
       {"Benchmark: GPU per frame = 1.000 ms over 1 frames", "Benchmark: GPU Sky = 1.000 ms (100.0%)"}},
  };
  for (const Case& c : cases) {
    FrameProfile p;
    c.fill(p);
    EXPECT_EQ(p.report(), c.expected) << c.what;
  }
}

}  // namespace
