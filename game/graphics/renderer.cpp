#include "renderer.h"

#include "graphics/rendertargets.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/utility/log.h>

Renderer::Renderer(Vantor::Swapchain& swapchain) : swapchain(swapchain) {
  const auto& props = Resources::device().properties();
  zBufferFormat     = RenderTargets::zBufferFormat(props);
  shadowFormat      = RenderTargets::shadowFormat(props);
  Vantor::Log::i("GPU = ", props.name);
  Vantor::Log::i(RenderTargets::depthFormatsLine(props));
  resetSwapchain();
}

Renderer::~Renderer() = default;

void Renderer::resetSwapchain() {
  renderW = swapchain.w();
  renderH = swapchain.h();
}

void Renderer::draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t cmdId, size_t imageId,
                    Vantor::VectorImage::Mesh& uiLayer, Vantor::VectorImage::Mesh& numOverlay,
                    InventoryMenu& /*inventory*/, VideoWidget& /*video*/) {
  const uint8_t slot = cmdId & 1;
  lastUi[slot]       = &uiLayer;
  lastNum[slot]      = &numOverlay;
  cmd.setFramebuffer({{swapchain[imageId], Vantor::Vec4(0, 0, 0, 1), Vantor::Preserve}});
  drawLayers(cmd, slot);
}

Vantor::Attachment Renderer::screenshoot(uint8_t cmdId) {
  auto& device = Resources::device();
  auto img     = device.attachment(Vantor::TextureFormat::RGBA8, renderW, renderH);
  auto cmd     = device.commandBuffer();
  {
    auto enc = cmd.startEncoding(device);
    enc.setFramebuffer({{img, Vantor::Vec4(0, 0, 0, 1), Vantor::Preserve}});
    drawLayers(enc, cmdId & 1);
  }
  device.submit(cmd).wait();
  return img;
}

void Renderer::drawLayers(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t slot) const {
  if (lastUi[slot] != nullptr) lastUi[slot]->draw(cmd);
  if (lastNum[slot] != nullptr) lastNum[slot]->draw(cmd);
}
