#include "levelfiles.h"

#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/world_builder.h>

namespace WorldKit {

namespace {
using namespace skarda_kit;

ArchiveObjectNode child_holding(const std::string& name, ArchiveObjectNode held) {
  auto child = archive_object("%", 0, name);
  child.add(std::move(held));
  return child;
}

std::vector<std::byte> twoRoomBsp() {
  auto leaf = [](uint32_t first, uint32_t count) {
    auto n = BspNodeFixture::leaf_of(first, count);
    n.bbox = {-10, -10, -10, 10, 10, 10};
    return n;
  };
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(1));
  b.add(bsp_chunk::polygons, bsp_polygons_payload({2, 0, 1}));
  b.add(bsp_chunk::tree, bsp_tree_payload(3, 2, {BspNodeFixture::inner(0x0F), leaf(0, 2), leaf(2, 1)}, false));
  b.add(bsp_chunk::outdoors, bsp_outdoors_payload({{"HALL", {0}, {}}, {"CELLAR", {1}, {}}}, {}));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

ArchiveObjectNode named(uint32_t index, const std::string& cls, const std::string& name, std::array<float, 3> at) {
  VobRecord r;
  r.vob_name = name;
  r.position = at;
  return vob_object(r, index, cls);
}

WorldFixture level(const std::vector<std::byte>& mesh) {
  WorldFixture w;
  w.add(mesh_and_bsp(bsp_version_second, mesh, twoRoomBsp()));
  w.add(vob_tree_child({{named(1, "zCVob", "ROOT", {0, 0, 0}),
                         {{named(2, "zCVobSpot:zCVob", "FP_REST", {10, 0, 0}), {}, std::nullopt},
                          {named(3, "zCVobStartpoint:zCVob", "START", {20, 0, 0}), {}, std::nullopt}},
                         std::nullopt},
                        {named(4, "zCVob", "SECOND", {30, 0, 0}), {}, std::nullopt}}));
  WayNetFixture net;
  net.ways = {{way_point(11, "A"), way_point(12, "B")}};
  w.add(child_holding("WayNet", way_net_object(net, 10)));
  w.end_marker();
  return w;
}
}  // namespace

std::vector<std::byte> levelFile() {
  return level(small_mesh({{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {0, 1, 3}}, 4)).write();
}

std::vector<std::byte> bigLevelFile(size_t triangles) {
  std::vector<std::vector<uint32_t>> polys;
  polys.reserve(triangles);
  for (size_t i = 0; i < triangles; ++i) {
    const uint32_t a = uint32_t(i % 60000);
    polys.push_back({a, a + 1, a + 2});
  }
  auto w     = level(small_mesh(polys, 60002, true));
  w.encoding = ArchiveEncoding::BINARY;
  return w.write();
}

MountedFiles::MountedFiles(const std::vector<std::pair<std::string, std::vector<std::byte>>>& files) {
  VdfBuilder b;
  for (auto& [name, data] : files)
    b.add(VdfItem::file(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  archive = b.build();
  fs.mount_disk(archive.data(), archive.size(), skarda::VfsOverwriteBehavior::ALL);
}

}  // namespace WorldKit
