// Seed corpus: kit-made worlds in every encoding and both editions, plain and saved, holding a
// record of every world-object kind, and a world whose object tree is one chain 100,000 objects deep.
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/record_samples.h>
#include <skarda_kit/world_builder.h>

#include <fstream>
#include <string>

namespace {
using namespace skarda_kit;

std::vector<std::byte> world(ArchiveEncoding encoding, bool second, bool save) {
  const std::uint32_t bsp_version = second ? bsp_version_second : bsp_version_first;
  WorldFixture w;
  w.encoding  = encoding;
  w.save_game = save;
  if (!save) w.add(mesh_and_bsp(bsp_version, small_mesh({{0, 1, 2}, {1, 2, 3}}, 4), small_bsp(bsp_version)));

  VobRecord packed;
  packed.second_edition = second;
  packed.save_game      = save;
  packed.physics        = true;
  packed.vob_name       = "packed";
  VobRecord keyed       = packed;
  keyed.packed          = false;
  keyed.visual          = archive_object("zCModel", 3, "visual");
  // Every kit record kind hangs below the keyed object, so the tree walk reads them all.
  std::vector<VobTreeNode> kinds;
  std::uint32_t index = 100;
  for (const auto& sample : sample_records()) {
    kinds.push_back({record_object(sample.record, packed, second, save, index), {}, std::nullopt});
    index += 100;  // clear of the indices the records' own children use
  }
  w.add(vob_tree_child({{vob_object(packed, 1), {{vob_object(keyed, 2), kinds, std::nullopt}}, std::nullopt},
                        {archive_reference(1), {}, std::nullopt}}));

  WayNetFixture net;
  net.free_points = {way_point(11, "FREE")};
  net.ways       = {{way_point(12, "A"), archive_reference(11)}, {archive_reference(12), way_point(13, "B")}};
  auto net_child = archive_object("%", 0, "WayNet");
  net_child.add(way_net_object(net, 10));
  w.add(net_child);
  w.end_marker();
  if (save) {
    w.add(ArchiveEntry::integer("npcCount", 0));
    w.add(ArchiveEntry::integer("NoOfEntries", 0));
    w.add(ArchiveEntry::boolean("spawningEnabled", true));
    if (second) w.add(ArchiveEntry::integer("spawnFlags", 1));
  }
  auto bytes = w.write();
  bytes.insert(bytes.begin(), std::byte{static_cast<unsigned char>(second ? 1 : 0)});
  return bytes;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int n = 0;
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        const auto bytes = world(encoding, second, save);
        std::ofstream f(std::string(argv[1]) + "/world" + std::to_string(n++), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
    }
  }
  return 0;
}
