#pragma once
#include <skarda/game_version.h>
#include <skarda/object.h>
#include <skarda/texture.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class World;

// The save folders written by the executable the game shipped with. The program's own saves are
// another format; these are read so that such a folder can be opened at all.

/// The description of a save: what the load menu shows.
class SaveMetadata : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCSavegameInfo;

  std::string title;
  std::string world;
  std::int32_t time_day    = 0;
  std::int32_t time_hour   = 0;
  std::int32_t time_minute = 0;
  std::string save_date;
  std::int32_t version_major     = 0;
  std::int32_t version_minor     = 0;
  std::int32_t play_time_seconds = 0;
  // Second edition only.
  std::int32_t version_point = 0;
  std::int32_t version_int   = 0;
  std::string version_app_name;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(SaveMetadata& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

enum class CutscenePoolItemRunBehavior : std::uint32_t {
  ALWAYS   = 0,
  TIMES    = 1,
  PER_HOUR = 2,

  always   = ALWAYS,
  times    = TIMES,
  per_hour = PER_HOUR,
};

/// How often one cut-scene of the pool has run and may run.
class CutscenePoolItem : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSPoolItem;

  std::string name;
  CutscenePoolItemRunBehavior run_behavior = CutscenePoolItemRunBehavior::ALWAYS;
  std::int32_t run_behavior_value          = 0;
  std::int32_t times_played                = 0;
  std::int32_t deactivated                 = 0;
  std::int32_t flags                       = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutscenePoolItem& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class CutsceneManager : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSManager;

  /// In file order; an entry that yields no object stays empty.
  std::vector<std::shared_ptr<CutscenePoolItem>> pool_items;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutsceneManager& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

struct Mission {
  std::string name;
  std::int32_t id           = 0;
  bool available            = false;
  std::int32_t status_index = 0;
};

struct SaveInfoState {
  std::string name;  ///< the dialogue option's script instance
  bool told = false;
};

struct SaveSymbolState {
  std::string name;
  std::vector<std::int32_t> values;
};

enum class SaveTopicSection : std::uint32_t {
  MISSIONS = 0,
  NOTES    = 1,

  missions = MISSIONS,
  notes    = NOTES,
};

enum class SaveTopicStatus : std::uint32_t {
  FREE     = 0,
  RUNNING  = 1,
  SUCCESS  = 2,
  FAILURE  = 3,
  OBSOLETE = 4,

  free     = FREE,
  running  = RUNNING,
  success  = SUCCESS,
  failure  = FAILURE,
  obsolete = OBSOLETE,
};

struct SaveLogTopic {
  std::string description;
  SaveTopicSection section = SaveTopicSection::MISSIONS;
  SaveTopicStatus status   = SaveTopicStatus::FREE;
  std::vector<std::string> entries;
};

/// The script and quest state of a save, read from the top-level entries of its state archive.
struct SaveState {
  static constexpr std::size_t guild_count = 42;

  std::int32_t day    = 0;
  std::int32_t hour   = 0;
  std::int32_t minute = 0;
  std::vector<Mission> missions;
  std::shared_ptr<CutsceneManager> cutscene_manager;
  std::vector<SaveInfoState> infos;
  std::vector<SaveSymbolState> symbols;
  std::vector<SaveLogTopic> log;
  /// `guild_attitudes[i][j]`: how guild i stands towards guild j.
  std::array<std::array<std::uint8_t, guild_count>, guild_count> guild_attitudes{};

  void load(ReadArchive& r, GameVersion version);
};

/// The first path of `files`, in their order, whose last component equals `name` without regard to
/// ASCII case; none when no path matches. A path ending in a separator has no last component.
[[nodiscard]] std::optional<std::filesystem::path> find_file_matching(
    const std::set<std::filesystem::path>& files, std::string_view name);

/// A save folder of the shipped game. Every read uses the edition given at construction.
class SaveGame {
 public:
  explicit SaveGame(GameVersion version);

  /// Reads the description, the thumbnail when there is one, and the state (which replaces the
  /// state of an earlier load). Throws ParserError("SaveGame", ...) for a folder that is not a save,
  /// with the context "SAVEINFO.SAV holds no save description" when the description file's root
  /// yields no object (a class the archive reader does not know); what was read before a failure
  /// stays.
  void load(const std::filesystem::path& path);

  /// The stored world of that world file name (its extension replaced by "SAV") in the folder
  /// last loaded, or null when there is none. A name that would leave the folder is refused with
  /// a warning, as if the file were missing.
  [[nodiscard]] std::shared_ptr<World> load_world(const std::string& name) const;
  /// The world the player was in when saving.
  [[nodiscard]] std::shared_ptr<World> load_world() const;

  SaveMetadata metadata;
  SaveState state;
  std::optional<Texture> thumbnail;

 private:
  GameVersion _m_version;
  std::filesystem::path _m_path;
};
}  // namespace skarda
