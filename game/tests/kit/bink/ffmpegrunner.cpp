#include "ffmpegrunner.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace BinkKit {

namespace fs = std::filesystem;

FfmpegRunner::FfmpegRunner() {
  std::string pattern = (fs::temp_directory_path() / "bink-oracle-XXXXXX").string();
  if (char* made = mkdtemp(pattern.data())) dir = made;
}

FfmpegRunner::~FfmpegRunner() {
  std::error_code ec;
  if (!dir.empty()) fs::remove_all(dir, ec);
}

bool FfmpegRunner::available() {
  return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

std::optional<std::vector<uint8_t>> FfmpegRunner::run(const std::vector<uint8_t>& file,
                                                      const std::string& args) {
  if (dir.empty()) return std::nullopt;
  const std::string in = dir + "/in.bik", out = dir + "/out.raw", log = dir + "/log.txt";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  fs::remove(out);
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -v error -y -i '" + in + "' " + args + " '" + out + "' 2>'" + log + "'";
  const int rc = std::system(cmd.c_str());
  std::ifstream l(log);
  error.assign(std::istreambuf_iterator<char>(l), std::istreambuf_iterator<char>());
  if (rc != 0) return std::nullopt;
  std::ifstream f(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::optional<std::vector<uint8_t>> FfmpegRunner::decodeRgb(const std::vector<uint8_t>& file) {
  return run(file, "-map 0:v:0 -f rawvideo -pix_fmt rgb24");
}

std::optional<std::vector<uint8_t>> FfmpegRunner::decodeVideo(const std::vector<uint8_t>& file, bool alpha) {
  return run(file, std::string("-map 0:v:0 -f rawvideo -pix_fmt ") + (alpha ? "yuva420p" : "yuv420p"));
}

std::optional<std::vector<float>> FfmpegRunner::decodeAudio(const std::vector<uint8_t>& file, int track) {
  auto bytes = run(file, "-map 0:a:" + std::to_string(track) + " -f f32le -c:a pcm_f32le");
  if (!bytes) return std::nullopt;
  std::vector<float> samples(bytes->size() / 4);
  std::memcpy(samples.data(), bytes->data(), samples.size() * 4);
  return samples;
}

}  // namespace BinkKit
