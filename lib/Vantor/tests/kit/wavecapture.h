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
// (stereo, 16 bits, 44100 Hz). That output is OpenAL Soft's: Linux links it, and on Windows it
// is the OpenAL32.dll the sound layer loads, when it is OpenAL Soft (Wine brings none, so its
// users skip there: vantor_kit::openAlLibraryPresent).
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
  // Set in the child's environment: the child runs the listening test's body.
  static const char* const childFlag;

  // A variable of the child's environment on top of this process's.
  struct Setting {
    std::string name;
    std::string value;  // UTF-8
  };
  // Starts this program again with the settings, running the tests matching `filter`, and waits
  // for it; false with `failure` set when it could not be started or did not pass
  // (wavecapture_posix.cpp, wavecapture_win32.cpp). The child inherits neither OpenAL's settings
  // nor the parent's sharding.
  bool runChild(const std::string& filter, const std::vector<Setting>& settings);

  double lived = 0;
  std::string failure;
};

}  // namespace vantor_kit
