/*
 * Loads a whole world from an archive: a root object whose named children are handed to the loader
 * for each part. The stream overloads open the archive and check the root; the one without a
 * version first scans for it, rewinds and loads again from the start. The archive overload does
 * the actual work, reading children until the root ends or "EndMarker" is done, then the extra
 * lists of a saved game. The world also keeps the record sets of the archives it was loaded from,
 * which its destructor clears last.
 */
#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/cutscene_library.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/vob_tree.h>
#include <skarda/world/world.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace skarda {
namespace {
constexpr const char* logger_name = "World";
constexpr const char* root_class  = "oCWorld:zCWorld";

/// A count that sizes a list at once: the remaining bytes must be able to back it, one byte per
/// archive entry at least.
std::size_t sized_count(ReadArchive& r, std::int32_t count, const char* field) {
  // Must come before the cast: -1 would turn into 4294967295.
  if (count < 0) throw std::length_error("vector::resize");
  detail::check_count(r.get_stream(), logger_name, field, static_cast<std::uint32_t>(count), 1);
  return static_cast<std::size_t>(count);
}
}  // namespace

void CutscenePlayer::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  last_process_day  = r.read_int();
  last_process_hour = r.read_int();

  const std::int32_t count = r.read_int();
  playlists.reserve(detail::reservable(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    // The result is stored untested, so an entry that yields no context stays in the list as null.
    playlists.emplace_back(r.read_object<CutsceneContext>(version));
  }
}

void SkyController::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  master_time    = r.read_float();
  rain_weight    = r.read_float();
  rain_start     = r.read_float();
  rain_stop      = r.read_float();
  rain_sct_timer = r.read_float();
  rain_snd_vol   = r.read_float();
  day_ctr        = r.read_float();
  // These four entries exist only in the second game's data; reading them for the first would
  // consume whatever comes next.
  if (version == GameVersion::MORRAK_2) {
    fade_scale       = r.read_float();
    render_lightning = r.read_bool();
    is_raining       = r.read_bool();
    rain_ctr         = r.read_int();
  }
}

World::World() = default;

// The records go before the sets, which free rings only among records that nothing else holds.
World::~World() {
  world_vobs.clear();
  way_net.reset();
  npcs.clear();
  npc_spawns.clear();
  player.reset();
  sky_controller.reset();
  _m_record_sets.clear();
}

World World::parse(Read* r, GameVersion version) {
  World world;
  world.load(r, version);
  return world;
}

void World::load(Read* r, GameVersion version) {
  const auto archive = ReadArchive::from(r);

  ArchiveObject root;
  // The name check also covers an archive with no object to begin, as the failed read is tested
  // first.
  if (!archive->read_object_begin(root) || root.class_name != root_class) {
    throw ParserError(logger_name, "'oCWorld:zCWorld' chunk expected, got '" + root.class_name + "'");
  }

  load(*archive, version);

  // The inner load stops after "EndMarker" without reading the root's own end, so that is consumed
  // here.
  if (!archive->read_object_end()) {
    Logger::log(LogLevel::WARNING, logger_name, "Not fully parsed");
    archive->skip_object(true);
  }
}

void World::load(Read* r) {
  // Remembered because the scan below moves the stream, while the real load has to start at the
  // archive's header.
  const std::size_t start = r->tell();
  GameVersion version     = GameVersion::MORRAK_1;
  {
    const auto archive = ReadArchive::from(r);
    if (archive->is_save_game()) {
      throw ParserError(logger_name, "cannot automatically detect world version for save-games!s");
    }

    ArchiveObject obj;
    bool found = false;
    if (archive->read_object_begin(obj)) {
      for (;;) {
        // Children are skipped whole below, so an end met at this point is the root's.
        if (archive->read_object_end()) break;
        if (!archive->read_object_begin(obj)) {
          archive->skip_object(false);  // one entry that is no object
          continue;
        }
        if (obj.object_name == "MeshAndBsp") {
          found = true;
          // The first integer of the raw data is the BSP version. Only this one value selects the
          // second game; any other leaves the first.
          if (archive->get_stream()->read_uint() == BSP_VERSION_SECOND) version = GameVersion::MORRAK_2;
          // Leaving the object half read is harmless, since this archive is dropped and the stream
          // is rewound.
          break;
        }
        archive->skip_object(true);
      }
    }
    if (!found)
      Logger::log(LogLevel::ERROR, logger_name, "Failed to determine world version. Assuming Morrak 1.");
  }

  r->seek(static_cast<ssize_t>(start), Whence::BEG);
  load(r, version);
}

