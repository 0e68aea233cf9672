#include "timer.h"

#include <Vantor/system/application.h>

namespace Vantor {

Timer::Timer() = default;

Timer::~Timer() {
  stop();
}

void Timer::start(std::uint64_t ms) {
  m.interval = ms;
  if (m.running) return;
  Application::implAddTimer(*this);
  m.lastEmit = Application::tickCount();
  m.running  = true;
}

void Timer::stop() {
  if (!m.running) return;
  Application::implDelTimer(*this);
  m.running = false;
}

bool Timer::process(std::uint64_t now) {
  if (now < m.lastEmit) return false;
  if (now - m.lastEmit < m.interval) return false;
  m.lastEmit += m.interval;
  // The slot may destroy this timer: nothing touches it after the emission.
  timeout();
  return true;
}

}  // namespace Vantor
