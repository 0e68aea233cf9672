/*
 * Collects log messages into a list that the logger's callback appends to and the query methods
 * read under the same mutex, handing out copies. The constructor gives the logger a callback
 * holding this object's address, so the destructor has to replace it before the list goes away.
 */
#include <skarda_kit/log_capture.h>

#include <algorithm>

namespace skarda_kit {
LogCapture::LogCapture(skarda::LogLevel level) {
  skarda::Logger::set(
      level, [this](skarda::LogLevel l, const char* name, const char* text) { record(l, name, text); });
}

LogCapture::~LogCapture() {
  // The level becomes INFO whatever it was before the capture, since the earlier setting is not
  // stored.
  skarda::Logger::set(skarda::LogLevel::INFO, {});
}

void LogCapture::record(skarda::LogLevel level, const char* name, const char* text) {
  std::lock_guard lock(_m_lock);
  _m_entries.push_back({level, name, text});
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
  std::lock_guard lock(_m_lock);
  return _m_entries;
}

bool LogCapture::contains(skarda::LogLevel level, const std::string& name, const std::string& text) const {
  std::lock_guard lock(_m_lock);
  return std::find(_m_entries.begin(), _m_entries.end(), Entry{level, name, text}) != _m_entries.end();
}

std::vector<std::string> LogCapture::texts(skarda::LogLevel level, const std::string& name) const {
  std::lock_guard lock(_m_lock);
  std::vector<std::string> out;
  for (const auto& e : _m_entries)
    if (e.level == level && e.name == name) out.push_back(e.text);
  return out;
}

void LogCapture::clear() {
  std::lock_guard lock(_m_lock);
  _m_entries.clear();
}
}  // namespace skarda_kit
