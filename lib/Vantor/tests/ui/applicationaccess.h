#pragma once

#include <Vantor/system/application.h>
#include <Vantor/system/applicationimpl.h>

#include <cstdint>

namespace Vantor {

// The timer pass of the event loop, run without a window (the same access the application tests
// declare).
struct ApplicationTestAccess {
  static Application::Impl& impl() { return Application::impl; }
  static std::uint32_t onTimer() { return Application::impl.onTimer(); }
};

}  // namespace Vantor
