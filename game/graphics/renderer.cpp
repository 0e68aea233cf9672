#include "renderer.h"

#include "graphics/rendertargets.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/utility/log.h>

Renderer::Renderer(Vantor::Swapchain& swapchain) : swapchain(swapchain) {
  const Morrak::Options& o = Morrak::options();
  settings.vsmEnabled      = o.doVirtualShadow;
  settings.rtsmEnabled     = o.doSoftwareShadow;
  settings.swrEnabled      = o.swRenderingPreset != 0;
  settings.swrtEnabled     = o.doSoftwareRT;
  settings.giEnabled       = o.doRtGi;
  const auto& props = Resources::device().properties();
  zBufferFormat     = RenderTargets::zBufferFormat(props);
  shadowFormat      = RenderTargets::shadowFormat(props);
  Vantor::Log::i("GPU = ", props.name);
  Vantor::Log::i(RenderTargets::depthFormatsLine(props));
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.bind(this, &Renderer::setupSettings);
  setupSettings();
  resetSwapchain();
}

Renderer::~Renderer() {
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.ubind(this, &Renderer::setupSettings);
}

void Renderer::setupSettings() {
  const float prevResIndex     = settings.vidResIndex;
  settings.zEnvMappingEnabled = Morrak::settingsGetI("ENGINE", "zEnvMappingEnabled") != 0;
  settings.zCloudShadowScale  = Morrak::settingsGetI("ENGINE", "zCloudShadowScale") != 0;
  settings.zFogRadial         = Morrak::settingsGetI("RENDERER_D3D", "zFogRadial") != 0;
  settings.zVidBrightness     = Morrak::settingsGetF("VIDEO", "zVidBrightness");
  settings.zVidContrast       = Morrak::settingsGetF("VIDEO", "zVidContrast");
  settings.zVidGamma          = Morrak::settingsGetF("VIDEO", "zVidGamma");
  settings.sunSize            = Morrak::settingsGetF("SKY_OUTDOOR", "zSunSize");
  settings.moonSize           = Morrak::settingsGetF("SKY_OUTDOOR", "zMoonSize");
  if (settings.sunSize <= 1) settings.sunSize = 200;
  if (settings.moonSize <= 1) settings.moonSize = 400;
  settings.vidResIndex = Morrak::settingsGetF("INTERNAL", "vidResIndex");
  settings.aaEnabled   = Morrak::options().aaPreset != 0 && settings.vidResIndex == 0;
  if (settings.vidResIndex != prevResIndex) resetSwapchain();
}

namespace {

// The setting is a float: exactly 0 and exactly 1 have their own scale, any other value halves.
int resolutionClass(float vidResIndex) {
  return vidResIndex == 0 ? 0 : vidResIndex == 1 ? 1 : 2;
}

}  // namespace

Vantor::Size Renderer::internalResolution() const {
  return RenderTargets::internalResolution(swapchain.w(), swapchain.h(), resolutionClass(settings.vidResIndex));
}

float Renderer::internalResolutionScale() const {
  return RenderTargets::internalResolutionScale(resolutionClass(settings.vidResIndex));
}

bool Renderer::requiresTlas() const {
  return Morrak::options().doRayQuery && (settings.giEnabled || (!settings.rtsmEnabled && !settings.vsmEnabled));
}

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
