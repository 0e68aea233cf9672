#include "questlog.h"

#include "game/serialize.h"

QuestLog::Quest* QuestLog::find(std::string_view name) {
  for (auto& q : quests)
    if (q.name == name) return &q;
  return nullptr;
}

QuestLog::Quest& QuestLog::add(std::string_view name, Section s) {
  if (Quest* q = find(name)) return *q;
  Quest q;
  q.name    = name;
  q.section = s;
  q.status  = Status::Running;
  quests.push_back(std::move(q));
  return quests.back();
}

void QuestLog::setStatus(std::string_view name, Status st) {
  Quest* q = find(name);
  if (q == nullptr && st == Status::Obsolete) return;
  if (q == nullptr) q = &add(name, Section::Mission);
  q->status = st;
}

void QuestLog::addEntry(std::string_view name, std::string_view entry) {
  if (Quest* q = find(name)) q->entry.emplace_back(entry);
}

void QuestLog::save(Serialize& fout) const {
  fout.write(uint32_t(quests.size()));
  for (auto& q : quests) fout.write(q.name, uint8_t(q.section), uint8_t(q.status), q.entry);
}

void QuestLog::load(Serialize& fin) {
  uint32_t count = 0;
  fin.read(count);
  // Each quest takes at least its name's length, two bytes and its entry count.
  fin.checkLeft(uint64_t(count) * 10);
  quests.resize(count);
  for (auto& q : quests) {
    uint8_t section = 0, status = 0;
    // The entry list is a vector of strings: its count is checked before it is sized.
    fin.read(q.name, section, status, q.entry);
    q.section = Section(section);
    q.status  = Status(status);
  }
}
