/*
 * Checks `World::load` on whole worlds, from the root object down to the tail of a saved game.
 * `WorldFixture` collects the children (mesh section, object tree, way net, sky, player) and
 * writes them as bytes, and `load` reads those back with a given version. Most tests vary one
 * thing: the encoding, the order of children, the edition, or a broken count or class. The last
 * ones cut worlds short, stop at the end marker and release very deep trees.
 */
#include "world_support.h"

#include <skarda/world/world.h>
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/npc_writer.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;

ArchiveObjectNode named(std::uint32_t index, const std::string& name) {
  VobRecord r;
  r.vob_name = name;
  return vob_object(r, index);
}

/// Three triangles; the small BSP lists polygons 0, 1 and 2.
std::vector<std::byte> mesh(bool wide = false) {
  // The last triangle, `{0, 1, 3}`, is the one that no leaf lists. It stays in the raw index list
  // but must be missing from the filtered polygons.
  return small_mesh({{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {0, 1, 3}}, 4, wide);
}

/// A world child of this name around the object it holds, as the world's writer nests them.
ArchiveObjectNode child_holding(const std::string& name, ArchiveObjectNode held) {
  auto child = archive_object("%", 0, name);
  child.add(std::move(held));
  return child;
}

// Uses three indices in a row: 10 for the net takes 11 and 12 for its points, so callers must
// leave that gap.
ArchiveObjectNode way_net_child(std::uint32_t index) {
  WayNetFixture net;
  net.ways = {{way_point(index + 1, "A"), way_point(index + 2, "B")}};
  return child_holding("WayNet", way_net_object(net, index));
}

// `second` changes the version of the mesh section alone; the objects are built the same way in
// both cases. The end marker comes last because children behind it are not read.
WorldFixture sample_world(ArchiveEncoding encoding, bool second = true) {
  WorldFixture w;
  w.encoding = encoding;
  w.add(mesh_and_bsp(second ? bsp_version_second : bsp_version_first, mesh(),
                     small_bsp(second ? bsp_version_second : bsp_version_first)));
  w.add(vob_tree_child({{named(1, "root"), {{named(2, "child"), {}, std::nullopt}}, std::nullopt},
                        {named(3, "second root"), {}, std::nullopt}}));
  w.add(way_net_child(10));
  w.end_marker();
  return w;
}

// Reader and archive are gone when the world is returned, so whatever the world holds weakly may
// be expired by then.
World load(const std::vector<std::byte>& bytes, GameVersion version = GameVersion::MORRAK_2) {
  const auto r = world_test::reader(bytes);
  World world;
  world.load(r.get(), version);
  return world;
}

TEST(WorldReader, SameWorldInEveryEncoding) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    LogCapture log;
    const auto world = load(sample_world(encoding).write());
    EXPECT_EQ(log.texts(LogLevel::WARNING, "World"), std::vector<std::string>{});
    EXPECT_TRUE(log.texts(LogLevel::ERROR, "World").empty());
    EXPECT_TRUE(log.contains(LogLevel::INFO, "World", "Parsing object [VobTree % 0 0]"));
    ASSERT_EQ(world.world_vobs.size(), 2u);
    EXPECT_EQ(world.world_vobs[0]->vob_name, "root");
    ASSERT_EQ(world.world_vobs[0]->children.size(), 1u);
    EXPECT_EQ(world.world_vobs[0]->children[0]->vob_name, "child");
    EXPECT_EQ(world.world_vobs[1]->vob_name, "second root");
    ASSERT_NE(world.way_net, nullptr);
    EXPECT_EQ(world.way_net->points.size(), 2u);
    EXPECT_EQ(world.world_bsp_tree.leaf_polygons, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(world.world_bsp_tree.nodes.size(), 3u);
    EXPECT_EQ(world.world_mesh.geometry.size(), 4u);
    EXPECT_EQ(world.world_mesh.polygons.vertex_indices,
              (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 2, 3, 0}));  // polygon 3 is in no leaf
  }
}

