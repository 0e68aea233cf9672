// Writes the first corpus of fuzz_game_ini: a typical settings file, one of odd lines, a larger one.
#include <game_kit/initexts.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {
void save(const std::filesystem::path& dir, const char* name, const std::string& text) {
  std::ofstream(dir / name, std::ios::binary) << text;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  save(dir, "typical", game_kit::typicalIni());
  save(dir, "odd", game_kit::oddIni());
  save(dir, "large", game_kit::largeIni(20, 10));
  save(dir, "lookup", "GAME\nsubtitles\n" + game_kit::typicalIni());
  return 0;
}
