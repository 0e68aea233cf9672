#pragma once

#include <stdexcept>
#include <string>

namespace Bink {

// Broken video bitstream content: the player logs it and goes on with the next frame. Every other
// failure of the decoder is a plain std::runtime_error and ends the video.
class VideoDecodingException : public std::runtime_error {
 public:
  explicit VideoDecodingException(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace Bink
