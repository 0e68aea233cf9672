/*
 * Builds the files of a saved game folder from a SaveFixture: an info file, a state file, a
 * thumbnail and a world. Info and state are documents that start from save_document, while the
 * world goes through WorldFixture; write_save_folder writes each file whose name is set. Optional
 * counts, sizes and replacement objects in the fixture change what is written without changing the
 * data around it, which is how damaged files are made.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/save_folder.h>
#include <skarda_kit/world_builder.h>
#include <skarda_kit/ztex_writer.h>

namespace skarda_kit {
namespace {
using E = ArchiveEntry;

std::int32_t size_of(std::size_t n) {
  return static_cast<std::int32_t>(n);
}

ArchiveDocument save_document(const SaveFixture& save) {
  ArchiveDocument doc;
  doc.encoding = save.encoding;
  doc.save     = "saveGame 1";
  return doc;
}

ArchiveObjectNode manager_object(const SaveStateFixture& s) {
  if (s.manager_replacement) return *s.manager_replacement;
  auto node = archive_object("oCCSManager:zCCSManager", 500);
  // An override changes only the number written; the pool items below stay as they are. The other
  // counts in this file work the same way.
  node.add(E::integer("poolCount", s.pool_count.value_or(size_of(s.pool.size()))));
  std::uint32_t index = 501;
  for (const auto& item : s.pool) {
    // The index is still 501 at the first pool entry, so the replacement takes that place even if
    // the entry is unset. Advancing the index afterwards keeps later entries from being replaced
    // too.
    if (index == 501 && s.pool_item_replacement) {
      node.add(*s.pool_item_replacement);
      ++index;
      continue;
    }
    // A null entry uses up no index: item, null, item are written as 501, null, 502.
    if (!item) {
      node.add(archive_null());
      continue;
    }
    auto p = archive_object("zCCSPoolItem", index++);
    p.add(E::string("itemName", item->name))
        .add(E::enumeration("runBehaviour", item->run))
        .add(E::integer("runBehaviourValue", item->value))
        .add(E::integer("numPlayed", item->played))
        .add(E::integer("deactivated", item->deactivated))
        .add(E::integer("flags", item->flags));
    node.add(std::move(p));
  }
  return node;
}
}  // namespace

ArchiveObjectNode save_info_object(const SaveInfoFixture& info, bool second, std::uint32_t index) {
  if (info.replacement) return *info.replacement;
  auto node = archive_object(info.class_name, index);
  node.add(E::string("Title", info.title))
      .add(E::string("WorldName", info.world))
      .add(E::integer("TimeDay", info.day))
      .add(E::integer("TimeHour", info.hour))
      .add(E::integer("TimeMin", info.min))
      .add(E::string("SaveDate", info.date))
      .add(E::integer("VersionMajor", info.major))
      .add(E::integer("VersionMinor", info.minor))
      .add(E::integer("PlayTimeSeconds", info.play_time));
  // The second edition's entries come last, so a first edition object simply ends earlier.
  if (second) {
    node.add(E::integer("VersionPoint", info.point))
        .add(E::integer("VersionInt", info.version_int))
        .add(E::string("VersionAppName", info.app_name));
  }
  return node;
}

std::uint8_t guild_attitude(std::size_t i, std::size_t j) {
  // Row and column weigh differently, so a transposed table shows: (2, 5) gives 11 and (5, 2)
  // gives 17. For 42 guilds the largest value is 164, so the mask cuts nothing off.
  return static_cast<std::uint8_t>((i * 3 + j) & 0xFF);
}

void add_save_state(ArchiveDocument& doc, const SaveStateFixture& s, bool second) {
  doc.add(E::integer("day", s.day)).add(E::integer("hour", s.hour)).add(E::integer("min", s.minute));

  doc.add(E::integer("NumOfEntries", s.info_count.value_or(size_of(s.infos.size()))));
  for (const auto& [told, name] : s.infos) doc.add(E::boolean("Told", told)).add(E::string("InstName", name));

  doc.add(E::integer("NumOfEntries", s.mission_count.value_or(size_of(s.missions.size()))));
  for (const auto& m : s.missions) {
    doc.add(E::string("name", m.name)).add(E::integer("ID", m.id)).add(E::boolean("Av", m.available));
    doc.add(E::integer("NumInList", m.list_count.value_or(size_of(m.list.size()))));
    // Day is derived from the giver, so a list value of 7 is written as giver 7, day 8.
    for (const auto v : m.list)
      doc.add(E::integer("VobIDOfGiver", v)).add(E::integer("Day", v + 1)).add(E::floating("Time", 0.5f));
    doc.add(E::integer("StatusIndex", m.status));
  }

  doc.add(E::integer("LOGMANAGERTOPICCOUNT", s.topic_count.value_or(size_of(s.topics.size()))));
  for (const auto& t : s.topics) {
    // The second count is a fixed 99 that does not follow the entries; only LOGTOPICENTRYCOUNT
    // reflects how many are written.
    doc.add(E::string("TOPICDESCRIPTION", t.description))
        .add(E::enumeration("TOPICSECTION", t.section))
        .add(E::enumeration("TOPICSTATUS", t.status))
        .add(E::integer("LOGTOPICENTRYCOUNT", t.entry_count.value_or(size_of(t.entries.size()))))
        .add(E::integer("LOGMANAGERENTRYCOUNT", 99));
    for (const auto& e : t.entries) doc.add(E::string("ENTRYDESCRIPTION", e));
  }

  doc.add(manager_object(s));

  doc.add(E::integer("numSymbols", s.symbol_count.value_or(size_of(s.symbols.size()))));
  for (std::size_t i = 0; i < s.symbols.size(); ++i) {
    const auto& sym = s.symbols[i];
    doc.add(E::string("symName" + std::to_string(i), sym.name));
    // The first edition stores one value and no count. The second stores a count and then its
    // values, all under the same name: symbol 3 with two values gives symName3, symName3cnt,
    // symValue3, symValue3.
    if (!second) {
      doc.add(E::integer("symValue" + std::to_string(i), sym.first_value));
      continue;
    }
    doc.add(E::integer("symName" + std::to_string(i) + "cnt",
                       sym.value_count.value_or(size_of(sym.second_values.size()))));
    for (const auto v : sym.second_values) doc.add(E::integer("symValue" + std::to_string(i), v));
  }

  ByteWriter table;
  for (std::size_t i = 0; i < 42; ++i)
    for (std::size_t j = 0; j < 42; ++j) table.u8(guild_attitude(i, j));
  auto bytes = table.take();
  // The full table has 42 * 42 = 1764 bytes. A smaller override cuts it, and a larger one pads it
  // with 0xAB: 1770 adds six such bytes.
  bytes.resize(s.guild_table_size.value_or(bytes.size()), std::byte{0xAB});
  doc.add(E::raw("guildTable", std::move(bytes)));
}

std::vector<std::byte> save_info_file(const SaveFixture& save) {
  auto doc = save_document(save);
  doc.add(save_info_object(save.info, save.second_edition));
  return doc.write();
}

std::vector<std::byte> save_state_file(const SaveFixture& save) {
  auto doc = save_document(save);
  add_save_state(doc, save.state, save.second_edition);
  return doc.write();
}

std::vector<std::byte> thumbnail_file() {
  return ZtexWriter(skarda::TextureFormat::R8G8B8A8, 4, 2).build();
}

std::vector<std::byte> saved_world_file(const SaveFixture& save, const std::string& vob_name) {
  VobRecord r;
  r.second_edition = save.second_edition;
  r.save_game      = true;
  r.vob_name       = vob_name;
  WorldFixture w;
  w.encoding  = save.encoding;
  w.save_game = true;
  w.add(vob_tree_child({{vob_object(r, 1), {}, std::nullopt}}));
  w.end_marker();
  // These entries belong behind the end marker, with both counts at zero because no characters or
  // spawn entries follow.
  w.add(E::integer("npcCount", 0)).add(E::integer("NoOfEntries", 0)).add(E::boolean("spawningEnabled", true));
  if (save.second_edition) w.add(E::integer("spawnFlags", 1));
  return w.write();
}

void write_bytes(HostFolder& folder, const std::string& rel, const std::vector<std::byte>& bytes) {
  folder.file(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_save_folder(HostFolder& folder, const std::string& rel, const SaveFixture& save,
                       const SaveFileNames& names) {
  // An empty rel yields the bare name, without a leading slash.
  const auto at = [&](const std::string& name) { return rel.empty() ? name : rel + "/" + name; };
  folder.dir(rel.empty() ? "." : rel);
  if (names.info) write_bytes(folder, at(*names.info), save_info_file(save));
  if (names.thumb) write_bytes(folder, at(*names.thumb), thumbnail_file());
  if (names.state) write_bytes(folder, at(*names.state), save_state_file(save));
  // The world's file name also becomes the name of its single object, which lets a reader tell
  // which world it loaded.
  if (names.world) write_bytes(folder, at(*names.world), saved_world_file(save, *names.world));
}
}  // namespace skarda_kit
