#include <skarda/archive/record_set.h>
#include <skarda/world/record_links.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace skarda::detail {
void RecordSet::add(const std::shared_ptr<Object>& record) {
  // Records that died long ago are dropped whenever the list would grow, so a long load that
  // discards most of what it reads keeps the list as short as what still lives.
  if (_m_records.size() == _m_records.capacity())
    _m_records.erase(std::remove_if(_m_records.begin(), _m_records.end(),
                                    [](const std::weak_ptr<Object>& w) { return w.expired(); }),
                     _m_records.end());
  _m_records.emplace_back(record);
}

// Which records are garbage is found by counting: a record whose owners are all records of this
// set is held from outside by none; whatever a record held from outside reaches stays as it is.
RecordSet::~RecordSet() {
  std::vector<std::shared_ptr<Object>> live;
  live.reserve(_m_records.size());
  for (const auto& w : _m_records)
    if (auto record = w.lock()) live.push_back(std::move(record));
  _m_records.clear();
  if (live.empty()) return;

  std::unordered_map<const Object*, std::size_t> row;
  row.reserve(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) row.emplace(live[i].get(), i);

  // Owners outside the set: all owners but this list's own and the records' links.
  std::vector<long> outside(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) outside[i] = live[i].use_count() - 1;
  std::vector<const Object*> links;
  for (const auto& record : live) {
    links.clear();
    list_links(*record, links);
    for (const auto* link : links)
      if (const auto at = row.find(link); at != row.end()) --outside[at->second];
  }

  std::vector<bool> kept(live.size(), false);
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < live.size(); ++i)
    if (outside[i] > 0) {
      kept[i] = true;
      todo.push_back(i);
    }
  while (!todo.empty()) {
    const std::size_t i = todo.back();
    todo.pop_back();
    links.clear();
    list_links(*live[i], links);
    for (const auto* link : links) {
      const auto at = row.find(link);
      if (at == row.end() || kept[at->second]) continue;
      kept[at->second] = true;
      todo.push_back(at->second);
    }
  }

  std::vector<std::shared_ptr<Object>> doomed;
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (kept[i]) continue;
    take_links(*live[i], doomed);
    doomed.push_back(std::move(live[i]));
  }
  live.clear();
  release_records(std::move(doomed));
}
}  // namespace skarda::detail
