#include <skarda/logger.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace skarda {
namespace {
// One buffer per thread and nesting depth: concurrent messages never share storage, and a sink
// that logs from inside its callback formats into the next buffer, not over the text it holds.
constexpr std::size_t buffer_size  = 4096;
constexpr std::size_t nested_limit = 4;

thread_local char tl_buffers[nested_limit][buffer_size];
thread_local std::size_t tl_depth = 0;
}  // namespace

void Logger::set(LogLevel level, const LogCallback& callback) {
  _s_level    = level;
  _s_callback = callback;
}

void Logger::set_default(LogLevel level) {
  set(level, sr_internal_logger_default);
}

void Logger::use_default_logger() {
  set_default(LogLevel::INFO);
}

void Logger::use_logger(std::function<void(LogLevel, const std::string&)>&& callback) {
  set(LogLevel::INFO, [cb = std::move(callback)](LogLevel level, const char* name, const char* message) {
    cb(level, std::string(name) + ": " + message);
  });
}

void Logger::log(LogLevel level, const char* name, const char* format, ...) {
  if (!_s_callback || level > _s_level) return;
  va_list arguments;
  va_start(arguments, format);
  logv(level, name, format, arguments);
  va_end(arguments);
}

void Logger::logv(LogLevel level, const char* name, const char* format, va_list arguments) {
  if (!_s_callback || level > _s_level) return;
  if (tl_depth >= nested_limit) return;  // a sink that keeps logging from itself

  char* buffer = tl_buffers[tl_depth];
  // The size handed to the formatter is one less than the buffer: at most 4094 characters.
  std::vsnprintf(buffer, buffer_size - 1, format, arguments);

  ++tl_depth;
  try {
    _s_callback(level, name, buffer);
  } catch (...) {
    --tl_depth;
    throw;
  }
  --tl_depth;
}

void sr_internal_logger_default(LogLevel level, const char* name, const char* message) {
  // The calendar of the standard library: gmtime_r is POSIX, and gmtime shares one buffer.
  const auto now = std::chrono::system_clock::now();
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - day)};
  std::fprintf(stderr, "\033[90m%04d-%02d-%02d %02d:%02d:%02d \033[0m", int(date.year()),
               int(unsigned(date.month())), int(unsigned(date.day())), int(time.hours().count()),
               int(time.minutes().count()), int(time.seconds().count()));

  const char* word = nullptr;
  switch (level) {
    case LogLevel::ERROR:
      word = "\033[31mERROR  \033[0m";
      break;
    case LogLevel::WARNING:
      word = "\033[33mWARNING\033[0m";
      break;
    case LogLevel::INFO:
      word = "\033[34mINFO   \033[0m";
      break;
    case LogLevel::DEBUG:
      word = "\033[32mDEBUG  \033[0m";
      break;
    case LogLevel::TRACE:
      word = "TRACE  ";
      break;
    default:
      return;
  }
  std::fprintf(stderr, "[\033[35m\033[1mSkarda\033[0m] (%s) \u203a %s: %s\n", word, name, message);
}
}  // namespace skarda
