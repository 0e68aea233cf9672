/*
 * Restores AI records, including links to the objects they act on. The links are weak, so a record
 * does not keep its NPC or moved object alive.
 */
#include <skarda/archive.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/ai.h>
#include <skarda/world/vob.h>

namespace skarda {
void AiHuman::load(ReadArchive& r, GameVersion version) {
  Ai::load(r, version);
  water_level   = r.read_int();
  floor_y       = r.read_float();
  water_y       = r.read_float();
  ceil_y        = r.read_float();
  feet_y        = r.read_float();
  head_y        = r.read_float();
  fall_dist_y   = r.read_float();
  fall_start_y  = r.read_float();
  npc           = r.read_object<VNpc>(version);
  walk_mode     = r.read_int();
  weapon_mode   = r.read_int();
  wmode_ast     = r.read_int();
  wmode_select  = r.read_int();
  change_weapon = r.read_bool();
  action_mode   = r.read_int();
}

void AiMove::load(ReadArchive& r, GameVersion version) {
  Ai::load(r, version);
  auto moved = r.read_object(version);
  // The object is read whatever its class, which leaves the archive at owner. The unchecked cast
  // below relies on ObjectType listing world objects up to this enumerator.
  if (moved != nullptr &&
      static_cast<int>(moved->get_object_type()) <= static_cast<int>(ObjectType::zCZoneVobFarPlaneDefault)) {
    vob = std::static_pointer_cast<VirtualObject>(moved);
  }
  owner = r.read_object<VNpc>(version);
}
}  // namespace skarda
