// Writes the first corpus of fuzz_skarda_vdf: sound archives of each edition and a few damaged ones.
#include "seedfolder.h"

#include <skarda_kit/vdf_builder.h>

#include <filesystem>
#include <fstream>

using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

namespace {
// Each call makes a new builder, so damage done to one archive cannot carry over into the next.
// The tree is nested two folders deep and mixes upper and lower case names.
VdfBuilder tree() {
  return VdfBuilder(
      {VdfItem::file("ROOT.TGA", "root"),
       VdfItem::dir("_WORK", {VdfItem::dir("DATA", {VdfItem::file("A.DAT", "aaaa"), VdfItem::file("x", "x")}),
                              VdfItem::file("README.TXT", "readme")}),
       VdfItem::dir("TEXTURES", {VdfItem::file("a.tga", "tex")})});
}

void save(const std::filesystem::path& dir, const char* name, const std::vector<std::byte>& image) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  save(dir, "first-edition", tree().signature("PSVDSC_V2.00\r\n\r\n").build());
  save(dir, "second-edition", tree().build());
  save(dir, "tool", tree().signature("PSVDSC_V2.00\x1A\x1A\x1A\x1A").catalogue_offset_zero().build());
  save(dir, "unknown-flags", tree().flags(0x51).date(1999, 12, 31, 23, 59, 58).build());
  {
    // DATA is pointed at entry 0, where the catalogue starts, so a walk that follows it comes back
    // to folders it is already inside.
    auto b = tree();
    b.point_directory_at(b.index_of("DATA"), 0);
    save(dir, "loop", b.build());
  }
  {
    // The file a.tga is the only entry of TEXTURES and so also its last; without the mark nothing
    // in the folder says where its list stops.
    auto b = tree();
    b.clear_last(b.index_of("a.tga"));
    save(dir, "no-last", b.build());
  }
  {
    // Only the data of A.DAT is misplaced; the names and folders stay as tree() made them.
    auto b = tree();
    b.data_beyond_end(b.index_of("A.DAT"));
    save(dir, "beyond-end", b.build());
  }
  // The limit works out at 296 + 240 = 536.
  save(dir, "truncated", tree().truncate(296 + 80 * 3).build());
  return 0;
}
