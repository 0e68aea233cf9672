#include "../shell/morrakfixture.h"

#include <camera.h>

#include <gtest/gtest.h>

namespace {

class CameraPause : public morrakfixture::MorrakFixture {};

// While the game is paused the camera holds still; it moves on once the pause ends.
TEST_F(CameraPause, APausedGameHoldsTheCamera) {
  make();
  Camera cam;
  cam.setDevMode(Camera::M_Free);
  cam.setSpin({30, 40});
  const Vantor::Vec3 before = cam.eyeAngles();

  morrak->pushPause();
  morrak->pushPause();
  cam.tick(100);
  EXPECT_EQ(cam.eyeAngles(), before);
  morrak->popPause();
  cam.tick(100);
  EXPECT_EQ(cam.eyeAngles(), before) << "one pause still held";
  morrak->popPause();
  cam.tick(100);
  EXPECT_NE(cam.eyeAngles(), before);
}

}  // namespace
