#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// A periodic signal driven by the event loop: once started it fires on each idle pass at which a whole
// interval has passed since its last scheduled firing, until it is stopped. A timer that fell behind
// catches up one firing per pass.
class VANTOR_API Timer {
 public:
  Timer();
  Timer(const Timer&)            = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  Signal<void()> timeout;

  void start(std::uint64_t ms);
  void stop();
  std::uint64_t interval() const { return m.interval; }

 private:
  struct {
    std::uint64_t interval = 0;
    std::uint64_t lastEmit = 0;
    bool running           = false;
  } m;

  bool process(std::uint64_t now);

  friend class Application;
  friend struct TimerTestAccess;
};

}  // namespace Vantor
