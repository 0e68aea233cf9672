// Writes the first corpus of fuzz_game_texture_decode: compiled textures (one RGBA8, one DXT1 with
// mips, one of a format without conversion) behind an even first byte, and plain TGA and damaged
// files behind an odd one.
#include "seedfolder.h"

#include <skarda_kit/ztex_writer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using skarda::TextureFormat;
using skarda_kit::Rgba;
using skarda_kit::ZtexWriter;

namespace {
void save(const std::filesystem::path& dir, const std::string& name, char first,
          const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(first);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::byte> bytesOf(const std::string& s) {
  std::vector<std::byte> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = std::byte(s[i]);
  return out;
}

// A 2 x 2 uncompressed 32-bit TGA, origin at the top left.
std::string tga() {
  std::string out(18, '\0');
  out[2]  = 2;
  out[12] = 2;
  out[14] = 2;
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < 4; ++i) out += std::string{char(10 * i), char(20 * i), char(30 * i), char(255)};
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  std::vector<Rgba> px(16);
  for (size_t i = 0; i < px.size(); ++i) px[i] = {uint8_t(i * 16), uint8_t(255 - i), 7, 255};
  save(dir, "rgba8", 0,
       ZtexWriter(TextureFormat::R8G8B8A8, 4, 4)
           .level(0, skarda_kit::pack_pixels(TextureFormat::R8G8B8A8, px))
           .build());
  ZtexWriter dxt(TextureFormat::DXT1, 4, 4, 3);
  dxt.level(0, skarda_kit::compress_dxt(TextureFormat::DXT1, 4, 4, px));
  save(dir, "dxt1_mips", 0, dxt.build());
  save(dir, "a1r5g5b5", 0, ZtexWriter(TextureFormat::A1R5G5B5, 2, 2).build());
  save(dir, "truncated", 0, ZtexWriter(TextureFormat::A8R8G8B8, 16, 16, 5).truncate(100).build());
  save(dir, "plain_tga", 1, bytesOf(tga()));
  save(dir, "plain_junk", 1, bytesOf("not a picture"));
  return 0;
}
