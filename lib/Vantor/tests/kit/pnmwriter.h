#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Kit {

// Raw PNM: "P5" (grey) or "P6" (RGB) with maxval 255, then the samples.
inline std::vector<uint8_t> pnmBytes(const char* magic, int w, int h, const std::vector<uint8_t>& samples) {
  const std::string head =
      std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

}  // namespace Vantor::Kit
