#include "pfxbucket.h"

#include "graphics/drawcommands.h"
#include "graphics/material.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "resources.h"
#include "utils/saturate.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>

#include <algorithm>

// The render side of the bucket: particles and trails become 48-byte records after each tick, each
// frame in flight uploads them into its own storage buffer, and each pass draws the records of the
// bucket's one alpha function with a single instanced draw.

namespace {

// The lowest 8 bits of a float's integer part; defined for NaN and out-of-range values too.
uint32_t byteOf(float v) {
  return uint32_t(uint64_t(saturateCast<int64_t>(v)) & 0xFF);
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace

void PfxBucket::initPipelines() {
  if (!Shaders::isMade()) return;
  const Material& mat = decl.visMaterial;
  if (mat.tex != nullptr) {
    const auto* main   = Shaders::inst().materialPipeline(mat, DrawCommands::Pfx, Shaders::T_Main, false);
    const auto* shadow = Shaders::inst().materialPipeline(mat, DrawCommands::Pfx, Shaders::T_Shadow, false);
    for (auto& d : item) {
      d.pMain   = main;
      d.pShadow = shadow;
    }
  }
  if (decl.hasTrails() && decl.trlTexture != nullptr) {
    Material trl = mat;
    trl.tex      = decl.trlTexture;
    trl.frames.clear();
    const auto* main   = Shaders::inst().materialPipeline(trl, DrawCommands::Pfx, Shaders::T_Main, false);
    const auto* shadow = Shaders::inst().materialPipeline(trl, DrawCommands::Pfx, Shaders::T_Shadow, false);
    for (auto& d : itemTrl) {
      d.pMain   = main;
      d.pShadow = shadow;
    }
  }
}

void PfxBucket::buildSsbo() {
  if (maxTrlTime != 0) buildSsboTrails();
  for (const Block& b : block) {
    if (b.count == 0) continue;
    for (size_t i = b.offset; i < b.offset + blockSize; ++i) {
      const ParState& ps = particles[i];
      if (ps.life == 0) {
        pfxCpu[i].size = Vantor::Vec3{};
        continue;
      }
      buildBilboard(pfxCpu[i], b, ps);
    }
  }
}

void PfxBucket::buildBilboard(PfxState& v, const Block& b, const ParState& ps) const {
  const float t = ps.lifeTime();
  const float u = 1.f - t;

  const float k = t * decl.visSizeEndScale + u;
  const float w = decl.visSizeStart.x * k;
  const float h = decl.visSizeStart.y * k;

  // Fades in over the first tenth of the life and out over the last.
  const float alpha = std::min(t, 0.1f) / 0.1f * decl.visAlphaStart * u +
                      std::min(u, 0.1f) / 0.1f * decl.visAlphaEnd * t;
  const Vantor::Vec3 cl = decl.visTexColorStart * u + decl.visTexColorEnd * t;

  if (decl.visMaterial.alpha == Material::AdditiveLight)
    v.color = rgba(byteOf(cl.x * alpha), byteOf(cl.y * alpha), byteOf(cl.z * alpha), 255);
  else
    v.color = rgba(byteOf(cl.x), byteOf(cl.y), byteOf(cl.z), byteOf(alpha * 255.f));

  v.pos   = decl.useEmittersFOR ? ps.pos + b.pos : ps.pos;
  v.size  = Vantor::Vec3{w, h, (w + h) * 0.5f * 0.1f};
  v.bits0 = uint32_t(decl.visZBias) | uint32_t(decl.visTexIsQuadPoly) << 1 | uint32_t(decl.visYawAlign) << 2 |
            uint32_t(decl.visOrientation) << 4;
  v.dir = ps.dir;
}

void PfxBucket::buildSsboTrails() {
  trlCpu.clear();
  for (const ParState& ps : particles) {
    if (ps.life == 0 || ps.trail.size() < 2) continue;
    const float maxT = float(std::min(maxTrlTime, ps.trail.front().time));
    for (size_t i = 1; i < ps.trail.size(); ++i) buildTrailSegment(ps.trail[i - 1], ps.trail[i], maxT);
  }
}

void PfxBucket::buildTrailSegment(const Trail& a, const Trail& b, float maxT) {
  // An oldest point of age 0 only comes from a tick of no time; keep the segment opaque then
  // instead of dividing by zero.
  const float cA = maxT > 0 ? 1.f - float(a.time) / maxT : 1.f;
  const float cB = maxT > 0 ? 1.f - float(b.time) / maxT : 1.f;
  PfxState& v    = trlCpu.emplace_back();
  v.pos          = a.pos;
  v.color        = mkTrailColor(cA);
  v.size         = Vantor::Vec3{decl.trlWidth, cA, cB};
  v.bits0        = 8;
  v.dir          = b.pos - a.pos;
  v.colorB       = mkTrailColor(cB);
}

uint32_t PfxBucket::mkTrailColor(float c) const {
  const uint32_t v = byteOf(std::clamp(c, 0.f, 1.f) * 255.f);
  switch (decl.visMaterial.alpha) {
    case Material::AdditiveLight:
      return rgba(v, v, v, 255);
    case Material::Transparent:
      return rgba(255, 255, 255, v);
    default:
      return rgba(255, 255, 255, 255);
  }
}

void PfxBucket::preFrameUpdate(const SceneGlobals& /*scene*/, uint8_t fId) {
  bytesUploaded = 0;
  if (fId >= 2) return;
  upload(item[fId], pfxCpu, decl.isDecal(), forceUpdate[fId]);
  bool always = true;
  upload(itemTrl[fId], trlCpu, false, always);
}

size_t PfxBucket::capacityFor(size_t needed, size_t capacity, size_t limit) {
  // Nothing to draw gives the memory back; the particle system retires a bucket only then.
  if (needed == 0) return 0;
  // Room for later must not make a buffer the device refuses when the records alone would fit.
  if (needed > capacity) return std::max(needed, std::min(capacity * 2, limit));
  if (needed < capacity / 4) return needed * 2;
  return capacity;
}

void PfxBucket::upload(Draw& d, const std::vector<PfxState>& cpu, bool decal, bool& force) {
  if (d.pMain == nullptr && d.pShadow == nullptr) return;
  const size_t held   = d.pfxGpu.byteSize() / sizeof(PfxState);
  const size_t limit  = Resources::device().properties().ssbo.maxRange / sizeof(PfxState);
  const size_t wanted = capacityFor(cpu.size(), held, limit);
  const size_t bytes  = cpu.size() * sizeof(PfxState);
  if (wanted == held) {
    // A decal's records change on the GPU only with the layout or with their number.
    if ((!decal || force || d.count != cpu.size()) && bytes != 0) {
      d.pfxGpu.update(cpu.data(), 0, bytes);
      bytesUploaded += bytes;
    }
  } else {
    const auto heap = decal ? Vantor::BufferHeap::Device : Vantor::BufferHeap::Upload;
    if (wanted == cpu.size()) {
      d.pfxGpu = Resources::device().ssbo(heap, cpu.data(), bytes);
    } else {
      // The room past the drawn records carries empty records, which would draw nothing even if
      // they were reached.
      std::vector<PfxState> room(wanted);
      std::copy(cpu.begin(), cpu.end(), room.begin());
      d.pfxGpu = Resources::device().ssbo(heap, room.data(), wanted * sizeof(PfxState));
    }
    bytesUploaded += bytes;
    ++buffersMade;
  }
  d.count = cpu.size();
  force   = false;
}

void PfxBucket::drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId) {
  static const uint8_t funcs[] = {Material::Solid, Material::AlphaTest};
  drawPass(cmd, scene, fId, SceneGlobals::V_Main, funcs, std::size(funcs));
}

void PfxBucket::drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId,
                           int layer) {
  static const uint8_t funcs[] = {Material::Solid, Material::AlphaTest};
  drawPass(cmd, scene, fId, layer, funcs, std::size(funcs));
}

