#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game_kit {

// What the sound layer wrote to its wave output.
struct WaveCapture {
  uint16_t channels = 0;
  uint16_t bits     = 0;
  uint32_t rate     = 0;
  std::vector<int16_t> samples;  // interleaved, 16-bit output only
};

// The test program runs itself once more with only the test `filter`, its sound output going to a
// 16-bit stereo wave file at 44,100 Hz (the output's configuration is read once per process, so it
// gets a process of its own) and the environment variable `flag` set. Nothing when the child fails
// or writes no wave; `error` then tells why.
std::optional<WaveCapture> captureWaveOutput(const std::string& filter, const std::string& flag,
                                             std::string& error);

// One channel of an interleaved capture as floats of full scale 1.
std::vector<float> channelOf(const WaveCapture& w, int channel);

}  // namespace game_kit
