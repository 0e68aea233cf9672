// Writes the first corpus of fuzz_game_keycodec: the default bindings, the first edition's layouts
// and a few broken values.
#include "seedfolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {
// Writes four text inputs with one entry per line, straight from literals and without any encoding
// step. Two of them open with a key name and go on with hexadecimal binding values.
void save(const std::filesystem::path& dir, const char* name, const std::string& text) {
  std::ofstream(dir / name, std::ios::binary) << text;
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;
  save(dir, "defaults",
       "keyUp\n0100\n2300\n1900\n4f00\ncf000d02\nd100\nd300\nc8001100\nd0001f00\ncb001000\ncd001200\n"
       "d3001e00\nd1002000\n1d000c02\n2a003600\n38009d00\n39000e02\n2d00\n13005200\n21005300\n"
       "0f000e00\n30002e00\n31002600\n3200\n");
  save(dir, "first-edition",
       "keyEnd\nc800c700\nd000cf00\ncb00d200\ncd00c900\n1e003700\n52001300\n1f003000\n");
  // Covers lengths other than four or eight digits, upper case, non-hex digits in either half, the
  // same half twice (1d001d00) and a leading minus.
  save(dir, "broken", "\n\nc80\nC8001100\nc800zz00\nzz001100\nc8001100ffff\n01000000\n1d001d00\n-800\n");
  save(dir, "mouse", "0c020d02\n0e021002\n0f02\n4801\n");
  return 0;
}
