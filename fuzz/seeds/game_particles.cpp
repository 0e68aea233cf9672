// Writes the first corpus of fuzz_game_particles: a looping fire with rate keys and trails, a
// self-scaling shape with a key that changes every particle member, absurd rates and lives, and an
// empty record; each followed by a short tick schedule.
#include "seedfolder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Seed {
  std::vector<uint8_t> bytes;
  Seed& f(uint8_t sel, float v) {
    bytes.push_back(sel);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
    return *this;
  }
  Seed& t(uint8_t sel, const std::string& s) {
    bytes.push_back(sel);
    bytes.push_back(uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Seed& i(uint8_t sel, uint8_t v) {
    bytes.push_back(sel);
    bytes.push_back(v);
    return *this;
  }
  Seed& end() {
    bytes.push_back(0xFF);
    return *this;
  }
  Seed& ticks(std::initializer_list<uint16_t> steps) {
    for (uint16_t s : steps) {
      bytes.push_back(uint8_t(s));
      bytes.push_back(uint8_t(s >> 8));
    }
    return *this;
  }
};

// Selectors of the particle record: 20 floats, then 17 texts, then 7 ints (see the target).
constexpr uint8_t ppsValue = 0, ppsFps = 1, lspAvg = 11, trlFade = 17, trlWidth = 18;
constexpr uint8_t scaleKeys = 20, shpType = 21, shpDim = 25, shpScaleKeys = 26, sizeStart = 35;
constexpr uint8_t looping = 37, smooth = 38;
// Selectors of the key: 7 floats, then 10 texts, then the volume flag.
constexpr uint8_t keyVel = 2, keyLife = 3, keyDim = 7, keyTrj = 14;

void save(const std::filesystem::path& dir, const std::string& name, const Seed& s) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  save(*dir, "fire", Seed()
                         .f(ppsValue, 40)
                         .f(ppsFps, 2)
                         .t(scaleKeys, "1 0.5 2 0")
                         .i(looping, 1)
                         .i(smooth, 1)
                         .f(lspAvg, 800)
                         .f(trlFade, 0.3f)
                         .f(trlWidth, 4)
                         .t(sizeStart, "10 20")
                         .end()
                         .end()
                         .ticks({16, 16, 100, 1000, 5000}));
  save(*dir, "sphere_with_key", Seed()
                                    .f(ppsValue, 10)
                                    .t(shpType, "SPHERE")
                                    .t(shpDim, "50")
                                    .t(shpScaleKeys, "1 2 3")
                                    .end()
                                    .f(keyVel, 2)
                                    .f(keyLife, 300)
                                    .t(keyDim, "5 6 7")
                                    .t(keyTrj, "TARGET  LINE ")
                                    .end()
                                    .ticks({1, 2, 3, 65535}));
  save(*dir, "absurd", Seed()
                           .f(ppsValue, 1e30f)
                           .f(lspAvg, 3e38f)
                           .f(ppsFps, -1)
                           .t(scaleKeys, "1e38 -1e38 nan inf")
                           .end()
                           .end()
                           .ticks({65535, 65535}));
  save(*dir, "empty", Seed().end().end());
  return 0;
}
