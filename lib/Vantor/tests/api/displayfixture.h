#pragma once

#include <vantor_kit/windowdriver.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Window tests need a display: under CI one is always there (tools/with-display starts Xvfb, which
// Wine draws on as well), so a missing display fails; elsewhere the tests skip.
#define VANTOR_REQUIRE_DISPLAY()                                                  \
  do {                                                                            \
    if (!vantor_kit::canOpenDisplay()) {                                          \
      const char* ci = std::getenv("CI");                                         \
      if (ci != nullptr && std::strcmp(ci, "true") == 0)                          \
        FAIL() << "no display, but CI=true: tools/with-display should start one"; \
      GTEST_SKIP() << "no display to open windows on";                            \
    }                                                                             \
  } while (false)

// Holds the display for the test and drives it with a Driver (WindowDriver, or the driver of one
// window system for the tests of its backend).
template <class Driver>
struct DisplayTestOf : ::testing::Test {
  void SetUp() override {
    VANTOR_REQUIRE_DISPLAY();
    lock   = std::make_unique<vantor_kit::DisplayLock>();
    driver = std::make_unique<Driver>();
  }

  std::unique_ptr<vantor_kit::DisplayLock> lock;
  std::unique_ptr<Driver> driver;
};
