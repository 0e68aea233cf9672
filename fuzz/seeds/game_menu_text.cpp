// Writes the first corpus of fuzz_game_menu_text: choice lists with and without labels, slot names
// and list kinds, some with a NUL inside.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
  save(dir, "labelled", "Video#low|medium|high");
  save(dir, "plain-list", "off|on");
  save(dir, "no-separator", "just a text");
  save(dir, "label-only", "Label#");
  save(dir, "with-nul", std::string("fi\0rst|second", 13));
  save(dir, "save-slot", "MENUITEM_SAVE_SLOT12");
  save(dir, "load-slot", "MENUITEM_LOAD_SLOT");
  save(dir, "slot-overflow", "MENUITEM_LOAD_SLOT4294967296");
  save(dir, "quest-kind", "CURRENTMISSIONS");
  save(dir, "separators", "||#|#||");
  return 0;
}
