/*
 * Registers the object itself as the library's logger for its lifetime and appends each message it
 * is handed to one vector, which the queries scan from the start.
 */
#include "logcapture.h"

namespace sonvek_kit {

LogCapture::LogCapture(DmLogLevel level) {
  Dm_setLogger(level, collect, this);
}

LogCapture::~LogCapture() {
  Dm_setLogger(DmLogLevel_INFO, nullptr, nullptr);
}

size_t LogCapture::count(DmLogLevel level, const std::string& part) const {
  size_t n = 0;
  // An empty `part` is found in every text, so the default argument counts all lines at that
  // level.
  for (const auto& [l, text] : lines_)
    if (l == level && text.find(part) != std::string::npos) ++n;
  return n;
}

bool LogCapture::has(DmLogLevel level, const std::string& text) const {
  for (const auto& [l, t] : lines_)
    if (l == level && t == text) return true;
  return false;
}

void LogCapture::collect(void* context, DmLogLevel level, const char* message) {
  static_cast<LogCapture*>(context)->lines_.emplace_back(level, message);
}

}  // namespace sonvek_kit
