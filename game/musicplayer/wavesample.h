#pragma once

#include "musicplayer/dlsrecords.h"

#include <vector>

namespace Dx8 {

class Riff;

// A "wsmp" chunk: 20 bytes of tuning, then the loop records. Each loop record starts its own
// cbSize bytes after the previous one (at least 16 bytes on, so a bad size cannot stall).
void readWaveSample(Riff& chunk, WaveSample& sample, std::vector<WaveSampleLoop>& loops);

}  // namespace Dx8
