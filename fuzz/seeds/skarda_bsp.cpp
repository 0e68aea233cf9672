// Seed corpus: small BSP streams of both editions, one with sectors, each behind its version.
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

#include <fstream>
#include <string>

namespace {
using namespace skarda_kit;

// The version word goes in front and the chunk stream follows unchanged, so the file's length is
// that word plus the stream.
void write(const std::string& path, std::uint32_t version, const std::vector<std::byte>& stream) {
  ByteWriter w;
  w.u32(version).bytes(stream);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(w.data().data()), static_cast<std::streamsize>(w.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  // The constant is given twice, once for the leading word and once to the builder. Both must name
  // the same edition, or the word would announce a layout the chunks do not have.
  write(dir + "/first", bsp_version_first, small_bsp(bsp_version_first));
  write(dir + "/second", bsp_version_second, small_bsp(bsp_version_second));

  ChunkBuilder indoor;
  indoor.add(bsp_chunk::header, bsp_header_payload(0));
  indoor.add(bsp_chunk::polygons, bsp_polygons_payload({0, 1, 2, 3}));
  // The 5 and the 3 match the list: five nodes, three of them leaves. The leaf pairs (0, 1), (1,
  // 2) and (3, 1) follow on from each other and cover the four entries of the polygons chunk.
  indoor.add(bsp_chunk::tree, bsp_tree_payload(5, 3,
                                               {BspNodeFixture::inner(0x0B), BspNodeFixture::inner(0x0F),
                                                BspNodeFixture::leaf_of(0, 1), BspNodeFixture::leaf_of(1, 2),
                                                BspNodeFixture::leaf_of(3, 1)},
                                               false));
  indoor.add(bsp_chunk::light, bsp_light_payload({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
  indoor.add(bsp_chunk::outdoors, bsp_outdoors_payload({{"ROOM", {0, 1}, {2}}}, {2}));
  indoor.add(bsp_chunk::end, {std::byte{66}});
  write(dir + "/indoor", bsp_version_second, indoor.data());
  return 0;
}
