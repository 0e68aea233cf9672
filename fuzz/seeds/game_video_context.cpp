// Seed corpus: synthetic videos with and without audio tracks, odd sizes among them.
#include <fstream>
#include <string>

#include <game_kit/bink/samplestreams.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace BinkKit;
  // The first and fourth sizes are multiples of 16; the other three have a side that is not even a
  // multiple of 8, such as 33 x 17.
  const StreamOptions streams[] = {
      {16, 16, 2, StreamKind::Mixed, false, true, 1},
      {33, 17, 3, StreamKind::Mixed, false, true, 2},
      {40, 23, 3, StreamKind::IntraHeavy, false, false, 3},
      {64, 32, 4, StreamKind::SkipMotion, false, true, 4},
      {9, 7, 2, StreamKind::Mixed, false, false, 5},
  };
  // Numbers the files in table order, video0 to video4, so reordering the rows changes which seed
  // a name stands for.
  int n = 0;
  for (const StreamOptions& o : streams) {
    const auto bytes = writeFile(sampleStream(o));
    std::ofstream out(std::string(argv[1]) + "/video" + std::to_string(n++) + ".bik", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return 0;
}
