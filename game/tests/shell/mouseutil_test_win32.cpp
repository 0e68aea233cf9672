#include "utils/mouseutil.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Sets the session's mouse speed for the test (not the user's profile) and puts it back after.
class SessionMouseSpeed {
 public:
  SessionMouseSpeed() { ok = ::SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &saved, 0) != FALSE; }
  ~SessionMouseSpeed() {
    if (ok) set(saved);
  }
  // Windows takes the new speed from pvParam, Wine from uiParam: both carry it.
  bool set(int speed) {
    return ::SystemParametersInfoW(SPI_SETMOUSESPEED, UINT(speed), reinterpret_cast<void*>(intptr_t(speed)),
                                   0) != FALSE;
  }
  bool ok = false;

 private:
  int saved = 0;
};

TEST(MouseSpeedSystem, FollowsTheSystemSetting) {
  SessionMouseSpeed session;
  ASSERT_TRUE(session.ok);
  struct Case {
    int setting;
    float factor;
  } cases[] = {{20, 2.0f}, {1, 0.1f}, {10, 1.0f}, {7, 0.7f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_TRUE(session.set(c.setting));
    EXPECT_EQ(MouseUtil::systemSpeed(), c.setting);
    EXPECT_FLOAT_EQ(MouseUtil::mouseSysSpeed(), c.factor);
  }
}

}  // namespace
