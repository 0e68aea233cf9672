#pragma once

#include <vantor_kit/x11driver.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Window tests need an X display: under CI one is always there (tools/with-display starts Xvfb), so a
// missing display fails; elsewhere the tests skip.
#define VANTOR_REQUIRE_DISPLAY()                                                    \
  do {                                                                              \
    if (!vantor_kit::canOpenDisplay()) {                                            \
      const char* ci = std::getenv("CI");                                           \
      if (ci != nullptr && std::strcmp(ci, "true") == 0)                            \
        FAIL() << "no X display, but CI=true: tools/with-display should start one"; \
      GTEST_SKIP() << "no X display to open windows on";                            \
    }                                                                               \
  } while (false)

// Holds the display for the test and drives it.
struct WindowTest : ::testing::Test {
  void SetUp() override {
    VANTOR_REQUIRE_DISPLAY();
    lock   = std::make_unique<vantor_kit::DisplayLock>();
    driver = std::make_unique<vantor_kit::X11Driver>();
  }

  std::unique_ptr<vantor_kit::DisplayLock> lock;
  std::unique_ptr<vantor_kit::X11Driver> driver;
};
