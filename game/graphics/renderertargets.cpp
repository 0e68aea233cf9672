/*
 * Creates and replaces the images and buffers that the passes work on, and hands the shared ones
 * to the world view. resetSwapchain handles what depends on the window or internal size,
 * resetShadowmap what depends on the shadow settings, and makeSkyImages the tables of fixed size.
 * Some targets are only released here and made again by their own passes. Since the world view is
 * handed the textures themselves, prepareUniforms has to follow a replacement.
 */
#include "renderer.h"

#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/graphics/texturecast.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

using Vantor::TextureFormat;

// A window shrunk to nothing still gets targets of one texel, so the passes have something to bind.
uint32_t atLeast1(int v) {
  return uint32_t(std::max(v, 1));
}

// Throws when the size exceeds what the device can bind as one storage buffer. A buffer made with
// zeroed false has undefined content, so it must be written before it is read.
Vantor::StorageBuffer buffer(uint64_t size, bool zeroed) {
  auto& device = Resources::device();
  if (size > device.properties().ssbo.maxRange) throw std::system_error(Vantor::GraphicsErrc::TooLargeBuffer);
  if (!zeroed) return device.ssbo(Vantor::Uninitialized, size_t(size));
  const std::vector<uint8_t> zeros(size_t(size), 0);
  return device.ssbo(zeros.data(), zeros.size());
}

// Gives a live object to Resources::recycle and leaves an empty handle, so releasing twice does
// nothing and the isEmpty tests of the passes hold.
template <class T>
void release(T& h) {
  if (!h.isEmpty()) Resources::recycle(std::move(h));
  h = T();
}

}  // namespace

void Renderer::makeSkyImages() {
  auto& device      = Resources::device();
  // image2d is for the tables that compute passes write, attachment for those drawn through a
  // framebuffer.
  sky.cloudsLut     = device.image2d(sky.lutRGBAFormat, 2, 1);
  sky.transLut      = device.attachment(sky.lutRGBFormat, 256, 64);
  sky.multiScatLut  = device.attachment(sky.lutRGBFormat, 32, 32);
  sky.viewLut       = device.attachment(TextureFormat::RGBA32F, 128, 64);
  sky.viewCldLut    = device.attachment(TextureFormat::RGBA32F, 512, 256);
  sky.irradianceLut = device.image2d(TextureFormat::RGBA32F, 3, 2);
}