TEST(WorldReader, ChildOrderAndRepeats) {
  WorldFixture w;
  w.encoding = ArchiveEncoding::BINSAFE;
  // The way net comes first to show that children may stand in any order. Trees add up, `a` then
  // `b`, whereas the later way net replaces the first one.
  w.add(way_net_child(10));
  w.add(vob_tree_child({{named(1, "a"), {}, std::nullopt}}));
  w.add(archive_object("%", 0, "SomethingElse").add(ArchiveEntry::integer("x", 1)));
  w.add(vob_tree_child({{named(2, "b"), {}, std::nullopt}}));
  WayNetFixture later;
  later.free_points = {way_point(21, "LATER")};
  w.add(child_holding("WayNet", way_net_object(later, 20)));
  w.add(vob_tree_child({}, 0));
  // A negative root count adds nothing and does not throw, unlike a negative child count inside a
  // tree.
  w.add(vob_tree_child({}, -4));
  w.end_marker();
  LogCapture log;
  const auto world = load(w.write());
  ASSERT_EQ(world.world_vobs.size(), 2u);
  EXPECT_EQ(world.world_vobs[1]->vob_name, "b");
  ASSERT_NE(world.way_net, nullptr);
  ASSERT_EQ(world.way_net->points.size(), 1u);
  EXPECT_EQ(world.way_net->points[0]->name, "LATER");
  EXPECT_TRUE(world.world_mesh.geometry.empty());
  EXPECT_TRUE(world.world_bsp_tree.nodes.empty());
  EXPECT_EQ(log.texts(LogLevel::WARNING, "World"),
            (std::vector<std::string>{"Object [SomethingElse % 0 0] not fully parsed"}));
}

TEST(WorldReader, RootsThatYieldNothingAreLeftOut) {
  WorldFixture w;
  w.add(vob_tree_child({{archive_null(), {}, std::nullopt}, {named(2, "kept"), {}, std::nullopt}}));
  LogCapture log;
  const auto world = load(w.write());
  ASSERT_EQ(world.world_vobs.size(), 1u);
  // The number in the message is the root's position in the tree, here 0, and reading goes on with
  // the next root.
  EXPECT_TRUE(log.contains(LogLevel::ERROR, "World", "Failed to parse root VOb 0!"));
}

TEST(WorldReader, WideIndicesOnlyForXzen) {
  struct Case {
    std::optional<std::string> user;
    bool wide;
  };
  // The user name must match exactly, including its case. The mesh is written with the index width
  // that the reader should choose, so a wrong choice would misread the list.
  const Case cases[] = {
      {"XZEN", true}, {"xzen", false}, {"XZEN2", false}, {"", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.value_or("(none)"));
    WorldFixture w;
    w.encoding = ArchiveEncoding::BINARY;
    w.user     = c.user;
    w.add(mesh_and_bsp(bsp_version_second, mesh(c.wide), small_bsp(bsp_version_second)));
    w.end_marker();
    LogCapture log;
    const auto world = load(w.write());
    EXPECT_EQ(log.contains(LogLevel::INFO, "World", "XZEN world detected, forcing wide vertex indices"),
              c.wide);
    // Four triangles give 12 indices in the raw list, and entry 3 is the first corner of the
    // second triangle, `{1, 2, 3}`.
    EXPECT_EQ(world.world_mesh.polygon_vertex_indices.size(), 12u);
    EXPECT_EQ(world.world_mesh.polygon_vertex_indices[3], 1u);
  }
}

