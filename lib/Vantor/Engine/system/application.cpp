#include "application.h"

#include <Vantor/system/applicationimpl.h>

#include <Vantor/system/spinlock.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/system/ticksource.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/style.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <time.h>

namespace Vantor {

std::uint32_t Application::Impl::onTimer() {
  const std::uint64_t now = Application::tickCount();
  std::uint32_t fired     = 0;
  // The list is re-read after every firing: slots may start and stop timers (see implDelTimer).
  for (timerI = 0; timerI < timer.size(); ++timerI) fired += timer[timerI]->process(now) ? 1 : 0;
  return fired;
}

const Font& Application::Impl::defaultFont() {
  std::lock_guard<Detail::SpinLock> guard(fontSync);
  if (fontDef.isEmpty()) {
    FontElement regular(defaultFaces[0]->data, defaultFaces[0]->len);
    FontElement bold(defaultFaces[1]->data, defaultFaces[1]->len);
    FontElement italic(defaultFaces[2]->data, defaultFaces[2]->len);
    FontElement boldItalic(defaultFaces[3]->data, defaultFaces[3]->len);
    fontDef = Font(regular, bold, italic, boldItalic);
  }
  return fontDef;
}

Application::Impl Application::impl;

Application::Application() = default;

Application::~Application() {
  // Release the faces now, before static destruction.
  impl.fontDef = Font();
  impl.font    = Font();
}

int Application::exec() {
  return SystemApi::exec(impl);
}

void Application::processEvents() {
  SystemApi::processEvent(impl);
}

bool Application::isRunning() {
  return SystemApi::isRunning();
}

std::uint64_t Application::tickCount() {
  const std::int64_t ms = Detail::tickSourceNanos() / 1000000;
  return std::uint64_t(ms) + (std::uint64_t(1) << 63);
}

void Application::sleep(std::uint32_t msec) {
  // The steady clock: a wall clock stepped backwards would spin until it caught up, one stepped
  // forwards would cut the sleep short.
  using Clock         = std::chrono::steady_clock;
  const auto t0       = Clock::now();
  const auto deadline = t0 + std::chrono::milliseconds(msec);
  if (msec > 5) {
    const std::uint32_t rest = msec - 5;
    timespec req{time_t(rest / 1000), long(rest % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
  }
  while (Clock::now() < deadline) {
  }
}

void Application::setStyle(const Style* s) {
  // The new reference is taken before the old one goes, so setting the current style again cannot
  // delete it on the way.
  if (s != nullptr) s->implAddRef();
  const Style* prev = impl.style;
  impl.style        = s;
  if (prev != nullptr) prev->implDecRef();
}

const Style& Application::style() {
  if (impl.style != nullptr) return *impl.style;
  return Style::builtIn();
}

void Application::setFont(const Font& f) {
  impl.font = f;
}

const Font& Application::font() {
  return impl.font;
}

const Font& Application::defaultFont() {
  return impl.defaultFont();
}

void Application::implAddTimer(Timer& t) {
  impl.timer.push_back(&t);
}

void Application::implDelTimer(Timer& t) {
  for (std::size_t i = 0; i < impl.timer.size(); ++i) {
    if (impl.timer[i] != &t) continue;
    impl.timer.erase(impl.timer.begin() + std::ptrdiff_t(i));
    // Keeps the running pass on the timer that followed the removed one; wraps from 0 to SIZE_MAX,
    // which the pass's increment brings back to 0.
    if (impl.timerI >= i) --impl.timerI;
    return;
  }
}

}  // namespace Vantor
