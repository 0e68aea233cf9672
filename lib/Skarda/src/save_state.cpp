#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/save_game.h>
#include <skarda/world/count_limit.h>

namespace skarda {
namespace {
/// Room to reserve for a stored count: none for 0 or less (the loop then reads nothing), else no
/// more than the bytes left could hold.
std::size_t room(ReadArchive& r, std::int32_t count) {
  return count <= 0 ? 0 : detail::reservable(r, count);
}

void load_infos(ReadArchive& r, std::vector<SaveInfoState>& infos) {
  const std::int32_t count = r.read_int();
  infos.reserve(infos.size() + room(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    SaveInfoState info;
    info.told = r.read_bool();
    info.name = r.read_string();
    infos.push_back(std::move(info));
  }
}

void load_missions(ReadArchive& r, std::vector<Mission>& missions) {
  const std::int32_t count = r.read_int();
  missions.reserve(missions.size() + room(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    Mission m;
    m.name      = r.read_string();
    m.id        = r.read_int();
    m.available = r.read_bool();
    // Who the mission was given by and when; the game rebuilds it.
    for (detail::EntryLoop entry(r, r.read_int()); entry.next();) {
      (void)r.read_int();
      (void)r.read_int();
      (void)r.read_float();
    }
    m.status_index = r.read_int();
    missions.push_back(std::move(m));
  }
}

void load_log(ReadArchive& r, std::vector<SaveLogTopic>& log) {
  const std::int32_t count = r.read_int();
  log.reserve(log.size() + room(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    SaveLogTopic topic;
    topic.description              = r.read_string();
    topic.section                  = static_cast<SaveTopicSection>(r.read_enum());
    topic.status                   = static_cast<SaveTopicStatus>(r.read_enum());
    const std::int32_t entry_count = r.read_int();
    (void)r.read_int();  // the log's running total of entries
    topic.entries.reserve(room(r, entry_count));
    for (detail::EntryLoop entry(r, entry_count); entry.next();) topic.entries.push_back(r.read_string());
    log.push_back(std::move(topic));
  }
}

void load_symbols(ReadArchive& r, std::vector<SaveSymbolState>& symbols, GameVersion version) {
  const std::int32_t count = r.read_int();
  symbols.reserve(symbols.size() + room(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    SaveSymbolState symbol;
    symbol.name = r.read_string();
    if (version == GameVersion::MORRAK_1) {
      symbol.values.push_back(r.read_int());
    } else {
      const std::int32_t value_count = r.read_int();
      symbol.values.reserve(room(r, value_count));
      for (detail::EntryLoop value(r, value_count); value.next();) symbol.values.push_back(r.read_int());
    }
    symbols.push_back(std::move(symbol));
  }
}
}  // namespace

void SaveState::load(ReadArchive& r, GameVersion version) {
  day    = r.read_int();
  hour   = r.read_int();
  minute = r.read_int();

  load_infos(r, infos);
  load_missions(r, missions);
  load_log(r, log);
  cutscene_manager = r.read_object<CutsceneManager>(version);
  load_symbols(r, symbols, version);

  // Row by row: byte 42 * i + j is guild i's attitude to guild j. Bytes a short entry lacks are 0.
  const auto table = r.read_raw(guild_count * guild_count);
  detail::read_elements(table.get(), guild_attitudes.data()->data(), guild_count * guild_count);
}
}  // namespace skarda
