#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Bink {

// One decoded frame slot: four picture planes (Y, U, V, alpha) and the samples of every audio track.
class Frame {
 public:
  class Plane {
   public:
    // A plane of the visible size w x h stored with the given stride and buffer rows; all zero.
    void resize(uint32_t w, uint32_t h, uint32_t stride, uint32_t rows);

    void getPixels8x8(int x, int y, uint8_t* out) const;
    void getBlock8x8(uint32_t bx, uint32_t by, uint8_t* out) const {
      getPixels8x8(int(8 * bx), int(8 * by), out);
    }
    void putBlock8x8(uint32_t bx, uint32_t by, const uint8_t* in);
    void putScaledBlock(uint32_t bx, uint32_t by, const uint8_t* in);
    void fill(uint8_t v);

    uint8_t at(uint32_t x, uint32_t y) const { return dat[size_t(y) * strd + x]; }
    uint32_t stride() const { return strd; }
    uint32_t rows() const { return rowCount; }
    const uint8_t* data() const { return dat.data(); }
    uint8_t* data() { return dat.data(); }

    std::vector<uint8_t> dat;
    uint32_t w    = 0;
    uint32_t h    = 0;
    uint32_t strd = 0;

   private:
    uint32_t rowCount = 0;
  };

  struct Audio {
    std::vector<float> samples;
  };

  const Plane& plane(size_t i) const { return planes[i]; }
  const std::vector<float>& audio(size_t i) const { return aud[i].samples; }

  Plane planes[4];
  std::vector<Audio> aud;
};

}  // namespace Bink
