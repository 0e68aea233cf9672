/*
 * Writes a file to a temporary folder, runs ffmpeg on it through the shell and gives back the
 * decoded bytes, or a time. The decode methods differ mainly in the arguments they hand to run.
 * Input and output names are fixed, so each call replaces the files of the one before, and the
 * program's output is kept for lastError.
 */
#include "ffmpegrunner.h"

#include <vantor_kit/shellcommand.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace BinkKit {

namespace fs = std::filesystem;

bool FfmpegRunner::available() {
  return vantor_kit::runShell("ffmpeg -version").status == 0;
}

void FfmpegRunner::writeInput(const std::vector<uint8_t>& file) {
  // The stream closes when the function returns, so the data is on file before ffmpeg opens it.
  std::ofstream f(folder / "in.bik", std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

std::optional<std::vector<uint8_t>> FfmpegRunner::run(const std::vector<uint8_t>& file,
                                                      const std::string& args) {
  const fs::path in = folder / "in.bik", out = folder / "out.raw";
  writeInput(file);
  // Removes the previous result, so it cannot be taken for the output of this run.
  fs::remove(out);
  const std::string cmd = "ffmpeg -nostdin -hide_banner -v error -y -i " +
                          vantor_kit::shellQuoted(in.string()) + " " + args + " " +
                          vantor_kit::shellQuoted(out.string());
  const vantor_kit::ShellResult ran = vantor_kit::runShell(cmd);
  // Kept on success too, so lastError always speaks of the latest run.
  error                           = ran.output;
  if (ran.status != 0) return std::nullopt;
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
  // Four bytes make one sample; a remainder of one to three bytes is dropped.
  std::vector<float> samples(bytes->size() / 4);
  std::memcpy(samples.data(), bytes->data(), samples.size() * 4);
  return samples;
}

std::optional<double> FfmpegRunner::decodeSeconds(const std::vector<uint8_t>& file) {
  writeInput(file);
  // Unlike run, this leaves the log level alone, because the benchmark line has to appear in the
  // output.
  const std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -threads 1 -i " +
                          vantor_kit::shellQuoted((folder / "in.bik").string()) + " -map 0:v:0 -f null -";
  const vantor_kit::ShellResult ran = vantor_kit::runShell(cmd);
  error                           = ran.output;
  if (ran.status != 0) return std::nullopt;
  // "bench: utime=0.123s stime=0.004s rtime=0.130s": the processor time, which other work on a
  // shared machine adds less to than to the wall time.
  const size_t at = ran.output.rfind("bench: utime=");
  if (at == std::string::npos) return std::nullopt;
  double user = 0, system = 0;
  // Both figures must parse. The line above would give 0.123 + 0.004 = 0.127 seconds.
  if (std::sscanf(ran.output.c_str() + at, "bench: utime=%lfs stime=%lfs", &user, &system) != 2)
    return std::nullopt;
  return user + system;
}

}  // namespace BinkKit
