/*
 * Starts the running program again as a child whose sound goes to a wave file, then reads that
 * file back as samples. captureWaveOutput writes the sound library's configuration into a
 * directory named after the process id, runs the child and loads the result into memory. The
 * directory is removed before the outcome is judged, so the failure returns leave no files behind.
 * Parsing works on the copy in memory, and channelOf splits the interleaved samples afterwards.
 */
#include "waveoutput.h"

#include "childprocess.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace game_kit {

namespace {

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::optional<WaveCapture> readWave(const std::string& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return std::nullopt;
  WaveCapture w;
  bool data = false;
  // Walks the chunks after the 12-byte RIFF header. The condition guarantees a whole 8-byte chunk
  // header, so the subtraction for room below cannot wrap.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le(b + at + 4, 4);
    const uint8_t* body = b + at + 8;
    const size_t room   = bytes.size() - at - 8;
    if (std::memcmp(b + at, "fmt ", 4) == 0 && room >= 16) {
      w.channels = uint16_t(le(body + 2, 2));
      w.rate     = le(body + 4, 4);
      w.bits     = uint16_t(le(body + 14, 2));
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      // The writer may leave the size of a file it did not close at 0: take what is there.
      const size_t n = size == 0 || size > room ? room : size;
      // Whole samples only: an odd last byte is dropped, which keeps the copy inside both buffers.
      w.samples.resize(n / 2);
      std::memcpy(w.samples.data(), body, w.samples.size() * 2);
      data = true;
    }
    // With size 0 the rest was taken as samples, so going on would read sample bytes as chunk
    // headers.
    if (size == 0 && data) break;
    // Chunks are padded to even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size_t(size) + (size & 1);
  }
  if (!data || w.bits != 16) return std::nullopt;
  return w;
}

}  // namespace

std::optional<WaveCapture> captureWaveOutput(const std::string& filter, const std::string& flag,
                                             std::string& error) {
  const auto dir = std::filesystem::temp_directory_path() / ("brisveldan-wave-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out  = dir / "out.wav";
  const auto conf = dir / "alsoft.conf";
  std::ofstream(conf)
      << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = "
      << out.string() << "\n";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const ChildResult r    = runProgram(self, {"--gtest_filter=" + filter}, std::filesystem::current_path(),
                                      {{"ALSOFT_CONF", conf.string()}, {"ALSOFT_DRIVERS", "wave"}, {flag, "1"}});
  // Must come before remove_all, which deletes the file.
  const std::optional<std::string> bytes = readFile(out);
  std::filesystem::remove_all(dir);
  if (r.exitCode != 0) {
    error = "the child failed (exit " + std::to_string(r.exitCode) + ", signal " + std::to_string(r.signal) +
            "):\n" + r.out + r.err;
    return std::nullopt;
  }
  if (!bytes) {
    error = "no wave file was written";
    return std::nullopt;
  }
  auto w = readWave(*bytes);
  if (!w) error = "the wave file does not hold 16-bit samples";
  return w;
}

std::vector<float> channelOf(const WaveCapture& w, int channel) {
  std::vector<float> out;
  if (w.channels == 0) return out;
  // In stereo, channel 1 takes samples 1, 3, 5 and so on; -32768 becomes -1.
  for (size_t i = size_t(channel); i < w.samples.size(); i += w.channels)
    out.push_back(float(w.samples[i]) / 32768.0f);
  return out;
}

}  // namespace game_kit
