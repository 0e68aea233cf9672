/*
 * Reads a wave's tuning record and its loops, refusing a loop count the chunk cannot hold.
 */
#include "musicplayer/wavesample.h"

#include "musicplayer/riff.h"

namespace Dx8 {

void readWaveSample(Riff& chunk, WaveSample& sample, std::vector<WaveSampleLoop>& loops) {
  chunk.read(&sample, sizeof(sample));
  if (sample.cSampleLoops > chunk.remaining() / sizeof(WaveSampleLoop)) Riff::onError("read err");
  loops.assign(sample.cSampleLoops, WaveSampleLoop());
  for (size_t i = 0; i < loops.size(); ++i) {
    // Skipped only before a following record, so the last loop needs no padding after it.
    if (i > 0 && loops[i - 1].cbSize > sizeof(WaveSampleLoop))
      chunk.skip(loops[i - 1].cbSize - sizeof(WaveSampleLoop));
    chunk.read(&loops[i], sizeof(WaveSampleLoop));
  }
}

}  // namespace Dx8
