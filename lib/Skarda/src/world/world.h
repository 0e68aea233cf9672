#pragma once
#include <skarda/mesh.h>
#include <skarda/object.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/bsp_tree.h>
#include <skarda/world/vob.h>
#include <skarda/world/way_net.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace skarda {
class CutsceneContext;
namespace detail {
class RecordSet;
}

/// The cutscene player of a saved world.
class CutscenePlayer : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSPlayer;

  std::int32_t last_process_day  = 0;
  std::int32_t last_process_hour = 0;
  /// Kept alive only by what else holds them; empty entries are kept as read.
  std::vector<std::weak_ptr<CutsceneContext>> playlists;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

/// The sky and weather state of a saved world.
class SkyController : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCSkyControler_Outdoor;

  float master_time     = 0;
  float rain_weight     = 0;
  float rain_start      = 0;
  float rain_stop       = 0;
  float rain_sct_timer  = 0;
  float rain_snd_vol    = 0;
  float day_ctr         = 0;
  float fade_scale      = 0;
  bool render_lightning = false;
  bool is_raining       = false;
  std::int32_t rain_ctr = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

/// A character of a saved world waiting to be spawned.
struct SpawnLocation {
  std::shared_ptr<VNpc> npc;
  Vec3 position;
  float timer = 0;
};

/// A world file: the static mesh with its BSP tree, the object tree, the way net and, in saved
/// games, the characters, spawns, sky and cutscene state.
class World : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCWorld;

  std::vector<std::shared_ptr<VirtualObject>> world_vobs;
  Mesh world_mesh;
  BspTree world_bsp_tree;
  std::shared_ptr<WayNet> way_net;
  std::vector<std::shared_ptr<VNpc>> npcs;
  std::vector<SpawnLocation> npc_spawns;
  bool npc_spawn_enabled       = false;
  std::int32_t npc_spawn_flags = 0;
  std::shared_ptr<CutscenePlayer> player;
  std::shared_ptr<SkyController> sky_controller;

  World();
  ~World() override;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xFC01; }

  /// Opens `r` as an object archive and reads its root world object. Every failure throws; the
  /// world keeps what was read before it. `r` must stay open for the call only.
  void load(Read* r, GameVersion version);
  /// `load` with the edition the world's mesh section names. Saved games name none and throw.
  void load(Read* r);
  /// Reads the body of an already begun world object, up to its end.
  void load(ReadArchive& r, GameVersion version) override;

  static World parse(Read* r, GameVersion version);

 private:
  void read_mesh_and_bsp(ReadArchive& r);
  void read_vob_tree(ReadArchive& r, GameVersion version);
  void read_saved_tail(ReadArchive& r, GameVersion version);

  /// The records of each archive this world was read from: what the fields above hold in rings
  /// is freed with the world.
  std::vector<std::shared_ptr<detail::RecordSet>> _m_record_sets;
};
}  // namespace skarda
