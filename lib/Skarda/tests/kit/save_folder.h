#pragma once
#include <skarda_kit/archive_writer.h>
#include <skarda_kit/host_folder.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarda_kit {
/// The description of a save; the last three fields are stored in the second edition only.
struct SaveInfoFixture {
  std::string title  = "My save";
  std::string world  = "NEWWORLD";
  std::int32_t day   = 4;
  std::int32_t hour  = 13;
  std::int32_t min   = 37;
  std::string date   = "1.2.2003 - 4:05";
  std::int32_t major = 1, minor = 30, play_time = 3600;
  std::int32_t point = 7, version_int = 8;
  std::string app_name   = "MORRAK.EXE";
  std::string class_name = "oCSavegameInfo";
  /// Written instead of the description object when set.
  std::optional<ArchiveObjectNode> replacement;
};
ArchiveObjectNode save_info_object(const SaveInfoFixture& info, bool second, std::uint32_t index = 1);

struct SaveMissionFixture {
  std::string name;
  std::int32_t id = 0;
  bool available  = false;
  std::vector<std::int32_t> list;  ///< one (int, int, float) triple per value
  std::optional<std::int32_t> list_count;
  std::int32_t status = 0;
};

struct SaveTopicFixture {
  std::string description;
  std::uint32_t section = 0, status = 0;
  std::vector<std::string> entries;
  std::optional<std::int32_t> entry_count;
};

struct SaveSymbolFixture {
  std::string name;
  std::int32_t first_value = 0;             ///< the first edition's one value
  std::vector<std::int32_t> second_values;  ///< the second edition's list
  std::optional<std::int32_t> value_count;
};

struct SavePoolItemFixture {
  std::string name;
  std::uint32_t run  = 0;
  std::int32_t value = 0, played = 0, deactivated = 0, flags = 0;
};

/// The script and quest state as the top-level entries of SAVEDAT.SAV. The counts default to the
/// lists' sizes; the overrides build damaged files.
struct SaveStateFixture {
  std::int32_t day = 3, hour = 14, minute = 30;
  std::vector<std::pair<bool, std::string>> infos{{true, "DIA_ONE"}, {false, "DIA_TWO"}};
  std::optional<std::int32_t> info_count;
  std::vector<SaveMissionFixture> missions{{"MIS_A", 5, true, {10, 20}, std::nullopt, 2},
                                           {"MIS_B", 6, false, {}, std::nullopt, 1}};
  std::optional<std::int32_t> mission_count;
  std::vector<SaveTopicFixture> topics{{"TOPIC_A", 0, 1, {"E1", "E2"}, std::nullopt},
                                       {"NOTE", 1, 4, {}, std::nullopt}};
  std::optional<std::int32_t> topic_count;
  /// Unset entries are written as the null object.
  std::vector<std::optional<SavePoolItemFixture>> pool{SavePoolItemFixture{"CS_A", 1, 2, 3, 0, 5},
                                                       std::nullopt};
  std::optional<std::int32_t> pool_count;
  /// Written instead of the manager, or of its first pool item, when set.
  std::optional<ArchiveObjectNode> manager_replacement;
  std::optional<ArchiveObjectNode> pool_item_replacement;
  std::vector<SaveSymbolFixture> symbols{{"SYM_A", 7, {7, 8, 9}, std::nullopt},
                                         {"SYM_B", 10, {}, std::nullopt}};
  std::optional<std::int32_t> symbol_count;
  /// Byte 42 * i + j is (i * 3 + j) & 0xFF; the size override cuts or grows the entry.
  std::optional<std::size_t> guild_table_size;
};
/// The guild table's byte for guild i towards guild j.
std::uint8_t guild_attitude(std::size_t i, std::size_t j);
void add_save_state(ArchiveDocument& doc, const SaveStateFixture& state, bool second);

struct SaveFixture {
  bool second_edition      = true;
  ArchiveEncoding encoding = ArchiveEncoding::BINSAFE;
  SaveInfoFixture info;
  SaveStateFixture state;
};

/// The files of a save folder, each an archive with the save flag (the thumbnail a small ZTEX).
std::vector<std::byte> save_info_file(const SaveFixture& save);
std::vector<std::byte> save_state_file(const SaveFixture& save);
std::vector<std::byte> thumbnail_file();
/// A stored world whose object tree holds one object named `vob_name`, with an empty saved tail.
std::vector<std::byte> saved_world_file(const SaveFixture& save, const std::string& vob_name);

/// The names under which a save folder's files are written; an unset name leaves the file out.
struct SaveFileNames {
  std::optional<std::string> info  = "SAVEINFO.SAV";
  std::optional<std::string> thumb = "THUMB.SAV";
  std::optional<std::string> state = "SAVEDAT.SAV";
  /// The world file, holding an object named after the file.
  std::optional<std::string> world = "NEWWORLD.SAV";
};
/// Writes a save folder at `rel` inside `folder` (the folder itself when empty).
void write_save_folder(HostFolder& folder, const std::string& rel, const SaveFixture& save,
                       const SaveFileNames& names = {});
/// Writes bytes as a file of the folder.
void write_bytes(HostFolder& folder, const std::string& rel, const std::vector<std::byte>& bytes);
}  // namespace skarda_kit