void PfxBucket::drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene,
                                uint8_t fId) {
  static const uint8_t funcs[] = {Material::Multiply, Material::Multiply2, Material::Transparent,
                                  Material::AdditiveLight, Material::Ghost};
  drawPass(cmd, scene, fId, SceneGlobals::V_Main, funcs, std::size(funcs));
}

void PfxBucket::drawPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId,
                         int view, const uint8_t* funcs, size_t count) const {
  // The scene keeps one buffer per view: any other view or layer has nothing to draw with.
  if (fId >= 2 || view < 0 || view >= int(SceneGlobals::V_Count)) return;
  for (size_t i = 0; i < count; ++i) {
    if (!item[fId].isEmpty()) drawCommon(cmd, scene, item[fId], view, funcs[i], false);
    if (!itemTrl[fId].isEmpty()) drawCommon(cmd, scene, itemTrl[fId], view, funcs[i], true);
  }
}

void PfxBucket::drawCommon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene,
                           const Draw& draw, int view, uint8_t alphaFunc, bool isTrail) const {
  const Material& mat = decl.visMaterial;
  if (alphaFunc != mat.alpha) return;
  const auto v = SceneGlobals::VisCamera(view);

  const Vantor::RenderPipeline* p = nullptr;
  if (v == SceneGlobals::V_Main)
    p = draw.pMain;
  else if (SceneGlobals::isShadowView(v))
    p = draw.pShadow;
  if (p == nullptr) return;

  if (v == SceneGlobals::V_Main || mat.isTextureInShadowPass()) {
    const Vantor::Texture2d* tex = isTrail ? decl.trlTexture : mat.tex;
    if (!isTrail && mat.hasFrameAnimation()) {
      const uint64_t frame = (scene.tickCount + draw.timeShift) / mat.texAniFPSInv;
      tex                  = mat.frames[frame % mat.frames.size()];
    }
    if (tex != nullptr) cmd.setBinding(L_Diffuse, *tex, Vantor::Sampler::anisotrophy());
    cmd.setBinding(L_Sampler,
                   SceneGlobals::isShadowView(v) ? Vantor::Sampler::trillinear() : Vantor::Sampler::anisotrophy());
    if (v == SceneGlobals::V_Main && mat.isShadowmapRequired()) {
      if (scene.shadowMap[0] != nullptr) cmd.setBinding(L_Shadow0, *scene.shadowMap[0], Resources::shadowSampler());
      if (scene.shadowMap[1] != nullptr) cmd.setBinding(L_Shadow1, *scene.shadowMap[1], Resources::shadowSampler());
    }
    if (v == SceneGlobals::V_Main && mat.isSceneInfoRequired()) {
      Vantor::Sampler clr = Vantor::Sampler::bilinear();
      clr.setClamping(Vantor::ClampMode::MirroredRepeat);
      Vantor::Sampler depth = Vantor::Sampler::nearest();
      depth.setClamping(Vantor::ClampMode::MirroredRepeat);
      if (scene.sceneColor != nullptr) cmd.setBinding(L_SceneClr, *scene.sceneColor, clr);
      if (scene.sceneDepth != nullptr) cmd.setBinding(L_GDepth, *scene.sceneDepth, depth);
    }
  }
  cmd.setBinding(L_Scene, scene.uboGlobal[v]);
  cmd.setBinding(L_Pfx, draw.pfxGpu);
  cmd.setPipeline(*p);
  cmd.draw(nullptr, 0, 6, 0, draw.count);
}
