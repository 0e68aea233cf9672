#pragma once

#include <skarda_kit/host_folder.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BinkKit {

// Runs the ffmpeg program as a black box on a file this project wrote, in a temporary folder.
class FfmpegRunner {
 public:
  FfmpegRunner()                               = default;
  FfmpegRunner(const FfmpegRunner&)            = delete;
  FfmpegRunner& operator=(const FfmpegRunner&) = delete;

  static bool available();

  // Raw planar pictures, yuv420p or yuva420p, all frames one after the other.
  std::optional<std::vector<uint8_t>> decodeVideo(const std::vector<uint8_t>& file, bool alpha);
  // Packed RGB24 pictures, all frames one after the other.
  std::optional<std::vector<uint8_t>> decodeRgb(const std::vector<uint8_t>& file);
  // Interleaved 32-bit float samples of audio track `track`.
  std::optional<std::vector<float>> decodeAudio(const std::vector<uint8_t>& file, int track);
  // Processor seconds ffmpeg's own -benchmark figure gives for decoding the video track on one
  // thread and throwing the pictures away: loading the program and opening and probing the file
  // are in it, so a caller subtracts the figure of a shorter file.
  std::optional<double> decodeSeconds(const std::vector<uint8_t>& file);

  const std::string& lastError() const { return error; }

 private:
  std::optional<std::vector<uint8_t>> run(const std::vector<uint8_t>& file, const std::string& args);
  void writeInput(const std::vector<uint8_t>& file);

  skarda_kit::HostFolder folder;
  std::string error;
};

}  // namespace BinkKit
