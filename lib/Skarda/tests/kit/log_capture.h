#pragma once
#include <skarda/logger.h>

#include <mutex>
#include <string>
#include <vector>

namespace skarda_kit {
/// Installs itself as the library's log sink for its lifetime and records every message.
/// Safe when several threads log at once. On destruction no sink is left installed.
class LogCapture {
 public:
  struct Entry {
    skarda::LogLevel level;
    std::string name;
    std::string text;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit LogCapture(skarda::LogLevel level = skarda::LogLevel::TRACE);
  ~LogCapture();
  LogCapture(const LogCapture&)            = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// The callback alone, for installing through other configuration calls.
  void record(skarda::LogLevel level, const char* name, const char* text);

  [[nodiscard]] std::vector<Entry> entries() const;
  [[nodiscard]] bool contains(skarda::LogLevel level, const std::string& name, const std::string& text) const;
  /// Entries of one level and logger name.
  [[nodiscard]] std::vector<std::string> texts(skarda::LogLevel level, const std::string& name) const;
  void clear();

 private:
  mutable std::mutex _m_lock;
  std::vector<Entry> _m_entries;
};
}  // namespace skarda_kit
