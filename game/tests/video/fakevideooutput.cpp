/*
 * Simulates a sound device on a clock moved by hand. Elapsed milliseconds become a frame position,
 * and each block played through triggers a request for another. Every request records how many
 * track samples its block carried, and the counts are worked out from those records.
 */
#include "fakevideooutput.h"

#include <algorithm>
#include <mutex>

FakeVideoOutput::FakeVideoOutput(VideoWidget::SoundContext& track, size_t blockFrames, size_t queueBlocks)
    : track(track),
      producer(track, track.sampleRate, track.numChannels),
      blockFrames(blockFrames),
      queueBlocks(queueBlocks),
      rate(track.sampleRate),
      channels(track.numChannels) {
  track.outputPosition = [this] { return played; };
  // A stream is filled as it starts to play.
  while (handed < queueBlocks * blockFrames) request();
}

void FakeVideoOutput::request() {
  uint64_t before = 0;
  {
    std::lock_guard<std::mutex> guard(track.syncSamples);
    // The counter's growth across renderSound is the block's share of the track, 0 when it was all
    // silence.
    before = track.processedSamples;
  }
  scratch.assign(blockFrames * channels, 0);
  producer.renderSound(scratch.data(), blockFrames);
  std::lock_guard<std::mutex> guard(track.syncSamples);
  blocks.push_back({handed, blockFrames, track.processedSamples - before});
  handed += blockFrames;
}

void FakeVideoOutput::play(uint64_t ms) {
  clockMs += ms;
  if (stalled) return;
  // Taken from the total clock so that rounding does not add up: at 22050 Hz, 1000 steps of 1 ms
  // reach 22050, not 22000.
  const uint64_t target = clockMs * rate / 1000;
  while (played < target) {
    // The head block ends where the queue holds all but one block more.
    const uint64_t headEnd = handed - (queueBlocks - 1) * blockFrames;
    played                 = std::min(target, headEnd);
    if (played == headEnd) request();
  }
}

uint64_t FakeVideoOutput::heardSamples() const {
  uint64_t n = 0;
  for (const Block& b : blocks) {
    if (b.first >= played) break;
    // Track samples lead their block, so silence behind them adds nothing.
    n += std::min(b.samples, (std::min(played, b.first + b.frames) - b.first) * channels);
  }
  return n;
}

double FakeVideoOutput::heardMillis() const {
  return double(heardSamples()) * 1000.0 / double(rate * channels);
}

size_t FakeVideoOutput::gaps() const {
  size_t n = 0, shortBlocks = 0;
  bool started = false;
  for (const Block& b : blocks) {
    if (b.samples > 0) {
      // Short blocks count only once later samples follow, which leaves out trailing silence.
      if (started) n += shortBlocks;
      started     = true;
      shortBlocks = 0;
    }
    if (started && b.samples < b.frames * channels) ++shortBlocks;
  }
  return n;
}

uint64_t FakeVideoOutput::handedSamples() const {
  uint64_t n = 0;
  for (const Block& b : blocks) n += b.samples;
  return n;
}
