#pragma once
#include <skarda_kit/record_writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skarda_kit {
/// An item of a character's inventory as the archive stores it: its base record in that edition
/// and form, the instance, and in saved games the amount and flags.
ArchiveObjectNode item_object(bool second, bool save, std::uint32_t index, const std::string& instance,
                              std::int32_t amount, std::int32_t flags, std::string object_name = "%");

/// A talent object.
ArchiveObjectNode talent_object(std::uint32_t index, std::int32_t talent, std::int32_t value,
                                std::int32_t skill);

struct NpcTalent {
  std::int32_t talent = 0, value = 0, skill = 0;
};

struct NpcNews {
  bool told                = false;
  float spread_time        = 0;
  std::int32_t spread_type = 0;
  std::int32_t news_id     = 0;
  bool gossip              = false;
  bool guild_victim        = false;
  std::string witness, offender, victim;
};

/// An inventory entry: an item, or the null object when `instance` is unset. An item whose flags
/// carry 0x200 is followed (in saved games, where flags are stored) by the int `short_key`.
struct NpcItem {
  std::optional<std::string> instance;
  std::int32_t amount    = 1;
  std::int32_t flags     = 0;
  std::int32_t short_key = 0;
};

struct NpcSlot {
  bool used = false;
  std::string name;
  std::optional<NpcItem> item;  ///< written for a used slot; the null object when unset
  bool in_inventory = false;
};

/// Makes an object for one edition and form (the second edition's, a saved game's).
using NpcChild = std::function<ArchiveObjectNode(bool second, bool save)>;

/// A character record as a fixture writes it. The defaults hold a value in every field, an empty
/// talent entry, items with and without the short-key flag, a used and an unused slot; the
/// overrides build damaged records.
struct NpcFixture {
  /// Indices of the talents, items and slots count up from here.
  std::uint32_t first_child_index = 1000;
  std::string instance            = "PC_HERO";
  std::array<float, 3> scale{1, 1.5f, 2};
  float fatness = 0.5f;
  std::vector<std::string> overlays{"HUMANS_RELAXED.MDS", "HUMANS_MAGE.MDS"};
  std::optional<std::int32_t> overlay_count;
  std::array<std::int32_t, 7> progress{11, 12, 13, 14, 15, 16, 17};  ///< flags .. lp
  /// Unset entries are written as the null object.
  std::vector<std::optional<NpcTalent>> talents{NpcTalent{1, 2, 3}, std::nullopt, NpcTalent{4, 5, 6}};
  std::optional<std::int32_t> talent_count;
  /// Written instead of the first talent when set (an object of another class, say).
  std::optional<NpcChild> talent_replacement;
  std::int32_t fight_tactic = 21, fight_mode = 22;
  bool wounded = true, mad = false;
  std::int32_t mad_time = 23;
  bool player           = true;
  std::array<std::int32_t, 8> attributes{31, 32, 33, 34, 35, 36, 37, 38};
  std::array<std::int32_t, 4> hit_chance{41, 42, 43, 44};
  std::array<std::int32_t, 5> missions{51, 52, 53, 54, 55};
  std::string start_ai_state = "ZS_HERO";
  /// The variable block holds 1000 + i for variable i; the size overrides cut or grow it.
  std::optional<std::size_t> script_vars_size_first;
  std::optional<std::size_t> script_vars_size_second;
  std::string script_waypoint = "WP_START";
  std::int32_t attitude = 61, attitude_temp = 62, name_nr = 63;
  std::vector<NpcNews> news{{true, 1.5f, 2, 200, true, false, "WITNESS", "OFFENDER", "VICTIM"},
                            {false, 2.5f, 4, 170, false, true, "W2", "O2", "V2"}};
  std::optional<std::int32_t> news_count;
  /// The carried object and the enemy; the null object when unset.
  std::optional<NpcChild> carry_vob;
  std::optional<NpcChild> enemy;
  bool move_lock = true;
  std::array<std::string, 9> packed_first{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
  std::string packed_second = "P0;P1;P2;P3;P4;P5;P6;P7;P8";
  std::vector<NpcItem> items{{std::string("ITMW_SWORD"), 1, 0x200, 77},
                             {std::nullopt, 1, 0, 0},
                             {std::string("ITFO_APPLE"), 3, 0x4, 0}};
  std::optional<std::int32_t> item_count;
  std::vector<NpcSlot> slots{{false, "UNUSED_SLOT", std::nullopt, false},
                             {true, "ZS_RIGHTHAND", NpcItem{std::string("ITMW_AXE"), 1, 0x200, 5}, true}};
  std::optional<std::int32_t> slot_count;
  std::int32_t respawn_time = 71;
  /// Protection i is 80 + i; the size override cuts or grows the entry.
  std::optional<std::size_t> protection_size;
  std::array<std::int32_t, 3> second_tail{91, 92, 93};
};

/// The character record ("oCNpc:zCVob") described by `npc`, in every edition and form.
RecordDescription npc_record(const NpcFixture& npc = {});

/// One character object in that edition and form (`base` supplies the base record's fields).
ArchiveObjectNode npc_object(const NpcFixture& npc, bool second, bool save, std::uint32_t index,
                             std::string object_name = "%", VobRecord base = {});
}  // namespace skarda_kit
