#pragma once

// Pictures of the program's frames set against a reference: shrunk by box averages so a reference
// stays small and a stray edge pixel counts for little, then compared pixel by pixel with a
// tolerance per colour channel.
#include <Vantor/formats/pixmap.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demorun {

// 8-bit RGBA rows, top down. The alpha channel is carried but never compared: the frame's alpha
// says nothing about what the player sees.
struct Picture {
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint8_t> rgba;

  uint8_t* at(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * w + x) * 4]; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

struct PictureDifference {
  bool sameSize    = false;
  size_t differing = 0;  // pixels with a colour channel beyond the tolerance
  size_t total     = 0;
  int largest      = 0;  // the largest channel difference seen
  // Grey where the pictures differ within the tolerance (four times brighter), red beyond it.
  Picture diff;

  double fraction() const { return total == 0 ? 1.0 : double(differing) / double(total); }
};

// Any format the pixmap converts into RGBA8.
Picture pictureOf(const Vantor::Pixmap& pm);
Vantor::Pixmap pixmapOf(const Picture& pic);
// Each factor x factor block becomes its average, opaque; the columns and rows that do not fill a
// block are left out. A factor of 0 is taken as 1.
Picture shrunk(const Picture& pic, uint32_t factor);
PictureDifference comparePictures(const Picture& actual, const Picture& expected, int tolerance);
// The mean of (r + g + b) / 3 over the picture, 0..255.
double meanBrightness(const Picture& pic);

}  // namespace demorun
