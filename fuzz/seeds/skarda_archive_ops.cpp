// Writes the first corpus of fuzz_skarda_archive_ops: for each encoding, the body of a kit-made
// archive, then operation choices.
#include "seedfolder.h"

#include <skarda_kit/archive_samples.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace skarda_kit;

namespace {
/// The body of a document: everything after its headers.
std::vector<std::byte> body_of(ArchiveDocument doc) {
  doc.objects_line = "objects 1";
  doc.blank_lines  = 0;
  const auto all   = doc.write();
  std::size_t head = doc.write_common_header().size();
  head += doc.encoding == ArchiveEncoding::BINSAFE ? 12 : std::string("objects 1\nEND\n").size();
  return {all.begin() + static_cast<std::ptrdiff_t>(head), all.end()};
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  int encoding_index = 0;
  for (auto encoding : all_encodings) {
    std::string seed(1, static_cast<char>(encoding_index++));
    // The body as one string of the data provider: backslashes doubled, "\\x" ends it.
    for (std::byte b : body_of(sample_archive(encoding))) {
      const char c = static_cast<char>(b);
      seed += c;
      if (c == '\\') seed += '\\';
    }
    seed += "\\x";
    // Operation choices are taken from the end: begin, reads, end, read_object, skips.
    for (const unsigned char op : {25, 16, 15, 18, 14, 5, 3, 0, 13, 18, 1, 13}) seed += static_cast<char>(op);
    std::ofstream out(dir / (std::string(encoding_name(encoding)) + "_ops"), std::ios::binary);
    out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
  }
  return 0;
}
