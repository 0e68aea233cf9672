#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/record_links.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace skarda {
namespace {
constexpr const char* resource = "VNpc";

/// An item that carries this flag is followed by the key it was bound to, which nothing keeps.
constexpr std::int32_t item_has_short_key = 0x200;

constexpr std::size_t script_vars_first  = 50;
constexpr std::size_t script_vars_second = 100;

/// A count that sizes a list at once: negative fails as the resize would, and the bytes left
/// must be able to back every entry with one byte at least.
std::size_t sized_count(ReadArchive& r, std::int32_t count, const char* field) {
  if (count < 0) throw std::length_error("vector::resize");
  detail::check_count(r.get_stream(), resource, field, static_cast<std::uint32_t>(count), 1);
  return static_cast<std::size_t>(count);
}

/// The ints of one raw entry, in order; ints that a short entry lacks read as 0.
template <std::size_t N>
void read_raw_ints(ReadArchive& r, std::array<std::int32_t, N>& out, std::size_t count) {
  const auto raw = r.read_raw(count * sizeof(std::int32_t));
  for (std::size_t i = 0; i < count; ++i) out[i] = raw->read_int();
}

std::shared_ptr<VirtualObject> world_object_or_none(std::shared_ptr<Object> obj) {
  if (obj == nullptr ||
      static_cast<int>(obj->get_object_type()) > static_cast<int>(ObjectType::zCZoneVobFarPlaneDefault))
    return nullptr;
  return std::static_pointer_cast<VirtualObject>(std::move(obj));
}
}  // namespace

// A character's enemy may be a character read before it, whose enemy is another one: the chain is
// as long as the file has characters, so it is released without recursion.
VNpc::~VNpc() {
  detail::release_links_of(*this);
}

void VNpc::Talent::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  talent = r.read_int();
  value  = r.read_int();
  skill  = r.read_int();
}

void VNpc::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  npc_instance  = r.read_string();
  model_scale   = r.read_vec3();
  model_fatness = r.read_float();

  const std::int32_t overlay_count = r.read_int();
  if (overlay_count > 0) {
    overlays.reserve(overlays.size() + detail::reservable(r, overlay_count));
    for (detail::EntryLoop loop(r, overlay_count); loop.next();) overlays.push_back(r.read_string());
  }

  load_progress(r, version);

  start_ai_state = r.read_string();
  read_raw_ints(r, aivar, version == GameVersion::MORRAK_1 ? script_vars_first : script_vars_second);
  script_waypoint = r.read_string();
  attitude        = r.read_int();
  attitude_temp   = r.read_int();
  name_nr         = r.read_int();
  (void)r.read_raw(4);  // the spell slots; the game rebuilds them

  load_news(r);

  carry_vob = world_object_or_none(r.read_object(version));
  enemy     = world_object_or_none(r.read_object(version));
  move_lock = r.read_bool();

  load_packed(r, version);
  load_inventory(r, version);
  load_ai_state(r);

  respawn      = r.read_bool();
  respawn_time = r.read_int();
  read_raw_ints(r, protection, protection.size());

  if (version == GameVersion::MORRAK_2) {
    bs_interruptable_override = r.read_int();
    npc_type                  = r.read_int();
    spell_mana                = r.read_int();
  }
}

void VNpc::load_progress(ReadArchive& r, GameVersion version) {
  flags         = r.read_int();
  guild         = r.read_int();
  guild_true    = r.read_int();
  level         = r.read_int();
  xp            = r.read_int();
  xp_next_level = r.read_int();
  lp            = r.read_int();

  talents.resize(sized_count(r, r.read_int(), "talent"));
  for (detail::EntryLoop loop(r, static_cast<std::int32_t>(talents.size())); loop.next();)
    talents[static_cast<std::size_t>(loop.index())] = r.read_object<Talent>(version);

  fight_tactic = r.read_int();
  fight_mode   = r.read_int();
  wounded      = r.read_bool();
  mad          = r.read_bool();
  mad_time     = r.read_int();
  player       = r.read_bool();
  for (auto& a : attributes) a = r.read_int();
  if (version == GameVersion::MORRAK_2)
    for (auto& h : hit_chance) h = r.read_int();
  for (auto& m : missions) m = r.read_int();
}

void VNpc::load_news(ReadArchive& r) {
  const std::int32_t count = r.read_int();
  if (count <= 0) return;
  news.reserve(news.size() + detail::reservable(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    auto n           = std::make_unique<News>();
    n->told          = r.read_bool();
    n->spread_time   = r.read_float();
    n->spread_type   = static_cast<NewsSpread>(r.read_int());
    n->news_id       = static_cast<NewsId>(r.read_int());
    n->gossip        = r.read_bool();
    n->guild_victim  = r.read_bool();
    n->witness_name  = r.read_string();
    n->offender_name = r.read_string();
    n->victim_name   = r.read_string();
    news.push_back(std::move(n));
  }
}

void VNpc::load_packed(ReadArchive& r, GameVersion version) {
  if (version == GameVersion::MORRAK_1) {
    for (auto& p : packed) p = r.read_string();
    return;
  }

  // One text of up to nine segments separated by ';'; segments past the ninth are ignored, and texts
  // past the last segment keep what they held.
  const std::string text = r.read_string();
  std::string_view rest  = text;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const auto cut = rest.find(';');
    packed[i]      = std::string(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
}

void VNpc::load_inventory(ReadArchive& r, GameVersion version) {
  items.resize(sized_count(r, r.read_int(), "item"));
  for (detail::EntryLoop loop(r, static_cast<std::int32_t>(items.size())); loop.next();) {
    auto& item = items[static_cast<std::size_t>(loop.index())];
    item       = r.read_object<VItem>(version);
    if (item != nullptr && (item->s_flags & item_has_short_key) != 0) (void)r.read_int();
  }

  // The count is stored unsigned; one that the data cannot back is refused before sizing.
  const auto slot_count = static_cast<std::uint32_t>(r.read_int());
  detail::check_count(r.get_stream(), resource, "slot", slot_count, 1);
  slots.resize(slot_count);
  const auto loop_count = static_cast<std::int32_t>(
      std::min<std::uint32_t>(slot_count, std::numeric_limits<std::int32_t>::max()));
  for (detail::EntryLoop loop(r, loop_count); loop.next();) {
    auto slot  = std::make_unique<Slot>();
    slot->used = r.read_bool();
    slot->name = r.read_string();
    if (slot->used) {
      slot->item         = r.read_object<VItem>(version);
      slot->in_inventory = r.read_bool();
    }
    slots[static_cast<std::size_t>(loop.index())] = std::move(slot);
  }
}

void VNpc::load_ai_state(ReadArchive& r) {
  current_state_valid      = r.read_bool();
  current_state_name       = r.read_string();
  current_state_index      = r.read_int();
  current_state_is_routine = r.read_bool();
  next_state_valid         = r.read_bool();
  next_state_name          = r.read_string();
  next_state_index         = r.read_int();
  next_state_is_routine    = r.read_bool();

  last_ai_state         = r.read_int();
  has_routine           = r.read_bool();
  routine_changed       = r.read_bool();
  routine_overlay       = r.read_bool();
  routine_overlay_count = r.read_int();
  walkmode_routine      = r.read_int();
  weaponmode_routine    = r.read_bool();
  start_new_routine     = r.read_bool();
  ai_state_driven       = r.read_int();
  ai_state_pos          = r.read_vec3();
  current_routine       = r.read_string();
}
}  // namespace skarda