void World::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  // Loading twice from the same archive must not list its record set twice.
  if (std::find(_m_record_sets.begin(), _m_record_sets.end(), r.get_records()) == _m_record_sets.end())
    _m_record_sets.push_back(r.get_records());

  for (;;) {
    if (r.read_object_end()) break;

    ArchiveObject obj;
    if (!r.read_object_begin(obj)) {
      throw ParserError(logger_name, "Failed to load zCWorld: expected object, got field!");
    }
    Logger::log(LogLevel::INFO, logger_name, "Parsing object [%s %s %u %u]", obj.object_name.c_str(),
                obj.class_name.c_str(), static_cast<unsigned>(obj.version), static_cast<unsigned>(obj.index));

    const std::string& name = obj.object_name;
    // Noted now but acted on only at the bottom of the loop, so that the marker's own end is
    // consumed before leaving.
    const bool last         = name == "EndMarker";
    // The parts may come in any order. A repeated "VobTree" adds to the list, while a repeated
    // net, sky or player replaces the earlier one. A name not handled here falls through and is
    // skipped with the warning below.
    if (name == "MeshAndBsp") {
      read_mesh_and_bsp(r);
    } else if (name == "VobTree") {
      read_vob_tree(r, version);
    } else if (name == "WayNet") {
      way_net = r.read_object<WayNet>(version);
    } else if (name == "SkyCtrl") {
      sky_controller = r.read_object<SkyController>(version);
    } else if (name == "CutscenePlayer") {
      player = r.read_object<CutscenePlayer>(version);
    }

    if (!r.read_object_end()) {
      Logger::log(LogLevel::WARNING, logger_name, "Object [%s %s %u %u] not fully parsed",
                  obj.object_name.c_str(), obj.class_name.c_str(), static_cast<unsigned>(obj.version),
                  static_cast<unsigned>(obj.index));
      r.skip_object(true);
    }
    if (last) break;
  }

  // The saved lists follow the marker directly, still inside the root object.
  if (r.is_save_game()) read_saved_tail(r, version);
}

// Works on the raw stream beneath the archive and must leave it right behind the BSP tree, where
// the archive goes on reading.
void World::read_mesh_and_bsp(ReadArchive& r) {
  Read* s                         = r.get_stream();
  const std::uint32_t bsp_version = s->read_uint();
  (void)s->read_uint();  // length of what follows; not needed to find the parts
  // The mesh is passed three times: skipped by its chunk headers to find the tree, returned to
  // once the tree is loaded, then jumped over again.
  const std::size_t mesh_start = s->tell();

  // The BSP tree lies behind the mesh, but the mesh can only be read with the tree's leaves.
  for (;;) {
    if (s->eof()) {
      throw ParserError(logger_name, "the mesh of 'MeshAndBsp' ends without its end chunk 0xB060");
    }
    const std::uint16_t id     = s->read_ushort();
    const std::uint32_t length = s->read_uint();
    // Each header is a 2-byte id and a 4-byte length that does not count the header, so length 10
    // advances 16 bytes in all. A length beyond the data moves to the end instead, and the next
    // turn throws unless this was the end chunk.
    if (length > s->remaining()) {
      s->seek(0, Whence::END);
    } else {
      s->seek(static_cast<ssize_t>(length), Whence::CUR);
    }
    if (id == static_cast<std::uint16_t>(MeshChunkType::END)) break;
  }

  const bool wide = r.get_header().user == "XZEN";
  if (wide) Logger::log(LogLevel::INFO, logger_name, "XZEN world detected, forcing wide vertex indices");

  world_bsp_tree.load(s, bsp_version);
  const std::size_t bsp_end = s->tell();

  s->seek(static_cast<ssize_t>(mesh_start), Whence::BEG);
  world_mesh.load(s, world_bsp_tree.leaf_polygons, wide);
  // Restores the position behind the tree, since loading the mesh left the stream in front of it.
  s->seek(static_cast<ssize_t>(bsp_end), Whence::BEG);
}

void World::read_vob_tree(ReadArchive& r, GameVersion version) {
  const std::int32_t count = r.read_int();
  // A negative count is treated as an empty tree here, unlike the child counts inside a tree,
  // which throw.
  if (count < 1) return;

  world_vobs.reserve(world_vobs.size() + detail::reservable(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    auto root = parse_vob_tree(r, version);
    if (root == nullptr) {
      Logger::log(LogLevel::ERROR, logger_name, "Failed to parse root VOb %d!",
                  static_cast<int>(loop.index()));
      // The failed tree was still consumed in full, so the next root starts at the right entry.
      continue;
    }
    world_vobs.push_back(std::move(root));
  }
}

void World::read_saved_tail(ReadArchive& r, GameVersion version) {
  npcs.resize(sized_count(r, r.read_int(), "character"));
  for (detail::EntryLoop loop(r, static_cast<std::int32_t>(npcs.size())); loop.next();) {
    // Stored by index, so a character that yields no record leaves a null in its slot and the
    // later ones keep their places.
    npcs[static_cast<std::size_t>(loop.index())] = r.read_object<VNpc>(version);
  }

  npc_spawns.resize(sized_count(r, r.read_int(), "spawn"));
  for (detail::EntryLoop loop(r, static_cast<std::int32_t>(npc_spawns.size())); loop.next();) {
    // The three entries of a spawn are read even if its character is null, which keeps the next
    // spawn aligned.
    auto& spawn    = npc_spawns[static_cast<std::size_t>(loop.index())];
    spawn.npc      = r.read_object<VNpc>(version);
    spawn.position = r.read_vec3();
    spawn.timer    = r.read_float();
  }

  npc_spawn_enabled = r.read_bool();
  if (version == GameVersion::MORRAK_2) npc_spawn_flags = r.read_int();
}
}  // namespace skarda
