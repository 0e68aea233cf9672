#include "wavecapture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace vantor_kit {

namespace {

constexpr const char* childFlag = "VANTOR_SOUND_WAVE_CHILD";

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
    at += 8 + size_t(size) + (size & 1);
  }
  return w;
}

bool WaveCapture::isChild() {
  return std::getenv(childFlag) != nullptr;
}

std::optional<WaveFile> WaveCapture::run(const std::string& filter) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vantor-wave-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const auto out  = dir / "out.wav";
  const auto conf = dir / "alsoft.conf";
  std::ofstream(conf)
      << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = "
      << out.string() << "\n";

  // The child runs the one test it is asked for: no OpenAL settings and no sharding of the parent.
  const auto inherited = [](const char* e) {
    for (const char* p : {"ALSOFT_", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", childFlag})
      if (std::strncmp(e, p, std::strlen(p)) == 0) return false;
    return true;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (inherited(*e)) env.emplace_back(*e);
  env.push_back("ALSOFT_CONF=" + conf.string());
  env.push_back("ALSOFT_DRIVERS=wave");
  env.push_back(std::string(childFlag) + "=1");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self      = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filterArg = "--gtest_filter=" + filter;
  char* argv[]          = {self.data(), filterArg.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid        = 0;
  std::optional<WaveFile> result;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    failure = "the child could not be started";
  } else {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
      failure = "the child was lost";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failure = "the child failed";
    else
      result = readWave(out);
  }
  lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace vantor_kit
