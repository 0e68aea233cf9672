/*
 * Restores three save records by unnamed reads from one archive, so the order of the assignments
 * is the stored order and must not change. Each load runs Object::load first and then reads its
 * own fields.
 */
#include <skarda/archive.h>
#include <skarda/save_game.h>
#include <skarda/world/count_limit.h>

namespace skarda {
void SaveMetadata::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  title             = r.read_string();
  world             = r.read_string();
  time_day          = r.read_int();
  time_hour         = r.read_int();
  time_minute       = r.read_int();
  save_date         = r.read_string();
  version_major     = r.read_int();
  version_minor     = r.read_int();
  play_time_seconds = r.read_int();
  // Read only for MORRAK_2; for another version these reads would take bytes belonging to whatever
  // follows.
  if (version == GameVersion::MORRAK_2) {
    version_point    = r.read_int();
    version_int      = r.read_int();
    version_app_name = r.read_string();
  }
}

void CutsceneManager::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  const std::int32_t count = r.read_int();
  if (count <= 0) return;
  // Room is capped by the bytes left, so a damaged count cannot reserve without bound. Items
  // already in the pool stay.
  pool_items.reserve(pool_items.size() + detail::reservable(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();)
    pool_items.push_back(r.read_object<CutscenePoolItem>(version));
}

void CutscenePoolItem::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  name               = r.read_string();
  run_behavior       = static_cast<CutscenePoolItemRunBehavior>(r.read_enum());
  run_behavior_value = r.read_int();
  times_played       = r.read_int();
  deactivated        = r.read_int();
  flags              = r.read_int();
}
}  // namespace skarda
