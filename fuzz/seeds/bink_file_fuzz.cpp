// Seed corpus: synthetic streams of every kind, with alpha and audio.
#include <fstream>
#include <string>

#include <game_kit/bink/samplestreams.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace BinkKit;
  const StreamOptions streams[] = {
      {16, 16, 2, StreamKind::Mixed, false, false, 1},
      {40, 24, 3, StreamKind::Mixed, true, true, 2},
      {33, 17, 3, StreamKind::IntraHeavy, false, false, 3},
      {64, 32, 4, StreamKind::SkipMotion, false, true, 4},
      {8, 8, 2, StreamKind::Mixed, false, false, 5},
      {100, 60, 2, StreamKind::Mixed, true, false, 6},
  };
  int n = 0;
  for (const StreamOptions& o : streams) {
    const auto bytes = writeFile(sampleStream(o));
    std::ofstream out(std::string(argv[1]) + "/stream" + std::to_string(n++) + ".bik", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return 0;
}
