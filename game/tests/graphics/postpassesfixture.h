/*
 * Puts a test's CPU arrays on the device, runs a compute or full-screen pass over them and reads
 * the result back as plain vectors. Data goes through pixmap into textures, depth buffers or
 * volumes; makeScene fills the scene block that passes bind; pass clears a float target, lets the
 * test's callback draw and returns the pixels. The expected values come from small CPU copies of
 * the shader formulas and are compared with expectNear. A pass that binds the scene block needs
 * makeScene first, since sg is null until then.
 */
#pragma once

// A fixture for the passes between the lit scene and the display image on lavapipe: small
// synthetic depth images, G-buffers, volumes and scene blocks, and readbacks of what a pass drew.
#include "scenedrawingfixture.h"

#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "morrak_shader.h"
#include "resources.h"
#include "test_shader.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace postpasses {

using Vantor::Vec3;
using Vantor::Vec4;

// Copies the vector byte for byte, so T must be as large as one texel of f and data must hold w *
// h elements in row order. Neither is checked here.
template <class T>
inline Vantor::Pixmap pixmap(uint32_t w, uint32_t h, Vantor::TextureFormat f, const std::vector<T>& data) {
  Vantor::Pixmap pm(w, h, f);
  std::memcpy(pm.data(), data.data(), data.size() * sizeof(T));
  return pm;
}

// The noise of the GPU programs, in the same single precision.
inline float ign(float x, float y) {
  const float a = 0.06711056f * x + 0.00583715f * y;
  // Taking the fraction before and after the multiplication keeps the result in [0, 1). For pixel
  // (1, 0), a is 0.0671, b about 3.5557, and the result about 0.556.
  const float b = 52.9829189f * (a - std::floor(a));
  return b - std::floor(b);
}

// Where the fog's occlusion mask puts its sample i along the ray from the near plane to the pixel.
inline float occlusionSample(int i, float noise) {
  // Sample 0 without noise sits at 0.3 / 32 = 0.009375 of the ray. The noise shifts the samples of
  // a pixel by the same part of one 1/32 step, so their spacing stays constant.
  return (float(i) + 0.3f) / 32.f + noise / 32.f;
}

inline Vantor::Matrix4x4 scale(float x, float y, float z) {
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.scale(x, y, z);
  return m;
}

