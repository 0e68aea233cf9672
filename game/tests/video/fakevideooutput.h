#pragma once

#include "ui/videowidgetsound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A sound output for one track of a playing video that plays in step with the test's clock, as the
// engine's stream does in real time: it holds `queueBlocks` blocks of `blockFrames` frames, asks the
// track for the next block each time it has played one through, and tells the track how far it has
// played. What it heard of the track it counts from its own record of the blocks.
class FakeVideoOutput {
 public:
  explicit FakeVideoOutput(VideoWidget::SoundContext& track, size_t blockFrames = 1024,
                           size_t queueBlocks = 4);
  FakeVideoOutput(const FakeVideoOutput&)            = delete;
  FakeVideoOutput& operator=(const FakeVideoOutput&) = delete;

  // Plays on for ms milliseconds of the clock; stalled, it only keeps its position.
  void play(uint64_t ms);
  void stall() { stalled = true; }

  // The track's samples in the frames played.
  uint64_t heardSamples() const;
  double heardMillis() const;
  // Blocks short of the track's samples with more of the track after them: silence inside it.
  size_t gaps() const;
  // The track's samples the output was handed.
  uint64_t handedSamples() const;

 private:
  struct Block {
    uint64_t first, frames, samples;
  };
  VideoWidget::SoundContext& track;
  VideoWidget::Sound producer;
  const size_t blockFrames, queueBlocks;
  // Kept: the counts are read after the track is gone.
  const uint64_t rate, channels;
  std::vector<Block> blocks;
  std::vector<int16_t> scratch;
  uint64_t handed = 0, played = 0, clockMs = 0;
  bool stalled = false;

  void request();
};