TEST(WorldReader, BspBeginsBehindTheFirstMeshEndChunk) {
  ChunkBuilder mesh_part;
  mesh_part.add(std::uint16_t{0xB0AA}, ByteWriter().u32(0xB060).data());  // an id in a payload is no chunk
  // The BSP has to be found by stepping from chunk to chunk. A plain search for the end id would
  // stop inside the payload of the chunk above and start the BSP too early.
  mesh_part.add_raw(mesh());
  WorldFixture w;
  w.encoding = ArchiveEncoding::ASCII;
  w.add(mesh_and_bsp(bsp_version_first, mesh_part.data(), small_bsp(bsp_version_first)));
  w.add(vob_tree_child({{named(1, "behind"), {}, std::nullopt}}));
  const auto world = load(w.write());
  EXPECT_EQ(world.world_bsp_tree.nodes.size(), 3u);
  // `load` passes the second edition here, yet the level byte is read: the BSP layout follows the
  // section's own version, not the argument.
  EXPECT_EQ(world.world_bsp_tree.nodes[0].lod, 7);
  ASSERT_EQ(world.world_vobs.size(), 1u);
}

TEST(WorldReader, MeshWithoutEndChunkFails) {
  ChunkBuilder broken;
  broken.add(std::uint16_t{0xB000}, ByteWriter().u16(9).data());
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    WorldFixture w;
    w.encoding = encoding;
    w.add(mesh_and_bsp(bsp_version_second, broken.data(), {}));
    // With no end chunk there is no place where the BSP could begin, so loading must fail in every
    // encoding.
    EXPECT_THROW(load(w.write()), ParserError);
  }
}

TEST(WorldReader, RootAndChildErrors) {
  WorldFixture wrong_root;
  wrong_root.root_class = "oCWorld:zCWorldX";
  world_test::expect_parser_error([&] { load(wrong_root.write()); }, "World",
                                  "'oCWorld:zCWorld' chunk expected, got 'oCWorld:zCWorldX'");

  WorldFixture field;
  field.add(ArchiveEntry::integer("stray", 1));
  world_test::expect_parser_error([&] { load(field.write()); }, "World",
                                  "Failed to load zCWorld: expected object, got field!");

  // The object inside a child is checked against the class its name calls for. A net under
  // `SkyCtrl` is a valid object but still throws.
  const std::pair<const char*, ArchiveObjectNode> wrong_children[] = {
      {"WayNet", named(1, "not a net")},
      {"SkyCtrl", way_net_object({}, 1)},
      {"CutscenePlayer", way_net_object({}, 1)},
  };
  for (const auto& [name, child] : wrong_children) {
    SCOPED_TRACE(name);
    WorldFixture w;
    w.add(child_holding(name, child));
    world_test::expect_parser_error([&] { load(w.write()); }, "ReadArchive", "Read unexcected object!");
  }
}

ArchiveObjectNode saved_npc(std::uint32_t index, bool second) {
  VobRecord r;
  r.vob_name = "npc";
  NpcFixture f;
  // Leaves room for the NPC's own nested objects: NPC 40 starts them at 4000 and NPC 41 at 4100,
  // so they do not collide.
  f.first_child_index = index * 100;
  return npc_object(f, second, true, index, "%", r);
}

