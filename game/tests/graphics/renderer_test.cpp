#include "../shell/mainwindowfixture.h"

#include "graphics/rendertargets.h"

#include <game_kit/logcapture.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class RendererTest : public mainwindowfixture::MainWindowTest {};

}  // namespace

TEST_F(RendererTest, LogsTheDeviceAndItsDepthFormatsOnce) {
  game_kit::LogCapture log;
  open();
  const auto& props = dev->properties();
  const std::string gpu = std::string("GPU = ") + props.name;
  const std::string formats = RenderTargets::depthFormatsLine(props);
  size_t gpuLines = 0, formatLines = 0;
  for (const auto& l : log.lines()) {
    gpuLines += l.text == gpu;
    formatLines += l.text == formats;
  }
  EXPECT_EQ(gpuLines, 1u);
  EXPECT_EQ(formatLines, 1u);
  // Lavapipe samples every depth format: the scene takes 32-bit float, the shadows 16-bit.
  EXPECT_EQ(formats, "Depth format = Depth32F Shadow format = Depth16");
}
