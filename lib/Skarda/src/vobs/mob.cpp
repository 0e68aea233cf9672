/*
 * Reads the stored fields of movable objects and the kinds built on them. Each load runs its
 * parent's load first and then takes its own fields, so a door consumes the base object, movable,
 * interactive and door parts in that order. The reads carry no field names, so their order is the
 * format: moving or dropping one misplaces what follows.
 */
#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/vobs/mob.h>
#include <skarda/world/count_limit.h>

#include <stdexcept>

namespace skarda {
void VMovableObject::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  name             = r.read_string();
  hp               = r.read_int();
  damage           = r.read_int();
  movable          = r.read_bool();
  takable          = r.read_bool();
  focus_override   = r.read_bool();
  // The cast keeps a number outside the named materials unchanged.
  material         = static_cast<SoundMaterialType>(r.read_enum());
  visual_destroyed = r.read_string();
  owner            = r.read_string();
  owner_guild      = r.read_string();
  destroyed        = r.read_bool();
}

void VInteractiveObject::load(ReadArchive& r, GameVersion version) {
  VMovableObject::load(r, version);
  state                    = r.read_int();
  target                   = r.read_string();
  item                     = r.read_string();
  condition_function       = r.read_string();
  on_state_change_function = r.read_string();
  rewind                   = r.read_bool();
}

void VFire::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
  slot     = r.read_string();
  vob_tree = r.read_string();
}

void VContainer::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
  locked      = r.read_bool();
  key         = r.read_string();
  pick_string = r.read_string();
  // Kept as one text: "a:5,b" stays a single string and is not split here.
  contents    = r.read_string();
  // Other archives end the record here; reading a count from them would eat into the next data.
  if (!r.is_save_game()) return;

  const std::int32_t count = r.read_int();
  // Must precede the unsigned cast below, which would turn -1 into 18446744073709551615.
  if (count < 0) throw std::length_error("vector::_M_default_append");
  // Every stored item takes at least one byte, so a count the rest of the file cannot hold is
  // refused before the list is sized from it.
  detail::check_count(r.get_stream(), "VContainer", "item", static_cast<std::uint64_t>(count), 1);
  // Sizing first lets the loop store by index, so an entry it does not fill stays null and later
  // ones keep their positions.
  s_items.resize(static_cast<std::size_t>(count));
  for (detail::EntryLoop items(r, count); items.next();)
    s_items[static_cast<std::size_t>(items.index())] = r.read_object<VItem>(version);
}

void VDoor::load(ReadArchive& r, GameVersion version) {
  VInteractiveObject::load(r, version);
  locked      = r.read_bool();
  key         = r.read_string();
  pick_string = r.read_string();
}
}  // namespace skarda
