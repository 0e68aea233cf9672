/*
 * Captures sound output by running tests again in a child process and reading back the wave file
 * it leaves. WaveCapture::run writes a configuration naming that file into a new temporary folder,
 * points the child at it through environment variables, parses the file and removes the folder.
 * The flag variable set there is what isChild looks for.
 */
#include "wavecapture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace vantor_kit {

const char* const WaveCapture::childFlag = "VANTOR_SOUND_WAVE_CHILD";

namespace {

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Reads little-endian from the last byte down: 44 AC 00 00 gives 44100.
uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

std::vector<int16_t> WaveFile::samples() const {
  std::vector<int16_t> out(data.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 2);
  return out;
}

WaveFile readWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WaveFile w;
  // Chunks start behind the 12-byte RIFF header; a missing or shorter file leaves the result at
  // its defaults.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le(&bytes[at + 4], 4);
    const uint8_t* body = &bytes[at + 8];
    const size_t room   = bytes.size() - at - 8;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && room >= 16) {
      w.channels = uint16_t(le(body + 2, 2));
      w.rate     = le(body + 4, 4);
      w.bits     = uint16_t(le(body + 14, 2));
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // Takes no more than the file holds, even if the size field says more.
      w.data.assign(body, body + std::min<size_t>(size, room));
    }
    // Chunks are padded to even length: a size of 5 advances by 14.
    at += 8 + size_t(size) + (size & 1);
  }
  return w;
}

bool WaveCapture::isChild() {
  return std::getenv(childFlag) != nullptr;
}

std::optional<WaveFile> WaveCapture::run(const std::string& filter) {
  // A random number and the clock keep the folders of parallel runs apart.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vantor-wave-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const auto out  = dir / "out.wav";
  const auto conf = dir / "alsoft.conf";
  // OpenAL Soft reads the file's names as UTF-8 on every platform.
  std::ofstream(conf, std::ios::binary)
      << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << utf8(out)
      << "\n";

  const auto start = std::chrono::steady_clock::now();
  std::optional<WaveFile> result;
  if (runChild(filter, {{"ALSOFT_CONF", utf8(conf)}, {"ALSOFT_DRIVERS", "wave"}, {childFlag, "1"}}))
    result = readWave(out);
  lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace vantor_kit
