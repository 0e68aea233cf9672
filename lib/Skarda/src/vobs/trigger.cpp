#include <skarda/archive.h>
#include <skarda/logger.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/record_links.h>

namespace skarda {
namespace {
/// The first byte of a one-byte raw entry.
std::uint8_t read_flag_byte(ReadArchive& r) {
  return r.read_raw(1)->read_ubyte();
}

bool bit(std::uint8_t byte, unsigned n) {
  return ((byte >> n) & 1u) != 0;
}
}  // namespace

// A saved trigger's other object may be a trigger read before it, whose other object is another
// one: the chain is as long as the file has triggers, and releasing it member-wise would recurse
// once per link.
VTrigger::~VTrigger() {
  if (s_other_vob != nullptr) detail::release_links_of(*this);
}

void VTrigger::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target               = r.read_string();
  flags                = read_flag_byte(r);
  filter_flags         = read_flag_byte(r);
  vob_target           = r.read_string();
  max_activation_count = r.read_int();
  retrigger_delay_sec  = r.read_float();
  damage_threshold     = r.read_float();
  fire_delay_sec       = r.read_float();

  start_enabled       = bit(flags, 0);
  send_untrigger      = bit(flags, 2);
  react_to_on_trigger = bit(filter_flags, 0);
  react_to_on_touch   = bit(filter_flags, 1);
  react_to_on_damage  = bit(filter_flags, 2);
  respond_to_object   = bit(filter_flags, 3);
  respond_to_pc       = bit(filter_flags, 4);
  respond_to_npc      = bit(filter_flags, 5);

  s_count_can_be_activated = max_activation_count;
  if (!r.is_save_game()) return;

  s_next_time_triggerable = r.read_float();
  auto other              = std::dynamic_pointer_cast<VirtualObject>(r.read_object(version));
  if (other.get() == this) {
    // A reference back to the trigger resolves to the trigger, which would then keep itself alive.
    Logger::log(LogLevel::WARNING, "VTrigger", "Trigger %s refers to itself as its saved other object",
                vob_name.c_str());
  } else {
    s_other_vob = std::move(other);
  }
  s_count_can_be_activated = r.read_int();
  if (version == GameVersion::MORRAK_2) s_is_enabled = r.read_bool();
}

void VTriggerList::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
  mode                     = static_cast<TriggerBatchMode>(r.read_enum());
  const std::uint8_t count = r.read_byte();
  for (detail::EntryLoop entries(r, count); entries.next();) {
    Target t;
    t.name  = r.read_string();
    t.delay = r.read_float();
    targets.push_back(std::move(t));
  }

  if (r.is_save_game()) {
    s_act_target      = r.read_byte();
    s_send_on_trigger = r.read_bool();
  }
}

void VTriggerScript::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
  function = r.read_string();
}

void VTriggerChangeLevel::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
  level_name = r.read_string();
  start_vob  = r.read_string();
}

void VTriggerWorldStart::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target    = r.read_string();
  fire_once = r.read_bool();
  if (r.is_save_game() && version == GameVersion::MORRAK_2) s_has_fired = r.read_bool();
}

void VTriggerUntouch::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target = r.read_string();
}
}  // namespace skarda
