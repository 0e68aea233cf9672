// Writes the first corpus of fuzz_game_ini: a typical settings file, one of odd lines, a larger one.
#include "seedfolder.h"

#include <game_kit/initexts.h>

#include <filesystem>
#include <fstream>

namespace {
void save(const std::filesystem::path& dir, const char* name, const std::string& text) {
  std::ofstream(dir / name, std::ios::binary) << text;
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;
  save(dir, "typical", game_kit::typicalIni());
  save(dir, "odd", game_kit::oddIni());
  save(dir, "large", game_kit::largeIni(20, 10));
  save(dir, "lookup", "GAME\nsubtitles\n" + game_kit::typicalIni());
  return 0;
}
