// Writes the first corpus of fuzz_skarda_ztex: small textures in every format, with mipmaps,
// a palette, compressed blocks and a truncated file.
#include "seedfolder.h"

#include <skarda_kit/ztex_writer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using skarda::TextureFormat;
using skarda_kit::ZtexWriter;

namespace {
// Each seed is described by a ZtexWriter, built in memory and written as one file named after the
// property it tries. The main function first settles the folder, then goes from plain textures to
// compressed ones and ends with the awkward cases. The seeds do not depend on each other, so one
// can be added or dropped alone.
void save(const std::filesystem::path& dir, const std::string& name, const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  for (std::uint32_t format = 0; format <= 15; ++format)
    save(dir, "format_" + std::to_string(format), ZtexWriter(format, 8, 4, 3).build());

  std::vector<skarda_kit::Rgba> pixels(16 * 16);
  // The values wrap at 256, so the channels differ: pixel 100 gets 100, 44 (300 - 256), 155 and
  // 188 (700 - 512).
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7)};
  for (auto format : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5})
    save(dir, "compressed_" + std::to_string(std::uint32_t(format)),
         ZtexWriter(format, 16, 16).level(0, skarda_kit::compress_dxt(format, 16, 16, pixels)).build());

  // 6x5 is no multiple of the 4x4 block, so sizes must round up: 2x2 blocks of 8 bytes for the
  // first level.
  save(dir, "odd_dxt", ZtexWriter(TextureFormat::DXT1, 6, 5, 2).build());
  save(dir, "p8", ZtexWriter(TextureFormat::P8, 4, 4, 2).palette_entry(1, 1, 2, 3, 4).build());
  save(dir, "mipmaps_zero", ZtexWriter(TextureFormat::R5G6B5, 4, 4).header_mipmap_count(0).build());
  // The first level alone needs 16 * 16 * 4 = 1024 bytes, so a cut at 200 leaves pixel data
  // missing.
  save(dir, "truncated", ZtexWriter(TextureFormat::A8R8G8B8, 16, 16, 5).truncate(200).build());
  return 0;
}
