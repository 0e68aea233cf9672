#pragma once

#include "graphics/shaders.h"

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {
class Painter;
class Swapchain;
}  // namespace Vantor

class InventoryMenu;
class VideoWidget;

// Records the frame of the main window. In its least form there is no scene: a frame clears the
// swapchain image and draws the two interface layers over it.
class Renderer {
 public:
  // What the renderer reads from the options (once) and the ini files (on every settings change).
  struct Settings {
    const uint32_t shadowResolution = 2048;
    bool vsmEnabled                 = false;
    bool rtsmEnabled                = false;
    bool swrEnabled                 = false;
    bool swrtEnabled                = false;
    bool zEnvMappingEnabled         = false;
    bool zCloudShadowScale          = false;
    bool zFogRadial                 = false;
    bool giEnabled                  = false;
    bool aaEnabled                  = false;
    float zVidBrightness            = 0.5f;
    float zVidContrast              = 0.5f;
    float zVidGamma                 = 0.5f;
    float sunSize                   = 0;
    float moonSize                  = 0;
    float vidResIndex               = 0;
    float vsmMipBias                = 0.25f;
  };

  explicit Renderer(Vantor::Swapchain& swapchain);
  Renderer(const Renderer&)            = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // Rebuilds what depends on the swapchain's size.
  void resetSwapchain();
  void onWorldChanged() {}
  void dbgDraw(Vantor::Painter& /*p*/) const {}

  void draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t cmdId, size_t imageId,
            Vantor::VectorImage::Mesh& uiLayer, Vantor::VectorImage::Mesh& numOverlay,
            InventoryMenu& inventory, VideoWidget& video);
  // One frame into a new RGBA8 picture of the render size, on its own command buffer, waited for.
  Vantor::Attachment screenshoot(uint8_t cmdId);

  void setupSettings();
  const Settings& currentSettings() const { return settings; }
  // The scene's size and its scale against the swapchain, by `vidResIndex`.
  Vantor::Size internalResolution() const;
  float internalResolutionScale() const;
  // The ray-tracing scene is needed for ray-query lighting without other shadows, and for GI.
  bool requiresTlas() const;

  uint32_t width() const { return renderW; }
  uint32_t height() const { return renderH; }

 private:
  void drawLayers(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t cmdId) const;

  Settings settings;
  Vantor::Swapchain& swapchain;
  // Chosen once from what the device can render and sample.
  Vantor::TextureFormat shadowFormat  = Vantor::TextureFormat::Depth16;
  Vantor::TextureFormat zBufferFormat = Vantor::TextureFormat::Depth16;
  Shaders stor;
  uint32_t renderW = 0;
  uint32_t renderH = 0;
  // The layers drawn last in each slot, so a screenshot shows what the frame showed.
  const Vantor::VectorImage::Mesh* lastUi[2]  = {};
  const Vantor::VectorImage::Mesh* lastNum[2] = {};
};
