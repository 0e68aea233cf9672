#include <vantor_kit/soundfakeproducers.h>

#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace Vantor;
using namespace VantorKit;

extern char** environ;

namespace {

constexpr const char* childFlag = "VANTOR_SOUND_WAVE_CHILD";

struct WaveFile {
  uint16_t channels = 0;
  uint16_t bits     = 0;
  uint32_t rate     = 0;
  std::vector<uint8_t> data;
};

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

WaveFile readWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WaveFile w;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le(&bytes[at + 4], 4);
    const uint8_t* body = &bytes[at + 8];
    const size_t room   = bytes.size() - at - 8;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && room >= 16) {
      w.channels = uint16_t(le(body + 2, 2));
      w.rate     = le(body + 4, 4);
      w.bits     = uint16_t(le(body + 14, 2));
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      w.data.assign(body, body + std::min<size_t>(size, room));
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

}  // namespace

// Runs only inside the process that the test below starts with the wave output configured.
TEST(SoundWaveOutput, ChildStreamsASine) {
  if (std::getenv(childFlag) == nullptr) GTEST_SKIP() << "runs in the output check's own process";
  SoundDevice dev;
  SoundEffect e = dev.load(std::make_unique<SineProducer>(44100, 2));
  e.play();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// OpenAL reads its configuration once per process, so the wave output gets a process of its own.
TEST(SoundWaveOutput, AStreamReachesTheOutput) {
  if (std::getenv(childFlag) != nullptr) GTEST_SKIP();
  const auto dir = std::filesystem::temp_directory_path() / ("vantor-wave-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out  = dir / "out.wav";
  const auto conf = dir / "alsoft.conf";
  std::ofstream(conf)
      << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = "
      << out.string() << "\n";

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ALSOFT_", 7) != 0) env.emplace_back(*e);
  env.push_back("ALSOFT_CONF=" + conf.string());
  env.push_back("ALSOFT_DRIVERS=wave");
  env.push_back(std::string(childFlag) + "=1");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self   = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=SoundWaveOutput.ChildStreamsASine";
  char* argv[]       = {self.data(), filter.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid        = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const WaveFile w = readWave(out);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(w.bits, 16);
  ASSERT_EQ(w.channels, 2);
  ASSERT_EQ(w.rate, 44100u);
  // The output runs in real time from open to close: at least the 0.6 s played, at most the child's life.
  const double written = double(w.data.size()) / (4.0 * 44100);
  EXPECT_GE(written, 0.5);
  EXPECT_LE(written, seconds + 0.2);

  // The second half of the file carries the tone: a half-scale sine has an RMS near 0.35 of full scale.
  const auto* s      = reinterpret_cast<const int16_t*>(w.data.data());
  const size_t count = w.data.size() / 2;
  double sum         = 0;
  for (size_t i = count / 2; i < count; ++i) sum += double(s[i]) * s[i];
  const double rms = std::sqrt(sum / double(count - count / 2));
  EXPECT_GT(rms, 3000.0);
}
