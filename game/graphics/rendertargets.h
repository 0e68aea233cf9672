#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/zbuffer.h>

#include <cstdint>
#include <string>

// The sizing and format rules of the renderer's images, and the helpers that create a pass's image
// or buffer on first use and replace it only when the request changes.
class RenderTargets {
 public:
  using Props = Vantor::AbstractGraphicsApi::Props;

  // The scene's size for a swapchain size: the whole at index 0, three quarters at 1, half else.
  static Vantor::Size internalResolution(uint32_t sw, uint32_t sh, int vidResIndex);
  static float internalResolutionScale(int vidResIndex);

  // Scene depth prefers precision, shadow depth prefers size; Depth16 when nothing qualifies.
  static Vantor::TextureFormat zBufferFormat(const Props& p);
  static Vantor::TextureFormat shadowFormat(const Props& p);
  // A sky look-up format, or RGBA8 when the device cannot store to it.
  static Vantor::TextureFormat skyFormat(const Props& p, Vantor::TextureFormat want);
  // The lit scene's colour: the packed float format, or half floats where the device cannot sample
  // it, since the later passes read the scene back.
  static Vantor::TextureFormat sceneColorFormat(const Props& p);
  // "Depth format = ... Shadow format = ...", as the renderer logs its choice.
  static std::string depthFormatsLine(const Props& p);

  // The base of the depth pyramid: the size rounded up to powers of two, halved until it fits 64.
  static Vantor::Size hiZSize(uint32_t w, uint32_t h);

  // Each returns its argument, created anew (the old one recycled) only when the request differs.
  static Vantor::StorageImage& usesImage2d(Vantor::StorageImage& img, Vantor::TextureFormat frm, uint32_t w,
                                           uint32_t h, bool mips = false);
  static Vantor::StorageImage& usesImage2d(Vantor::StorageImage& img, Vantor::TextureFormat frm, Vantor::Size sz,
                                           bool mips = false);
  static Vantor::StorageImage& usesImage3d(Vantor::StorageImage& img, Vantor::TextureFormat frm, uint32_t w,
                                           uint32_t h, uint32_t d, bool mips = false);
  static Vantor::ZBuffer& usesZBuffer(Vantor::ZBuffer& zb, Vantor::TextureFormat frm, uint32_t w, uint32_t h);
  // Exactly `size` bytes (an empty buffer for 0); larger than the device's range throws TooLargeBuffer.
  static Vantor::StorageBuffer& usesSsbo(Vantor::StorageBuffer& buf, uint64_t size);
  // At least `size` bytes: scratch space only grows.
  static Vantor::StorageBuffer& usesScratch(Vantor::StorageBuffer& buf, uint64_t size);
};
