/*
 * Checks that without a system mouse setting the factor stays 1.
 */
#include "utils/mouseutil.h"

#include <gtest/gtest.h>

namespace {

TEST(MouseSpeedSystem, XHasNoSettingToAskSoTheFactorIsOne) {
  EXPECT_FALSE(MouseUtil::systemSpeed());
  EXPECT_FLOAT_EQ(MouseUtil::mouseSysSpeed(), 1.0f);
}

}  // namespace