WorldFixture saved_world(bool second, std::int32_t npc_count, std::int32_t spawn_count) {
  WorldFixture w;
  w.encoding  = ArchiveEncoding::BINSAFE;
  w.save_game = true;
  auto sky    = archive_object("zCSkyControler_Outdoor", 30);
  for (const char* key :
       {"masterTime", "rainWeight", "rainStart", "rainStop", "rainSctTimer", "rainSndVol", "dayCtr"})
    sky.add(ArchiveEntry::floating(key, 0.5f));
  // Four more entries of the second edition. The last one, 9, is expected back as `rain_ctr`,
  // which stays 0 for the first.
  if (second) {
    sky.add(ArchiveEntry::floating("", 2));
    sky.add(ArchiveEntry::boolean("", true));
    sky.add(ArchiveEntry::boolean("", true));
    sky.add(ArchiveEntry::integer("", 9));
  }
  w.add(child_holding("SkyCtrl", sky));
  auto player = archive_object("oCCSPlayer:zCCSPlayer", 31);
  player.add(ArchiveEntry::integer("lastProcessDay", 3));
  player.add(ArchiveEntry::integer("lastProcessHour", 14));
  player.add(ArchiveEntry::integer("playListCount", 2));
  player.add(context_object(32, "playContext0", true));
  player.add(archive_null("playContext1"));
  w.add(child_holding("CutscenePlayer", player));
  w.end_marker();
  // A saved game goes on behind the end marker with NPCs, spawn entries and spawn settings, in
  // this order.
  w.add(ArchiveEntry::integer("npcCount", npc_count));
  for (std::int32_t i = 0; i < npc_count; ++i) w.add(saved_npc(40 + static_cast<std::uint32_t>(i), second));
  w.add(ArchiveEntry::integer("NoOfEntries", spawn_count));
  for (std::int32_t i = 0; i < spawn_count; ++i) {
    // Refers to the first NPC instead of writing it again, so any spawn entry needs at least one
    // NPC before it.
    w.add(archive_reference(40));
    w.add(ArchiveEntry::vec3("spawnPos", 1, 2, 3));
    w.add(ArchiveEntry::floating("timer", 4));
  }
  w.add(ArchiveEntry::boolean("spawningEnabled", true));
  if (second) w.add(ArchiveEntry::integer("spawnFlags", 6));
  return w;
}

TEST(WorldReader, SavedWorldTailPerEdition) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second" : "first");
    const auto w = saved_world(second, 2, 1);
    LogCapture log;
    const auto world = load(w.write(), second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1);
    ASSERT_EQ(world.npcs.size(), 2u);
    EXPECT_EQ(world.npcs[0]->vob_name, "npc");
    ASSERT_EQ(world.npc_spawns.size(), 1u);
    EXPECT_EQ(world.npc_spawns[0].npc, world.npcs[0]);
    EXPECT_EQ(world.npc_spawns[0].position, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(world.npc_spawns[0].timer, 4);
    EXPECT_TRUE(world.npc_spawn_enabled);
    EXPECT_EQ(world.npc_spawn_flags, second ? 6 : 0);
    ASSERT_NE(world.sky_controller, nullptr);
    EXPECT_FLOAT_EQ(world.sky_controller->day_ctr, 0.5f);
    EXPECT_EQ(world.sky_controller->rain_ctr, second ? 9 : 0);
    ASSERT_NE(world.player, nullptr);
    EXPECT_EQ(world.player->last_process_hour, 14);
    // The empty second context still takes a slot, so the size equals `playListCount`.
    ASSERT_EQ(world.player->playlists.size(), 2u);
    EXPECT_TRUE(world.player->playlists[0].expired());  // weak, and nothing else holds it
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "World").empty());
  }
}

TEST(WorldReader, SavedWorldCounts) {
  for (const bool spawns : {false, true}) {
    auto w = saved_world(true, 0, 0);
    // Finds the count by its key and replaces it in place, which leaves the rest of the tail as it
    // was.
    for (auto& item : w.children)
      if (auto* e = std::get_if<ArchiveEntry>(&item.value);
          e && e->key == (spawns ? "NoOfEntries" : "npcCount"))
        *e = ArchiveEntry::integer(e->key, -1);
    EXPECT_THROW(load(w.write()), std::length_error);
  }
  auto huge = saved_world(true, 0, 0);
  for (auto& item : huge.children)
    if (auto* e = std::get_if<ArchiveEntry>(&item.value); e && e->key == "npcCount")
      *e = ArchiveEntry::integer(e->key, 0x7FFFFFFF);
  // No NPC follows the huge count, just the next entry of the tail, so loading must fail there
  // with a `ParserError`.
  EXPECT_THROW(load(huge.write()), ParserError);
}

