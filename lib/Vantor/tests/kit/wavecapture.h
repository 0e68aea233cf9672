#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantor_kit {

// A RIFF wave file as OpenAL's wave output writes it.
struct WaveFile {
  uint16_t channels = 0;
  uint16_t bits     = 0;
  uint32_t rate     = 0;
  std::vector<uint8_t> data;

  // The data chunk as 16-bit samples (for bits == 16), channel-interleaved.
  std::vector<int16_t> samples() const;
};

WaveFile readWave(const std::filesystem::path& path);

// OpenAL reads its configuration once per process, so a test that listens to what reaches the
// output runs one test of this program again in a child process whose output is a wave file
// (stereo, 16 bits, 44100 Hz).
class WaveCapture {
 public:
  // True inside the child that `run` starts: only there the listening test's body runs.
  static bool isChild();

  // Runs the tests matching `filter` in a child; the file it wrote, or nothing when the child
  // failed (see `error`).
  std::optional<WaveFile> run(const std::string& filter);

  // Wall-clock seconds the child lived.
  double seconds() const { return lived; }
  const std::string& error() const { return failure; }

 private:
  double lived = 0;
  std::string failure;
};

}  // namespace vantor_kit
