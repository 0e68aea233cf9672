/*
 * Chooses sizes and formats for the renderer's images from the device's properties, and keeps each
 * image or buffer until a request no longer fits it. The format rules walk a list of preferences
 * and end in a fixed fallback. The uses* helpers compare the resource with the request, return it
 * untouched on a match, and otherwise recycle it and build a new one in the same variable.
 * Contents are not carried over, so a pass has to fill a resource again after its size or format
 * changes.
 */
#include "rendertargets.h"

#include "resources.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <algorithm>
#include <system_error>

namespace {

using Vantor::TextureFormat;

// Takes the first format that works both as a depth target and as a texture, since shadows and
// scene depth are sampled later. The final Depth16 is returned without a test.
TextureFormat firstDepth(const RenderTargets::Props& p, std::initializer_list<TextureFormat> order) {
  for (TextureFormat f : order)
    if (p.hasDepthFormat(f) && p.hasSamplerFormat(f)) return f;
  return TextureFormat::Depth16;
}

// Gives 1 for 0 and leaves powers of two alone; 1080 becomes 2048. The input must not exceed 2^31,
// the largest power of two that 32 bits hold.
uint32_t pow2Up(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

void checkRange(uint64_t size) {
  if (size > Resources::device().properties().ssbo.maxRange)
    throw std::system_error(Vantor::GraphicsErrc::TooLargeBuffer);
}

Vantor::StorageBuffer makeSsbo(uint64_t size) {
  // An empty request skips the device and gives an empty buffer. Otherwise the contents are
  // undefined until a pass writes them.
  if (size == 0) return Vantor::StorageBuffer();
  checkRange(size);
  return Resources::device().ssbo(Vantor::Uninitialized, size_t(size));
}

}  // namespace

Vantor::Size RenderTargets::internalResolution(uint32_t sw, uint32_t sh, int vidResIndex) {
  if (vidResIndex == 0) return Vantor::Size(int(sw), int(sh));
  // Multiplying before dividing loses only the final fraction: 1366 gives 4098 / 4 = 1024.
  if (vidResIndex == 1) return Vantor::Size(int(sw * 3 / 4), int(sh * 3 / 4));
  return Vantor::Size(int(sw / 2), int(sh / 2));
}

// Has to use the same index mapping as internalResolution. The real ratio can differ slightly,
// since sizes are rounded down and this factor is not.
float RenderTargets::internalResolutionScale(int vidResIndex) {
  if (vidResIndex == 0) return 1.f;
  if (vidResIndex == 1) return 0.75f;
  return 0.5f;
}

TextureFormat RenderTargets::zBufferFormat(const Props& p) {
  return firstDepth(p, {TextureFormat::Depth32F, TextureFormat::Depth24x8, TextureFormat::Depth16});
}

TextureFormat RenderTargets::shadowFormat(const Props& p) {
  return firstDepth(p, {TextureFormat::Depth16, TextureFormat::Depth24x8, TextureFormat::Depth32F});
}

TextureFormat RenderTargets::skyFormat(const Props& p, TextureFormat want) {
  // The tables are written and then sampled: a format the device cannot sample would leave the
  // passes that read them without input.
  auto usable = [&p](TextureFormat f) { return p.hasStorageFormat(f) && p.hasSamplerFormat(f); };
  if (usable(want)) return want;
  // Half floats are tried before RGBA8, which is the last resort and is not tested.
  if (usable(TextureFormat::RGBA16F)) return TextureFormat::RGBA16F;
  return TextureFormat::RGBA8;
}

TextureFormat RenderTargets::sceneColorFormat(const Props& p) {
  const TextureFormat packed = TextureFormat::R11G11B10UF;
  // The packed format must also work as an attachment, because the scene is drawn into it.
  return p.hasSamplerFormat(packed) && p.hasAttachFormat(packed) ? packed : TextureFormat::RGBA16F;
}

std::string RenderTargets::depthFormatsLine(const Props& p) {
  return std::string("Depth format = ") + Vantor::formatName(zBufferFormat(p)) +
         " Shadow format = " + Vantor::formatName(shadowFormat(p));
}

Vantor::Size RenderTargets::hiZSize(uint32_t w, uint32_t h) {
  uint32_t hw = pow2Up(w), hh = pow2Up(h);
  // Both sides are halved together, which keeps their ratio: 2560 x 720 rounds up to 4096 x 1024
  // and ends at 64 x 16. A side that reaches 1 stays there while the other goes on shrinking.
  while (hw > 64 || hh > 64) {
    hw = std::max<uint32_t>(1, (hw + 1) / 2);
    hh = std::max<uint32_t>(1, (hh + 1) / 2);
  }
  return Vantor::Size(int(hw), int(hh));
}

Vantor::StorageImage& RenderTargets::usesImage2d(Vantor::StorageImage& img, TextureFormat frm, uint32_t w,
                                                 uint32_t h, bool mips) {
  return usesImage3d(img, frm, w, h, 1, mips);
}

Vantor::StorageImage& RenderTargets::usesImage2d(Vantor::StorageImage& img, TextureFormat frm, Vantor::Size sz,
                                                 bool mips) {
  return usesImage2d(img, frm, uint32_t(sz.w), uint32_t(sz.h), mips);
}

Vantor::StorageImage& RenderTargets::usesImage3d(Vantor::StorageImage& img, TextureFormat frm, uint32_t w,
                                                 uint32_t h, uint32_t d, bool mips) {
  // A 2D image may report a depth of 0, so it is raised to 1 before comparing. Mips are compared
  // only as present or absent.
  const bool same = !img.isEmpty() && img.format() == frm && uint32_t(img.w()) == w && uint32_t(img.h()) == h &&
                    uint32_t(std::max(img.d(), 1)) == d && (img.mipCount() > 1) == mips;
  if (same) return img;
  Resources::recycle(std::move(img));
  auto& device = Resources::device();
  // A depth of 1 makes a true 2D image, which is how usesImage2d can share this path.
  img = d == 1 ? device.image2d(frm, w, h, mips) : device.image3d(frm, w, h, d, mips);
  return img;
}

Vantor::ZBuffer& RenderTargets::usesZBuffer(Vantor::ZBuffer& zb, TextureFormat frm, uint32_t w, uint32_t h) {
  // The passes sample what they ask for: a buffer that cannot be sampled is refused here, not
  // when a later pass binds it.
  if (!zb.isEmpty()) (void)Vantor::textureCast(zb);
  const bool same =
      !zb.isEmpty() && zb.format() == frm && uint32_t(zb.w()) == w && uint32_t(zb.h()) == h;
  if (same) return zb;
  Resources::recycle(std::move(zb));
  zb = Resources::device().zbuffer(frm, w, h);
  return zb;
}

Vantor::StorageBuffer& RenderTargets::usesSsbo(Vantor::StorageBuffer& buf, uint64_t size) {
  if (buf.byteSize() == size) return buf;
  // Checked before the old buffer is recycled, so a request that throws leaves the caller's buffer
  // usable.
  checkRange(size);
  Resources::recycle(std::move(buf));
  buf = makeSsbo(size);
  return buf;
}

Vantor::StorageBuffer& RenderTargets::usesScratch(Vantor::StorageBuffer& buf, uint64_t size) {
  // A 1000-byte buffer serves a request for 600 as it is; one for 1500 replaces it, and the old
  // contents are lost. Users must not take byteSize() for the size they asked for.
  if (buf.byteSize() >= size) return buf;
  checkRange(size);
  Resources::recycle(std::move(buf));
  buf = makeSsbo(size);
  return buf;
}
