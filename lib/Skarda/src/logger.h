#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

namespace skarda {
enum class LogLevel : std::uint8_t {
  ERROR   = 0,
  WARNING = 1,
  INFO    = 2,
  DEBUG   = 3,
  TRACE   = 4,

  error = ERROR,
  warn  = WARNING,
  info  = INFO,
  debug = DEBUG,
};

using LogCallback = std::function<void(LogLevel, const char*, const char*)>;

/// The library's one logging hub: a level and a sink. Messages above the level, or with no sink
/// installed, cost a comparison and nothing else.
///
/// Each thread formats into a buffer of its own, so the main and the loading thread may log at
/// once; no lock is held while the sink runs, so a sink may log again from inside its callback.
class Logger {
 public:
  /// Longest text a sink receives; longer messages are cut.
  static constexpr std::size_t max_message_length = 4094;

  static void set(LogLevel level, const LogCallback& callback);
  static void set_default(LogLevel level);
  static void use_default_logger();
  static void use_logger(std::function<void(LogLevel, const std::string&)>&& callback);

#if defined(__MINGW_PRINTF_FORMAT)
  // MinGW's "printf" checks against Microsoft's runtime; the build formats with MinGW's own.
  __attribute__((format(__MINGW_PRINTF_FORMAT, 3, 4)))
#elif defined(__GNUC__)
  __attribute__((format(printf, 3, 4)))
#endif
  static void
  log(LogLevel level, const char* name, const char* format, ...);
  static void logv(LogLevel level, const char* name, const char* format, va_list arguments);

  [[nodiscard]] static LogLevel level() noexcept {
    return _s_level;
  }

 private:
  static inline LogLevel _s_level = LogLevel::INFO;
  static inline LogCallback _s_callback;
};

/// The library's own sink: grey UTC time, coloured level and "name: message" on stderr.
void sr_internal_logger_default(LogLevel level, const char* name, const char* message);
}  // namespace skarda
