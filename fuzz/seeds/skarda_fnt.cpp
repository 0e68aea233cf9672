// Writes the first corpus of fuzz_skarda_fnt: fonts with a few glyphs, none, and a cut file.
#include "seedfolder.h"

#include <skarda_kit/fnt_writer.h>

#include <filesystem>
#include <fstream>
#include <vector>

using skarda_kit::FntWriter;

namespace {
void save(const std::filesystem::path& dir, const char* name, const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  FntWriter font;
  font.name("FONT_OLD_10_WHITE.TGA").height(10);
  // The eight glyphs split the range 0 to 1 into equal strips, each starting where the last one
  // ended. For c = 2 the values are 5, 0.25, 0, 0.375 and 0.5.
  for (int c = 0; c < 8; ++c) font.glyph({std::uint8_t(c + 3), c / 8.0f, 0.0f, (c + 1) / 8.0f, 0.5f});
  save(dir, "eight_glyphs", font.build());
  // The cut is made on a copy, so the font itself stays whole.
  save(dir, "cut", FntWriter(font).truncate(60).build());
  // These two set no glyph, name or height and differ only in their version text.
  save(dir, "empty", FntWriter().version_text("1\r\n\r\n").build());
  save(dir, "version_2", FntWriter().version_text("2\n").build());
  return 0;
}
