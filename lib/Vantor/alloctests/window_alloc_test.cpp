/*
 * Checks that passes of the event loop over one settled window allocate nothing. Without a display
 * the test fails under CI and skips elsewhere.
 */
#include "countingnew.h"

#include <Vantor/system/application.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/windowdriver.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(LoopAllocations, AnIdlePassWithOneWindowAllocatesNothing) {
  if (!vantor_kit::canOpenDisplay()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::strcmp(ci, "true") == 0) FAIL() << "no X display, but CI=true";
    GTEST_SKIP() << "no X display to open windows on";
  }
  vantor_kit::RecordingWindow w;
  vantor_kit::WindowDriver driver;
  driver.settle();
  // One pass before the count takes whatever the loop sets up on first use.
  Vantor::Application::processEvents();

  const int renders = w.renders;
  const auto before = allocationCount();
  for (int i = 0; i < 200; ++i) Vantor::Application::processEvents();
  EXPECT_EQ(allocationCount(), before);
  // Shows that the 200 passes really rendered the window and did not return early.
  EXPECT_GT(w.renders, renders);
}

}  // namespace
