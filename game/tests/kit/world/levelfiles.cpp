/*
 * Builds small world archives in memory for code that reads level files. A mesh and a BSP go into
 * level(), which adds a fixed object tree and way net and sets the end marker; its caller may then
 * still choose the encoding before write() turns the fixture into bytes. The BSP refers to the
 * mesh's polygons by number, so the two have to be sized together. MountedFiles packs such byte
 * blocks into one archive and mounts it as a file system.
 */
#include "levelfiles.h"

#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_msh_builder.h>
#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/world_builder.h>

#include <algorithm>

namespace WorldKit {

namespace {
using namespace skarda_kit;

// "%" stands where the class name goes, so the wrapper is known by its object name alone; level()
// hangs the way net under "WayNet" this way.
ArchiveObjectNode child_holding(const std::string& name, ArchiveObjectNode held) {
  auto child = archive_object("%", 0, name);
  child.add(std::move(held));
  return child;
}

std::vector<std::byte> twoRoomBsp(std::vector<uint32_t> polygons = {2, 0, 1}) {
  const uint32_t all = uint32_t(polygons.size());
  // Both leaves cover every listed polygon: the mesh keeps only polygons some leaf lists.
  auto leaf = [](uint32_t first, uint32_t count) {
    auto n = BspNodeFixture::leaf_of(first, count);
    n.bbox = {-10, -10, -10, 10, 10, 10};
    return n;
  };
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(1));
  b.add(bsp_chunk::polygons, bsp_polygons_payload(polygons));
  // A leaf names a run of the polygon list, not polygon numbers. With the default {2, 0, 1} the
  // first leaf takes entries 0 and 1 (polygons 2 and 0) and the second entry 2 (polygon 1). With
  // any other length both leaves take the whole list.
  b.add(bsp_chunk::tree, bsp_tree_payload(3, 2,
                                          {BspNodeFixture::inner(0x0F), leaf(0, all == 3 ? 2 : all),
                                           leaf(all == 3 ? 2 : 0, all == 3 ? 1 : all)},
                                          false));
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

// The object numbers 1 to 4, 10, 11 and 12 are distinct across the tree and the way net; an added
// object needs one of its own.
WorldFixture level(const std::vector<std::byte>& mesh, const std::vector<std::byte>& bsp) {
  WorldFixture w;
  w.add(mesh_and_bsp(bsp_version_second, mesh, bsp));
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
  return level(small_mesh({{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {0, 1, 3}}, 4), twoRoomBsp()).write();
}

std::vector<std::byte> bigLevelFile(size_t triangles) {
  // Quads of four materials, each two triangles once packed.
  const size_t quads = std::max<size_t>(triangles / 2, 1);
  // Lists each polygon once in mesh order, since an unlisted one would be dropped. 1000 triangles
  // give 500 quads, and 0 or 1 still give one.
  std::vector<uint32_t> all(quads);
  for (size_t i = 0; i < quads; ++i) all[i] = uint32_t(i);
  auto w     = level(synthetic_world_msh(quads), twoRoomBsp(all));
  // Has to be set before write(), which produces the bytes.
  w.encoding = ArchiveEncoding::BINARY;
  return w.write();
}

std::vector<std::byte> fireTreeFile() {
  WorldFixture f;
  VobRecord flame, smoke;
  flame.vob_name = "FLAME";
  smoke.vob_name = "SMOKE";
  f.add(vob_tree_child({{vob_object(flame, 1), {}, {}}, {vob_object(smoke, 2), {}, {}}}));
  f.end_marker();
  return f.write();
}

MountedFiles::MountedFiles(const std::vector<std::pair<std::string, std::vector<std::byte>>>& files) {
  VdfBuilder b;
  for (auto& [name, data] : files)
    b.add(VdfItem::file(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  // The bytes stay in a member declared before fs, so they are destroyed after it.
  archive = b.build();
  fs.mount_disk(archive.data(), archive.size(), skarda::VfsOverwriteBehavior::ALL);
}

}  // namespace WorldKit
