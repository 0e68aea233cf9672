#include "demoworld.h"

#include "demoscripts.h"

#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_msh_builder.h>
#include <skarda_kit/record_samples.h>
#include <skarda_kit/world_builder.h>

#include <array>
#include <stdexcept>
#include <string>
#include <variant>

namespace demo {
namespace {

using namespace skarda_kit;
using E = ArchiveEntry;

// The room: 20 m by 20 m of floor, walls 4 m high on three sides (the fourth stays open so the
// camera path can look in). Positions in centimetres.
constexpr float kHalf   = 1000;
constexpr float kHeight = 400;

std::vector<std::byte> worldMesh(std::uint32_t& polygonCount) {
  const std::vector<std::array<float, 3>> v = {
      // floor
      {-kHalf, 0, -kHalf},
      {kHalf, 0, -kHalf},
      {kHalf, 0, kHalf},
      {-kHalf, 0, kHalf},
      // back wall (z = +half)
      {-kHalf, 0, kHalf},
      {kHalf, 0, kHalf},
      {kHalf, kHeight, kHalf},
      {-kHalf, kHeight, kHalf},
      // left wall (x = -half)
      {-kHalf, 0, -kHalf},
      {-kHalf, 0, kHalf},
      {-kHalf, kHeight, kHalf},
      {-kHalf, kHeight, -kHalf},
      // right wall (x = +half)
      {kHalf, 0, kHalf},
      {kHalf, 0, -kHalf},
      {kHalf, kHeight, -kHalf},
      {kHalf, kHeight, kHalf},
  };
  const std::array<std::array<float, 3>, 4> normals = {{{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}}};
  std::vector<MshPolygon> polys;
  for (std::uint32_t quad = 0; quad < 4; ++quad) {
    // Two triangles per quad; each corner has a feature of its own.
    for (const std::array<std::uint32_t, 3>& tri : {std::array<std::uint32_t, 3>{0, 1, 2}, {0, 2, 3}}) {
      MshPolygon p;
      p.material = quad == 0 ? 0 : 1;
      p.normal   = normals[quad];
      for (std::uint32_t c : tri) {
        const std::uint32_t vertex = quad * 4 + c;
        p.corners.push_back({vertex, static_cast<std::uint32_t>(polys.size() * 3 + p.corners.size())});
      }
      polys.push_back(p);
    }
  }
  polygonCount = static_cast<std::uint32_t>(polys.size());

  MaterialEntries floor;
  floor.name                = "DEMO_FLOOR";
  floor.texture             = kFloorTexture;
  floor.texture_scale       = "1 1";
  floor.no_collision        = false;
  floor.detail_object       = "";
  floor.environment_mapping = false;
  floor.wave_mode           = 0;
  floor.alpha_func          = 0;
  MaterialEntries wall      = floor;
  wall.name                 = "DEMO_WALL";
  wall.texture              = kWallTexture;

  MshBuilder b;
  b.marker(MshBuilder::version_second, "NEWWORLD.3DS")
      .bbox({-kHalf, 0, -kHalf, kHalf, kHeight, kHalf})
      .materials(ArchiveEncoding::BINARY, {material_object(floor, true), material_object(wall, true)})
      .vertices(v)
      .features(polys.size() * 3)
      .polygons(polys, true)
      .end();
  return b.data();
}

// The kit's record of that kind, so every entry stands where the reader expects it.
RecordDescription sampleOf(const std::string& kind) {
  for (auto& s : sample_records())
    if (s.kind == kind) return s.record;
  throw std::logic_error("no kit record of kind " + kind);
}

// Replaces the value of the record's entry `entry.key`.
void set(RecordDescription& d, const ArchiveEntry& entry) {
  for (auto& item : d.items) {
    if (auto* e = std::get_if<ArchiveEntry>(&item.item.value); e != nullptr && e->key == entry.key) {
      *e = entry;
      return;
    }
  }
  throw std::logic_error("the kit record has no entry " + entry.key);
}

VobRecord base(const std::string& name, const std::array<float, 3>& at) {
  VobRecord r;
  r.second_edition = true;
  r.vob_name       = name;
  r.position       = at;
  r.bbox           = {at[0] - 50, at[1] - 50, at[2] - 50, at[0] + 50, at[1] + 50, at[2] + 50};
  return r;
}

// The record shows the model of that file; its visual is the archive's object of that index.
VobRecord withModel(VobRecord r, const std::string& file, std::uint32_t index) {
  r.visual_name = file;
  r.show_visual = true;
  r.visual      = skarda_kit::archive_object("zCModel", index, "visual");
  return r;
}

// The tree of one leaf over every polygon, with the one light point a leaf carries.
std::vector<std::byte> oneLeafTree(std::uint32_t polygonCount, const std::array<float, 6>& bbox) {
  std::vector<std::uint32_t> indices(polygonCount);
  for (std::uint32_t i = 0; i < polygonCount; ++i) indices[i] = i;
  BspNodeFixture leaf = BspNodeFixture::leaf_of(0, polygonCount);
  leaf.bbox           = bbox;
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(0));
  b.add(bsp_chunk::polygons, bsp_polygons_payload(indices));
  b.add(bsp_chunk::tree, bsp_tree_payload(1, 1, {leaf}, false));
  b.add(bsp_chunk::light, bsp_light_payload({{0, kHeight / 2, 0}}));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

}  // namespace

std::vector<std::byte> worldFile() {
  std::uint32_t polygons            = 0;
  const std::vector<std::byte> mesh = worldMesh(polygons);
  WorldFixture w;
  w.encoding = ArchiveEncoding::BINSAFE;
  w.add(mesh_and_bsp(
      bsp_version_second, mesh,
      oneLeafTree(polygons, {-kHalf, 0, -kHalf, kHalf, kHeight, kHalf})));

  RecordDescription start = sampleOf("zCVobStartpoint:zCVob");
  RecordDescription light = sampleOf("static light");
  set(light, E::string("lightPresetInUse", ""));
  set(light, E::floating("range", 2500));
  set(light, E::color("color", 255, 230, 200, 255));
  set(light, E::string("lensflareFX", ""));
  RecordDescription sound = sampleOf("sound");
  set(sound, E::string("sndName", "DEMO_WIND"));
  set(sound, E::floating("sndRadius", 1500));
  RecordDescription trigger = sampleOf("trigger");
  set(trigger, E::string("triggerTarget", kCameraName));
  set(trigger, E::string("respondToVobName", ""));
  set(trigger, E::integer("numCanBeActivated", 1));
  // The benchmark starts its camera at once.
  set(trigger, E::floating("fireDelaySec", 0));
  set(trigger, E::floating("retriggerWaitSec", 0));
  // From outside the open side of the room into it, looking at its middle: played once from the
  // first key to the last, in world coordinates, and then it ends.
  const auto at = [](float time, float x, float y, float z) {
    return CameraKey{time, {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}};
  };
  RecordDescription camera =
      camera_path({at(0, 0, 250, -1800), at(1, 0, 250, -1200), at(2, 0, 200, -600)}, {at(0, 0, 100, 0)});
  set(camera, E::enumeration("camTrjFOR", 0));
  set(camera, E::enumeration("loopMode", 0));
  set(camera, E::floating("totalTime", 2));
  set(camera, E::floating("autoCamUntriggerOnLastKeyDelay", 0));
  set(camera, E::string("autoCamFocusVobName", ""));
  set(camera, E::boolean("autoCamUntriggerOnLastKey", true));
  // A chest a step ahead of the start with three apples in it, unlocked: the level's usable objects
  // are made from records like this one. Its model has the one place to stand at and draws nothing.
  RecordDescription chest = sampleOf("container");
  for (const char* key : {"visualDestroyed", "owner", "ownerGuild", "triggerTarget", "useWithItem", "conditionFunc",
                          "onStateFunc", "keyInstance", "pickLockStr"})
    set(chest, E::string(key, ""));
  set(chest, E::string("focusName", "MOBNAME_CHEST"));
  set(chest, E::boolean("isDestroyed", false));
  set(chest, E::boolean("locked", false));
  set(chest, E::string("contains", "ITFO_APPLE:3"));

  // Dust rising by the middle of the room, in the camera's view for the whole path: running from
  // the start, so the benchmark's frames draw it.
  RecordDescription dust = sampleOf("particle effect controller");
  set(dust, E::string("pfxName", std::string(kDustEffect) + ".PFX"));
  set(dust, E::boolean("killVobWhenDone", false));
  set(dust, E::boolean("pfxStartOn", true));

  std::uint32_t index = 100;
  const auto object   = [&index](const RecordDescription& d, const VobRecord& b) {
    VobTreeNode n{record_object(d, b, true, false, index), {}, std::nullopt};
    index += 100;  // clear of the indices the records' own children use
    return n;
  };
  w.add(vob_tree_child({
      object(start, base(kStartPoint, {0, 100, -500})),
      object(light, base("DEMO_LIGHT", {0, 350, 0})),
      object(sound, base("DEMO_WIND_SOUND", {-500, 200, 500})),
      object(trigger, base(kTimedemo, {0, 100, -900})),
      object(camera, base(kCameraName, {0, 200, -1500})),
      object(chest, withModel(base(kChest, {0, 50, -400}), std::string(kChestModel) + ".ASC", 690)),
      object(dust, base(kDustEmitter, {-200, 20, -100})),
  }));

  WayNetFixture net;
  // The rat's point: a little aside from the way between the start and the guide, nearer to him
  // than to where the talk leaves the hero.
  net.free_points = {way_point_at(11, "WP_DEMO_START", {0, 0, -500}), way_point_at(14, kCreaturePoint, {10, 0, -90})};
  net.ways        = {{way_point_at(12, "WP_DEMO_MIDDLE", {0, 0, 0}), archive_reference(11)},
                     {archive_reference(12), way_point_at(13, "WP_DEMO_BACK", {0, 0, 700})}};
  auto netChild   = archive_object("%", 0, "WayNet");
  netChild.add(way_net_object(net, 10));
  w.add(netChild);
  w.end_marker();
  return w.write();
}

}  // namespace demo