void Renderer::resetSwapchain() {
  auto& device = Resources::device();
  // No frame may still be running while its targets are replaced.
  device.waitIdle();
  shaders.waitCompiler();

  const Vantor::Size res = internalResolution();
  const uint32_t w = atLeast1(res.w), h = atLeast1(res.h);
  const uint32_t sw = atLeast1(int(swapchain.w())), sh = atLeast1(int(swapchain.h()));

  const TextureFormat colour = RenderTargets::sceneColorFormat(device.properties());
  release(sceneLinear);
  sceneLinear = device.attachment(colour, w, h);

  release(cmaa2.workingEdges);
  release(cmaa2.shapeCandidates);
  release(cmaa2.deferredBlendLocationList);
  release(cmaa2.deferredBlendItemList);
  release(cmaa2.deferredBlendItemListHeads);
  release(cmaa2.controlBuffer);
  release(cmaa2.indirectBuffer);
  if (settings.aaEnabled) {
    // Widened before the multiplication so that large views do not overflow 32 bits. At 1920 by
    // 1080, px is 2073600, which gives 2073600 bytes of shape candidates, 1382400 of blend
    // locations and 8294400 of blend items.
    const uint64_t px                = uint64_t(w) * h;
    // Two pixels side by side share a texel; adding 1 gives an odd width its last column, so 1921
    // becomes 961.
    cmaa2.workingEdges               = device.image2d(TextureFormat::R8, (w + 1) / 2, h);
    cmaa2.shapeCandidates            = buffer(px / 4 * 4, false);
    cmaa2.deferredBlendLocationList  = buffer((px + 3) / 6 * 4, false);
    cmaa2.deferredBlendItemList      = buffer(px * 4, false);
    cmaa2.deferredBlendItemListHeads = device.image2d(TextureFormat::R32U, (w + 1) / 2, (h + 1) / 2);
    cmaa2.controlBuffer              = buffer(20, true);
    cmaa2.indirectBuffer             = buffer(28, true);
  }

  release(zbuffer);
  zbuffer = device.zbuffer(zBufferFormat, w, h);
  release(zbufferUi);
  // Stays empty when both sizes match, as zbuffer then fits the swapchain too.
  if (w != sw || h != sh) zbufferUi = device.zbuffer(zBufferFormat, sw, sh);

  const Vantor::Size hz = RenderTargets::hiZSize(w, h);
  // Without atomic operations on R32U images the counters go into a buffer with the same number of
  // 32-bit cells.
  hiz.atomicImg         = device.properties().hasAtomicFormat(TextureFormat::R32U);
  release(hiz.hiZ);
  release(hiz.counter);
  release(hiz.counterBuf);
  hiz.hiZ           = device.image2d(TextureFormat::R16, uint32_t(hz.w), uint32_t(hz.h), true);
  const uint32_t cw = std::max<uint32_t>(1, uint32_t(hz.w) / 4),
                 ch = std::max<uint32_t>(1, uint32_t(hz.h) / 4);
  if (hiz.atomicImg)
    hiz.counter = device.image2d(TextureFormat::R32U, cw, ch);
  else
    hiz.counterBuf = buffer(uint64_t(cw) * ch * 4, false);

  release(sceneOpaque);
  release(sceneDepth);
  release(gbufDiffuse);
  release(gbufNormal);
  sceneOpaque = device.attachment(colour, w, h);
  sceneDepth  = device.attachment(TextureFormat::R32F, w, h);
  gbufDiffuse = device.attachment(TextureFormat::RGBA8, w, h);
  gbufNormal  = device.attachment(TextureFormat::R32U, w, h);

  release(ssao.ssaoBuf);
  release(ssao.ssaoBlur);
  ssao.ssaoBuf  = device.image2d(ssao.aoFormat, w, h);
  ssao.ssaoBlur = device.image2d(ssao.aoFormat, w, h);

  // The passes that own these make them again at the new size on their first frame.
  release(epipolar.epipoles);
  release(epipolar.epTrace);
  release(vsm.pageTbl);
  release(vsm.pageHiZ);
  release(vsm.pageData);
  release(vsm.pageList);
  release(vsm.pageListTmp);
  release(vsm.pageTblOmni);
  release(vsm.visibleLights);
  release(vsm.fogDbg);
  release(vsm.vsmDbg);
  release(rtsm.outputImage);
  release(rtsm.outputImageClr);
  release(rtsm.pages);
  release(rtsm.visList);
  release(rtsm.posList);
  release(rtsm.meshTiles);
  release(rtsm.primTiles);
  release(rtsm.visibleLights);
  release(rtsm.drawTasks);
  release(rtsm.lightTiles);
  release(rtsm.lightBins);
  release(rtsm.primTilesOmni);
  release(rtsm.dbg64);
  release(rtsm.dbg32);
  release(rtsm.dbg16);
  release(rtsm.dbg8);
  release(swr.outputImage);
  release(swrt.outputImage);

  resetSkyFog();
  // Comes last, because the world view must receive the new images and not the released ones.
  prepareUniforms();
}

void Renderer::resetShadowmap() {
  release(shadowMap[0]);
  release(shadowMap[1]);
  auto& device      = Resources::device();
  const uint32_t sz = settings.shadowResolution;
  // Plain shadow maps need both cascades. Ray-traced shadows or global illumination need only the
  // second, and virtual shadow maps alone need neither.
  const bool plain  = !settings.vsmEnabled && !settings.rtsmEnabled;
  if (plain) shadowMap[0] = device.zbuffer(shadowFormat, sz, sz);
  if (plain || settings.giEnabled || settings.rtsmEnabled)
    shadowMap[1] = device.zbuffer(shadowFormat, sz, sz);
}

void Renderer::prepareUniforms() {
  // Without a game instance or a world view there is nothing to hand the images to.
  WorldView* wview = Morrak::inst() != nullptr ? Morrak::inst()->worldView() : nullptr;
  if (wview != nullptr) prepareUniforms(*wview);
}

void Renderer::prepareUniforms(WorldView& wview) {
  // Before the first resetSwapchain there is nothing to hand over; it runs this again.
  if (gbufDiffuse.isEmpty()) return;
  WorldView* const view          = &wview;
  // An absent cascade stays a null pointer, a case that prepareFog tests for.
  const Vantor::Texture2d* sh[2] = {};
  for (size_t i = 0; i < 2; ++i)
    if (!shadowMap[i].isEmpty()) sh[i] = &textureCast(shadowMap[i]);
  view->setShadowMaps(sh);
  view->setVirtualShadowMap(settings.vsmEnabled, vsm.pageData, vsm.pageTbl, vsm.pageHiZ, vsm.pageList);
  view->setHiZ(textureCast(hiz.hiZ));
  view->setGbuffer(textureCast(gbufDiffuse), textureCast(gbufNormal));
  view->setSceneImages(textureCast(sceneOpaque), textureCast(sceneDepth), zbuffer);
}