class PostPassesGpu : public SceneDrawingGpu {
 protected:
  // The wait comes before sg goes, because submitted work may still read its uniform buffers. The
  // base class is torn down last, as the scene's resources belong to its device. dev is null if
  // the test got no device.
  void TearDown() override {
    if (dev != nullptr) dev->waitIdle();
    sg.reset();
    SceneDrawingGpu::TearDown();
  }
  // Replaces the scene with one whose matrices are identities, so clip space and world space
  // coincide and expected positions can be worked out by hand. The exposure of 1 leaves brightness
  // unscaled.
  void makeScene(uint32_t w, uint32_t h, const std::function<void(SceneGlobals::UboGlobal&)>& edit) {
    sg = std::make_unique<SceneGlobals>();
    sg->setResolution(w, h);
    sg->frustrum[SceneGlobals::V_Main].make(Vantor::Matrix4x4::mkIdentity(), int32_t(w), int32_t(h));
    auto& u             = sg->uboGlobalCpu;
    u.viewProject       = Vantor::Matrix4x4::mkIdentity();
    u.viewProjectInv    = Vantor::Matrix4x4::mkIdentity();
    u.viewProjectLwcInv = Vantor::Matrix4x4::mkIdentity();
    u.viewShadowLwc[0]  = Vantor::Matrix4x4::mkIdentity();
    u.viewShadowLwc[1]  = Vantor::Matrix4x4::mkIdentity();
    u.exposure          = 1;
    // The callback runs after the defaults and before the commit: it can override what was set
    // above, and its changes still reach frame slot 0, which prepareGlobals then uses.
    edit(u);
    sg->commitUbo(0);
    run([&](auto& enc) { sg->prepareGlobals(enc, 0); });
  }
  Vantor::Texture2d floats(uint32_t w, uint32_t h, const std::vector<float>& v) {
    return dev->texture(pixmap(w, h, Vantor::TextureFormat::R32F, v), false);
  }
  Vantor::Texture2d words(uint32_t w, uint32_t h, const std::vector<uint32_t>& v) {
    return dev->texture(pixmap(w, h, Vantor::TextureFormat::R32U, v), false);
  }
  Vantor::Texture2d colours(uint32_t w, uint32_t h, const std::vector<Vec4>& v) {
    return dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA32F, v), false);
  }
  // The depths are uploaded as an R32F texture first, and fillDepth then transfers them into the
  // real depth buffer.
  Vantor::ZBuffer depthOf(uint32_t w, uint32_t h, const std::vector<float>& z) {
    Vantor::ZBuffer zb = dev->zbuffer(Vantor::TextureFormat::Depth32F, w, h);
    fillDepth(zb, floats(w, h, z));
    return zb;
  }
  // A volume (RGBA16F) holding offset + slope x the slice's centre fraction.
  Vantor::StorageImage volume(uint32_t w, uint32_t h, uint32_t d, Vec4 offset, Vec4 slope) {
    Vantor::StorageImage img = dev->image3d(Vantor::TextureFormat::RGBA16F, w, h, d);
    const TestShader& prog             = TestShader::volume_fill_comp_sprv;
    const Vantor::ComputePipeline fill = dev->pipeline(dev->shader(prog.data, prog.len));
    run([&](auto& enc) {
      // The program reads its constants in this order, offset then slope; the dispatch below
      // counts threads, one for each voxel.
      const Vec4 push[2] = {offset, slope};
      enc.setPushData(push, sizeof(push));
      enc.setBinding(0, img, Vantor::Sampler::nearest(), 0);
      enc.setPipeline(fill);
      enc.dispatchThreads(w, h, d);
    });
    return img;
  }
  // The attachment must be RGBA32F: 16 bytes are copied for each pixel.
  std::vector<Vec4> readColours(const Vantor::Attachment& a) {
    const Vantor::Pixmap pm = dev->readPixels(textureCast(a));
    std::vector<Vec4> px(size_t(a.w()) * a.h());
    std::memcpy(px.data(), pm.data(), px.size() * sizeof(Vec4));
    return px;
  }
  // Assumes four bytes a pixel, as in RGBA8; the vector holds w * h * 4 bytes in row order.
  std::vector<uint8_t> readBytes(const Vantor::Attachment& a) {
    const Vantor::Pixmap pm = dev->readPixels(textureCast(a));
    const auto* p           = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(p, p + size_t(a.w()) * a.h() * 4);
  }
  // A full-screen pass over a RGBA32F target cleared to `clear`.
  std::vector<Vec4> pass(uint32_t w, uint32_t h, Vec4 clear,
                         const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& draw) {
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
    run([&](auto& enc) {
      // Preserve stores the target at the end of the pass, without which there would be nothing
      // defined to read back. The callback has to set its own pipeline and bindings.
      enc.setFramebuffer({{out, clear, Vantor::Preserve}});
      draw(enc);
    });
    return readColours(out);
  }

  std::unique_ptr<SceneGlobals> sg;
};

// The tolerance is relative for large values and absolute below 1: with relTol 0.01, a wanted 5
// allows 0.05, while a wanted 0.2 allows 0.01. This keeps values near zero from demanding an
// impossible match.
inline void expectNear(const Vec4& got, const Vec4& want, float relTol, const std::string& what) {
  // Walks the vector as four floats in a row starting at x.
  const float* g = &got.x;
  const float* w = &want.x;
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(g[i], w[i], relTol * std::max(1.f, std::abs(w[i]))) << what << " channel " << i;
}

}  // namespace postpasses