TEST(WorldReader, EditionFromTheMeshSection) {
  for (const bool second : {false, true}) {
    LogCapture log;
    const auto bytes = sample_world(ArchiveEncoding::ASCII, second).write();
    const auto r     = world_test::reader(bytes);
    World world;
    // Without a version argument the edition is taken from the mesh section. A world without that
    // section logs an error and falls back to the first edition, and a saved game is refused.
    world.load(r.get());
    // The edition shows in the BSP layout: only the first stores level bytes.
    EXPECT_EQ(world.world_bsp_tree.nodes.at(0).lod, second ? 0 : 7);
    EXPECT_EQ(world.world_vobs.size(), 2u);
  }

  WorldFixture without;
  without.add(vob_tree_child({{named(1, "a"), {}, std::nullopt}}));
  const auto bytes = without.write();
  const auto r     = world_test::reader(bytes);
  LogCapture log;
  World world;
  world.load(r.get());
  EXPECT_TRUE(
      log.contains(LogLevel::ERROR, "World", "Failed to determine world version. Assuming Morrak 1."));
  EXPECT_EQ(world.world_vobs.size(), 1u);

  const auto saved        = saved_world(true, 0, 0).write();
  const auto saved_reader = world_test::reader(saved);
  world_test::expect_parser_error([&] { World().load(saved_reader.get()); }, "World",
                                  "cannot automatically detect world version for save-games!s");
}

TEST(WorldReader, TruncatedWorldsEnd) {
  const auto bytes = sample_world(ArchiveEncoding::ASCII).write();
  // The step of 37 bytes puts the cuts at many different places within the entries. Loading may
  // succeed or throw a standard exception; the test is that it ends without a crash or a hang.
  for (std::size_t cut = 100; cut < bytes.size(); cut += 37) {
    std::vector<std::byte> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      load(part);
    } catch (const std::exception&) {
    }
  }
}

TEST(WorldReader, EndMarkerEndsTheChildren) {
  WorldFixture w;
  w.end_marker();
  // Written behind the marker, so the tree must be left unread and show up just as the warning.
  w.add(vob_tree_child({{named(1, "after the marker"), {}, std::nullopt}}));
  LogCapture log;
  const auto world = load(w.write());
  EXPECT_TRUE(world.world_vobs.empty());
  EXPECT_EQ(log.texts(LogLevel::WARNING, "World"), (std::vector<std::string>{"Not fully parsed"}));
}

// The reader takes a tree of any depth; releasing it must not follow the depth on the native
// stack either, whether the world goes first or the archive, which holds every object it read.
TEST(WorldReader, DeepObjectTreesAreReleasedWhole) {
  constexpr std::uint32_t depth = 100'000;
  WorldFixture w;
  w.encoding = ArchiveEncoding::BINARY;
  w.add(vob_chain_child(depth));
  w.end_marker();
  const auto bytes = w.write();

  for (const bool world_first : {true, false}) {
    SCOPED_TRACE(world_first ? "world first" : "archive first");
    auto o = world_test::open(bytes);
    ArchiveObject head;
    ASSERT_TRUE(o->read_object_begin(head));
    auto world = std::make_unique<World>();
    world->load(*o, GameVersion::MORRAK_2);
    ASSERT_EQ(world->world_vobs.size(), 1u);
    std::uint32_t levels = 0;
    // Walks with raw pointers, in a loop, so that counting neither recurses nor takes a share in
    // the objects.
    for (const VirtualObject* at = world->world_vobs[0].get(); !at->children.empty();
         at                      = at->children[0].get())
      ++levels;
    EXPECT_EQ(levels, depth);

    // Whoever lets go last frees the chain: the archive's cache when the world goes first, the
    // world itself otherwise. Both paths have to manage 100,000 levels. Resetting an already empty
    // pointer does nothing.
    if (world_first) world.reset();
    o.archive.reset();
    world.reset();
  }
}
}  // namespace
