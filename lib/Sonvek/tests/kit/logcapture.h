// Collects the music library's reports (level, text) while alive, at every level, and switches
// reporting off again at scope end.
#pragma once

#include <sonvek/sonvek.h>

#include <string>
#include <utility>
#include <vector>

namespace sonvek_kit {

class LogCapture {
 public:
  explicit LogCapture(DmLogLevel level = DmLogLevel_TRACE);
  ~LogCapture();
  LogCapture(const LogCapture&)            = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::pair<DmLogLevel, std::string>>& lines() const { return lines_; }
  // Lines at `level` whose text contains `part`.
  size_t count(DmLogLevel level, const std::string& part = "") const;
  bool has(DmLogLevel level, const std::string& text) const;
  void clear() { lines_.clear(); }

 private:
  static void collect(void* context, DmLogLevel level, const char* message);
  std::vector<std::pair<DmLogLevel, std::string>> lines_;
};

}  // namespace sonvek_kit
