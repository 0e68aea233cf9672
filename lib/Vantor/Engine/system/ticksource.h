#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor::Detail {

// The time source behind Application::tickCount: nanoseconds on the steady clock. Tests put a clock
// of their own in its place (timers, double clicks); nullptr brings the steady clock back.
using SteadyNanosFn = std::int64_t (*)();

VANTOR_API void setTickSource(SteadyNanosFn fn);
VANTOR_API std::int64_t tickSourceNanos();

}  // namespace Vantor::Detail
