/*
 * Repeats whole-window reads 10 ms apart without pumping the event loop; the deadline is checked
 * after a read, so even a zero limit yields one.
 */
#include "windowreadback.h"

#include <thread>

namespace vantor_kit {

WindowPixels readWindowUntil(Vantor::SystemApi::Window* w,
                             const std::function<bool(const WindowPixels&)>& accept,
                             std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    WindowPixels p = readWindow(w);
    if (accept(p) || std::chrono::steady_clock::now() > end) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vantor_kit
