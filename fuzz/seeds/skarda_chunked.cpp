// Writes the first corpus of fuzz_skarda_chunked: chunk sequences shaped like the mesh and
// model-mesh files, each followed by handler decisions and the stream's length.
#include "seedfolder.h"

#include <skarda/chunk_types.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

#include <filesystem>
#include <fstream>
#include <vector>

using skarda_kit::ByteWriter;
using skarda_kit::ChunkBuilder;

namespace {
std::vector<std::byte> filler(std::size_t n) {
  return std::vector<std::byte>(n, std::byte{0x11});
}

/// The target takes decisions from the back of the input, last byte first, and the stream length
/// before them (two bytes, the last one high).
void save(const std::filesystem::path& dir, const char* name, const std::vector<std::byte>& stream,
          const std::vector<std::uint8_t>& decisions) {
  ByteWriter w;
  w.bytes(stream);
  for (auto it = decisions.rbegin(); it != decisions.rend(); ++it) w.u8(*it);
  w.u8(static_cast<std::uint8_t>(stream.size())).u8(static_cast<std::uint8_t>(stream.size() >> 8));
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.data().data()), static_cast<std::streamsize>(w.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  using M         = skarda::MeshChunkType;
  const auto mesh = ChunkBuilder()
                        .add(M::MARKER, filler(8))
                        .add(M::BBOX, filler(24))
                        .add(M::VERTICES, filler(12))
                        .add(M::POLYGONS, filler(6), 2)
                        .add(M::END)
                        .data();
  // Per call: bytes to read, stop flag (generic form); read, end move, stop (model-mesh form).
  save(dir, "mesh", mesh, {8, 0, 24, 0, 4, 0, 9, 0, 0, 1});

  using S         = skarda::SoftSkinMeshChunkType;
  const auto skin = ChunkBuilder().add(S::HEADER, filler(4)).add(S::END).data();
  using D         = skarda::ModelMeshChunkType;
  const auto mdm  = ChunkBuilder()
                       .add(D::HEADER, filler(4))
                       .add(D::SOFTSKINS, skarda_kit::softskins_payload(1, {skin, skin}), 0)
                       .add(D::END)
                       .data();
  save(dir, "model_mesh", mdm, {4, 0, 0, 40, 0, 4, 1, 0, 0, 0, 1});
  save(dir, "end_moved_back", mdm, {0, 0, 0, 2 + (50 << 2), 0, 0, 3, 0});
  save(dir, "cut_frame", std::vector<std::byte>(mesh.begin(), mesh.begin() + 15), {200, 0, 200, 0});
  return 0;
}
