#pragma once
#include <skarda/object.h>

#include <memory>
#include <vector>

namespace skarda::detail {
/// Every record one archive made. References let a file close rings of records (a character whose
/// enemy is itself, two saved triggers naming each other, a cut-scene context naming itself),
/// which shared ownership alone never frees. The archive and each owner that keeps what it read
/// (a world) share the set; when the last of them goes, the records that nothing outside the set
/// holds any more are emptied of their links, so that rings die with the rest. A record still held
/// elsewhere keeps its links, and so does everything it reaches.
class RecordSet {
 public:
  RecordSet() = default;
  ~RecordSet();
  RecordSet(const RecordSet&)            = delete;
  RecordSet& operator=(const RecordSet&) = delete;

  /// Watches `record` without keeping it alive.
  void add(const std::shared_ptr<Object>& record);

 private:
  std::vector<std::weak_ptr<Object>> _m_records;
};
}  // namespace skarda::detail
