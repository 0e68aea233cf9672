#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

class Style;
class Font;
class Timer;

// The process-wide front of the event loop: the millisecond clock, the timers, the application style
// and the fonts. All state is static, so the instance carries none of its own.
class VANTOR_API Application {
 public:
  Application();
  Application(const Application&)            = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application();

  int exec();
  static void processEvents();
  static bool isRunning();

  // Milliseconds on a monotonic clock; only differences are meaningful.
  static std::uint64_t tickCount();
  static void sleep(std::uint32_t msec);

  static void setStyle(const Style* s);
  static const Style& style();

  static void setFont(const Font& f);
  static const Font& font();
  // The built-in Roboto font, built on first use; safe from any thread.
  static const Font& defaultFont();

 private:
  struct Impl;
  static Impl impl;

  static void implAddTimer(Timer& t);
  static void implDelTimer(Timer& t);

  friend class Timer;
  friend struct ApplicationTestAccess;
};

}  // namespace Vantor
