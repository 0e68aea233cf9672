#include <skarda_kit/byte_writer.h>
#include <skarda_kit/npc_writer.h>

namespace skarda_kit {
namespace {
using E = ArchiveEntry;
using W = StoredWhen;

/// The condition under which an object made for this edition and form is stored.
W form(bool second, bool save) {
  if (save) return second ? W::SAVE_SECOND : W::SAVE_FIRST;
  return second ? W::WORLD_SECOND : W::WORLD_FIRST;
}

/// The same child in the four editions and forms.
void add_child(RecordDescription& d, const NpcChild& make) {
  for (const bool second : {false, true})
    for (const bool save : {false, true}) d.add(make(second, save), form(second, save));
}

std::vector<std::byte> int_block(std::size_t size, std::int32_t first) {
  ByteWriter w;
  for (std::size_t i = 0; i < size / 4; ++i) w.i32(first + static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < size % 4; ++i) w.u8(0xEE);
  return w.take();
}

/// An inventory entry; the short key follows only where flags are stored.
void add_item(RecordDescription& d, const NpcItem& item, std::uint32_t index, const std::string& key) {
  if (!item.instance) {
    d.add(archive_null(key));
    return;
  }
  add_child(d, [&](bool second, bool save) {
    return item_object(second, save, index, *item.instance, item.amount, item.flags, key);
  });
  if ((item.flags & 0x200) != 0) d.add(E::integer("shortKey", item.short_key), W::SAVE);
}
}  // namespace

ArchiveObjectNode item_object(bool second, bool save, std::uint32_t index, const std::string& instance,
                              std::int32_t amount, std::int32_t flags, std::string object_name) {
  VobRecord r;
  r.second_edition = second;
  r.save_game      = save;
  r.vob_name       = instance;
  auto node        = vob_object(r, index, "oCItem:zCVob", std::move(object_name));
  node.add(E::string("itemInstance", instance));
  if (save) node.add(E::integer("amount", amount)).add(E::integer("flags", flags));
  return node;
}

ArchiveObjectNode talent_object(std::uint32_t index, std::int32_t talent, std::int32_t value,
                                std::int32_t skill) {
  auto node = archive_object("oCNpcTalent", index);
  node.add(E::integer("talent", talent)).add(E::integer("value", value)).add(E::integer("skill", skill));
  return node;
}

RecordDescription npc_record(const NpcFixture& npc) {
  RecordDescription d{"oCNpc:zCVob", {}};
  std::uint32_t next_index = npc.first_child_index;

  d.add(E::string("npcInstance", npc.instance))
      .add(E::vec3("modelScale", npc.scale[0], npc.scale[1], npc.scale[2]))
      .add(E::floating("modelFatness", npc.fatness))
      .add(E::integer("numOverlays",
                      npc.overlay_count.value_or(static_cast<std::int32_t>(npc.overlays.size()))));
  for (const auto& o : npc.overlays) d.add(E::string("overlay", o));

  const char* progress_keys[] = {"flags", "guild", "guildTrue", "level", "xp", "xpnl", "lp"};
  for (std::size_t i = 0; i < npc.progress.size(); ++i) d.add(E::integer(progress_keys[i], npc.progress[i]));

  d.add(E::integer("numTalents", npc.talent_count.value_or(static_cast<std::int32_t>(npc.talents.size()))));
  for (std::size_t i = 0; i < npc.talents.size(); ++i) {
    const std::uint32_t index = next_index++;
    if (i == 0 && npc.talent_replacement) {
      add_child(d, *npc.talent_replacement);
    } else if (const auto& t = npc.talents[i]) {
      d.add(talent_object(index, t->talent, t->value, t->skill));
    } else {
      d.add(archive_null());
    }
  }

  d.add(E::integer("fightTactic", npc.fight_tactic))
      .add(E::integer("fightMode", npc.fight_mode))
      .add(E::boolean("wounded", npc.wounded))
      .add(E::boolean("mad", npc.mad))
      .add(E::integer("madTime", npc.mad_time))
      .add(E::boolean("player", npc.player));
  for (std::size_t i = 0; i < 8; ++i) d.add(E::integer("atr" + std::to_string(i), npc.attributes[i]));
  for (std::size_t i = 0; i < 4; ++i)
    d.add(E::integer("hc" + std::to_string(i), npc.hit_chance[i]), W::SECOND);
  for (std::size_t i = 0; i < 5; ++i) d.add(E::integer("mission" + std::to_string(i), npc.missions[i]));
  d.add(E::string("startAIState", npc.start_ai_state));
  d.add(E::raw("scriptVars", int_block(npc.script_vars_size_first.value_or(200), 1000)), W::FIRST);
  d.add(E::raw("scriptVars", int_block(npc.script_vars_size_second.value_or(400), 1000)), W::SECOND);
  d.add(E::string("scriptWp", npc.script_waypoint))
      .add(E::integer("attitude", npc.attitude))
      .add(E::integer("tmpAttitude", npc.attitude_temp))
      .add(E::integer("nameNr", npc.name_nr))
      .add(E::raw("spells", int_block(4, 0)));

  d.add(E::integer("NumOfEntries", npc.news_count.value_or(static_cast<std::int32_t>(npc.news.size()))));
  for (const auto& n : npc.news) {
    d.add(E::boolean("told", n.told))
        .add(E::floating("spread_time", n.spread_time))
        .add(E::integer("spreadType", n.spread_type))
        .add(E::integer("news_id", n.news_id))
        .add(E::boolean("gossip", n.gossip))
        .add(E::boolean("guildvictim", n.guild_victim))
        .add(E::string("witnessName", n.witness))
        .add(E::string("offenderName", n.offender))
        .add(E::string("victimName", n.victim));
  }

  if (npc.carry_vob) {
    add_child(d, *npc.carry_vob);
  } else {
    d.add(archive_null("carryVob"));
  }
  if (npc.enemy) {
    add_child(d, *npc.enemy);
  } else {
    d.add(archive_null("enemy"));
  }
  d.add(E::boolean("moveLock", npc.move_lock));
  for (const auto& p : npc.packed_first) d.add(E::string("packed", p), W::FIRST);
  d.add(E::string("packed", npc.packed_second), W::SECOND);

  d.add(E::integer("itemCount", npc.item_count.value_or(static_cast<std::int32_t>(npc.items.size()))));
  for (std::size_t i = 0; i < npc.items.size(); ++i)
    add_item(d, npc.items[i], next_index++, "item" + std::to_string(i));

  d.add(E::integer("numInvSlots", npc.slot_count.value_or(static_cast<std::int32_t>(npc.slots.size()))));
  for (const auto& s : npc.slots) {
    d.add(E::boolean("used", s.used)).add(E::string("name", s.name));
    if (!s.used) continue;
    const std::uint32_t index = next_index++;
    if (s.item && s.item->instance) {
      add_child(d, [&](bool second, bool save) {
        return item_object(second, save, index, *s.item->instance, s.item->amount, s.item->flags, "vob");
      });
    } else {
      d.add(archive_null("vob"));
    }
    d.add(E::boolean("inInv", s.in_inventory));
  }

  d.add(E::boolean("curState.valid", true))
      .add(E::string("curState.name", "ZS_TALK"))
      .add(E::integer("curState.prgIndex", 101))
      .add(E::boolean("curState.isRtnState", false))
      .add(E::boolean("nextState.valid", false))
      .add(E::string("nextState.name", "ZS_WALK"))
      .add(E::integer("nextState.prgIndex", 102))
      .add(E::boolean("nextState.isRtnState", true))
      .add(E::integer("lastAIState", 103))
      .add(E::boolean("hasRoutine", true))
      .add(E::boolean("rtnChanged", false))
      .add(E::boolean("rtnOverlay", true))
      .add(E::integer("rtnOverlayCount", 104))
      .add(E::integer("walkmode_routine", 105))
      .add(E::boolean("weaponmode_routine", true))
      .add(E::boolean("startNewRoutine", false))
      .add(E::integer("aiStateDriven", 106))
      .add(E::vec3("aiStatePos", 7, 8, 9))
      .add(E::string("curRoutine", "RTN_START"))
      .add(E::boolean("respawn", true))
      .add(E::integer("respawnTime", npc.respawn_time))
      .add(E::raw("protection", int_block(npc.protection_size.value_or(32), 80)))
      .add(E::integer("bsInterruptableOverride", npc.second_tail[0]), W::SECOND)
      .add(E::integer("npcType", npc.second_tail[1]), W::SECOND)
      .add(E::integer("spellMana", npc.second_tail[2]), W::SECOND);
  return d;
}

ArchiveObjectNode npc_object(const NpcFixture& npc, bool second, bool save, std::uint32_t index,
                             std::string object_name, VobRecord base) {
  return record_object(npc_record(npc), std::move(base), second, save, index, std::move(object_name));
}
}  // namespace skarda_kit
