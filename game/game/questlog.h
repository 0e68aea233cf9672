#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Serialize;

// The player's diary: topics in the order the script created them, each with a status and the
// entries added to it. A topic is found by its exact, case-sensitive name.
class QuestLog {
 public:
  enum class Section : uint8_t {
    Mission = 0,
    Note    = 1,
  };

  enum class Status : uint8_t {
    Running  = 1,
    Success  = 2,
    Failed   = 3,
    Obsolete = 4,
  };

  struct Quest {
    std::string name;
    Section section = Section::Mission;
    Status status   = Status::Running;
    std::vector<std::string> entry;
  };

  QuestLog() = default;

  // The quest of that name, unchanged; otherwise a new running one.
  Quest& add(std::string_view name, Section s);
  // Obsolete for an unknown name does nothing; any other status creates a mission if needed.
  void setStatus(std::string_view name, Status st);
  // Never creates a quest.
  void addEntry(std::string_view name, std::string_view entry);

  size_t questCount() const { return quests.size(); }
  const Quest& quest(size_t i) const { return quests[i]; }

  void save(Serialize& fout) const;
  void load(Serialize& fin);

 private:
  Quest* find(std::string_view name);

  std::vector<Quest> quests;
};
