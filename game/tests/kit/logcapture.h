#pragma once

#include <Vantor/utility/log.h>

#include <mutex>
#include <string>
#include <vector>

namespace game_kit {

// Collects every engine log line while it lives (any thread may log); removes its sink on destruction.
class LogCapture {
 public:
  struct Line {
    Vantor::Log::Mode mode;
    std::string text;
    bool operator==(const Line&) const = default;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&)            = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  bool has(Vantor::Log::Mode mode, const std::string& text) const;
  void clear();

 private:
  mutable std::mutex sync;
  std::vector<Line> captured;
};

}  // namespace game_kit
