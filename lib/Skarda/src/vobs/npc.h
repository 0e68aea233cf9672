#pragma once
#include <skarda/vecmath.h>
#include <skarda/vobs/misc.h>
#include <skarda/world/vob.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
/// A character as the shipped game stores it in the worlds of its save games. Nothing in the
/// game takes a character from it; the record is read so that such worlds load whole.
class VNpc : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCNpc;

  /// A talent is an archive object of its own inside the character.
  class Talent : public Object {
   public:
    static constexpr ObjectType TYPE = ObjectType::oCNpcTalent;

    std::int32_t talent = 0;  ///< the talent's index
    std::int32_t value  = 0;
    std::int32_t skill  = 0;

    [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
    void load(ReadArchive& r, GameVersion version) override;
  };

  enum class NewsId : std::uint32_t {
    MURDER       = 200,
    ATTACK       = 195,
    THEFT        = 190,
    DEFEAT       = 185,
    NERVE        = 180,
    INTERFERE    = 175,
    HAS_DEFEATED = 170,

    murder       = MURDER,
    attack       = ATTACK,
    theft        = THEFT,
    defeat       = DEFEAT,
    nerve        = NERVE,
    interfere    = INTERFERE,
    has_defeated = HAS_DEFEATED,
  };

  enum class NewsSpread : std::uint32_t {
    DONT_SPREAD               = 0,
    FRIENDLY_TOWARDS_VICTIM   = 1,
    FRIENDLY_TOWARDS_WITNESS  = 2,
    FRIENDLY_TOWARDS_OFFENDER = 3,
    SAME_GUILD_VICTIM         = 4,

    dont_spread               = DONT_SPREAD,
    friendly_towards_victim   = FRIENDLY_TOWARDS_VICTIM,
    friendly_towards_witness  = FRIENDLY_TOWARDS_WITNESS,
    friendly_towards_offender = FRIENDLY_TOWARDS_OFFENDER,
    same_guild_victim         = SAME_GUILD_VICTIM,
  };

  /// What a character has heard about a deed and whether it passes it on.
  struct News {
    bool told              = false;
    float spread_time      = 0;
    NewsSpread spread_type = NewsSpread::DONT_SPREAD;
    NewsId news_id         = static_cast<NewsId>(0);
    bool gossip            = false;
    bool guild_victim      = false;
    std::string witness_name;
    std::string offender_name;
    std::string victim_name;
  };

  /// A named place on the body that holds an item.
  struct Slot {
    bool used = false;
    std::string name;
    std::shared_ptr<VItem> item;
    bool in_inventory = false;
  };

  std::string npc_instance;
  Vec3 model_scale;
  float model_fatness = 0;
  std::vector<std::string> overlays;
  std::int32_t flags         = 0;
  std::int32_t guild         = 0;
  std::int32_t guild_true    = 0;
  std::int32_t level         = 0;
  std::int32_t xp            = 0;
  std::int32_t xp_next_level = 0;
  std::int32_t lp            = 0;
  /// An entry the file leaves without an object stays empty.
  std::vector<std::shared_ptr<Talent>> talents;
  std::int32_t fight_tactic = 0;
  std::int32_t fight_mode   = 0;
  bool wounded              = false;
  bool mad                  = false;
  std::int32_t mad_time     = 0;
  bool player               = false;
  std::array<std::int32_t, 8> attributes{};
  /// Second edition only.
  std::array<std::int32_t, 4> hit_chance{};
  std::array<std::int32_t, 5> missions{};
  std::string start_ai_state;
  /// The first edition stores 50 of them; the rest stay 0.
  std::array<std::int32_t, 100> aivar{};
  std::string script_waypoint;
  std::int32_t attitude      = 0;
  std::int32_t attitude_temp = 0;
  std::int32_t name_nr       = 0;
  bool move_lock             = false;
  std::array<std::string, 9> packed;
  std::vector<std::unique_ptr<News>> news;
  /// An entry the file leaves without an object stays empty.
  std::vector<std::shared_ptr<VItem>> items;
  /// Sized from the stored count; a slot the data ends before stays null.
  std::vector<std::unique_ptr<Slot>> slots;
  bool current_state_valid = false;
  std::string current_state_name;
  std::int32_t current_state_index = 0;
  bool current_state_is_routine    = false;
  bool next_state_valid            = false;
  std::string next_state_name;
  std::int32_t next_state_index      = 0;
  bool next_state_is_routine         = false;
  std::int32_t last_ai_state         = 0;
  bool has_routine                   = false;
  bool routine_changed               = false;
  bool routine_overlay               = false;
  std::int32_t routine_overlay_count = 0;
  std::int32_t walkmode_routine      = 0;
  bool weaponmode_routine            = false;
  bool start_new_routine             = false;
  std::int32_t ai_state_driven       = 0;
  Vec3 ai_state_pos;
  std::string current_routine;
  bool respawn              = false;
  std::int32_t respawn_time = 0;
  std::array<std::int32_t, 8> protection{};
  // Second edition only.
  std::int32_t bs_interruptable_override = 0;
  std::int32_t npc_type                  = 0;
  std::int32_t spell_mana                = 0;
  /// Kept only when the file holds a world object here.
  std::shared_ptr<VirtualObject> carry_vob;
  std::shared_ptr<VirtualObject> enemy;

  VNpc() = default;
  /// Releases chains of characters carrying or fighting each other, and any other chain of
  /// records they start, without recursion.
  ~VNpc() override;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VNpc& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }

 private:
  void load_progress(ReadArchive& r, GameVersion version);
  void load_news(ReadArchive& r);
  void load_packed(ReadArchive& r, GameVersion version);
  void load_inventory(ReadArchive& r, GameVersion version);
  void load_ai_state(ReadArchive& r);
};
}  // namespace skarda
