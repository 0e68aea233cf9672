#pragma once

#include "displaytest.h"

#include <Vantor/ui/event.h>
#include <vantor_kit/recordingwidget.h>
#include <vantor_kit/widgetfixtures.h>

#include <memory>

// A recording window of 1000 x 800, shown and focused, that has handled its size before the test.
struct RecordingWindowTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    win = std::make_unique<vantor_kit::RecordingWindow>();
    ASSERT_TRUE(driver->showAndFocus(win->nativeHandle()));
    driver->settle();
    Vantor::SizeEvent s(1000, 800);
    vantor_kit::SystemDispatch::dispatchResize(*win, s);
  }
  void TearDown() override { win.reset(); }

  std::unique_ptr<vantor_kit::RecordingWindow> win;
};
