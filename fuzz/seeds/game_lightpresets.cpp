// Seed corpus: light-preset archives in the three encodings and both editions' layouts, with
// animated and static presets, plus one whose count runs past its objects.
#include "seedfolder.h"

#include <game_kit/world/lightpresets.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  int n = 0;
  auto write = [&](const std::vector<std::byte>& bytes) {
    std::ofstream f(*dir / ("presets" + std::to_string(n++)), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  for (auto enc : skarda_kit::all_encodings) {
    write(WorldKit::lightPresetsArchive(WorldKit::samplePresets(), enc, true));
    write(WorldKit::lightPresetsArchive(WorldKit::samplePresets(), enc, false));
    write(WorldKit::lightPresetsArchive(WorldKit::samplePresets(), enc, true, 1000));
  }
  return 0;
}
