// Writes the first corpus of fuzz_game_steam_libraries: a library list as the client writes it.
#include "seedfolder.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;
  // The second path holds quotes escaped by backslashes, so a value does not end at the first
  // quote character.
  std::ofstream(dir / "two_libraries", std::ios::binary)
      << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/player/.local/share/Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228\"\t\t\"1234\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam \\\"Library\\\"\"\n\t}\n}\n";
  // In the file each backslash of the path is doubled; binary mode keeps the line end as exactly
  // CR LF.
  std::ofstream(dir / "windows_paths", std::ios::binary) << "\"path\"\t\"D:\\\\Games\\\\Steam\"\r\n";
  return 0;
}
