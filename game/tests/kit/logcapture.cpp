/*
 * Routes the engine's log output into a list guarded by one mutex; readers search it or take a
 * copy under the same lock.
 */
#include "logcapture.h"

namespace game_kit {

LogCapture::LogCapture() {
  Vantor::Log::setOutputCallback([this](Vantor::Log::Mode mode, const char* text) {
    std::lock_guard<std::mutex> guard(sync);
    captured.push_back({mode, text});
  });
}

LogCapture::~LogCapture() {
  // The callback holds this object's address, so it has to go before the members do.
  Vantor::Log::setOutputCallback(nullptr);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(sync);
  return captured;
}

bool LogCapture::has(Vantor::Log::Mode mode, const std::string& text) const {
  std::lock_guard<std::mutex> guard(sync);
  for (auto& l : captured)
    if (l.mode == mode && l.text == text) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> guard(sync);
  captured.clear();
}

}  // namespace game_kit
