// Writes the first corpus of fuzz_skarda_archive: kit-made archives in the three encodings.
#include "seedfolder.h"

#include <skarda_kit/archive_samples.h>

#include <filesystem>
#include <fstream>

using namespace skarda_kit;

namespace {
void save(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  for (auto encoding : all_encodings) {
    const std::string name = encoding_name(encoding);
    save(dir / (name + "_sample"), sample_archive(encoding).write());
    save(dir / (name + "_small_objects"), many_small_objects(encoding, 4).write());

    auto saved = sample_archive(encoding);
    saved.save = "saveGame 1";
    // Keys stored out of their insertion order (the sample uses eleven).
    if (encoding == ArchiveEncoding::BINSAFE) saved.key_order = {3, 2, 1, 0, 4, 5, 6, 7, 8, 10, 9};
    save(dir / (name + "_save"), saved.write());
  }
  return 0;
}
