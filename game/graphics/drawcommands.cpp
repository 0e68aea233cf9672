/*
 * Groups clusters into draw commands by pipelines, and by bucket where bindless drawing is off,
 * and records the passes that cull and draw them on the GPU. Objects get an id from commandId and
 * reserve room through addClusters; commit turns the reservations into consecutive payload ranges
 * and one indirect record per command. In a frame, visibilityPass 0 comes before visibilityPass 1,
 * and a view is drawn after its own culling. The position in cmd is both the id stored in clusters
 * and the slot of the indirect record, so only the pointer list ord is sorted.
 */
#include "drawcommands.h"

#include "graphics/drawbuckets.h"
#include "graphics/drawclusters.h"
#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/shaders.h"
#include "graphics/visualobjects.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/utility/log.h>

#include <algorithm>

namespace {

constexpr size_t payloadStep   = 256;
constexpr size_t payloadEntry  = 16;
constexpr size_t vsmPayload    = 16777216;
constexpr uint32_t meshletSize = 192;

size_t roundUp(size_t v, size_t step) {
  // Rounds up to a multiple of step: 257 with step 256 gives 512, and 0 stays 0.
  return (v + step - 1) / step * step;
}

// Too small, or at least twice as large as needed; nothing needed keeps an empty buffer.
bool needsRemake(size_t have, size_t need) {
  // The slack avoids remaking buffers on small changes: for a need of 4096 bytes, sizes from 4096
  // to 8191 are kept and 8192 is replaced.
  if (need == 0) return have != 0;
  return have < need || have >= 2 * need;
}

struct CullPush {
  uint32_t firstMeshlet = 0;
  int32_t meshletCount  = 0;
  float znear           = 0;
};

// The slice of the view's payload buffer that belongs to one command, counted in entries and not
// in bytes.
struct DrawPush {
  uint32_t firstPayload = 0;
  uint32_t maxPayload   = 0;
};

}  // namespace

// When set, it replaces the Shaders lookup in commandId; being static, it applies to every
// DrawCommands object.
DrawCommands::PipelineSource DrawCommands::pipelineSource;

DrawCommands::DrawCommands(VisualObjects& owner, DrawBuckets& buckets, DrawClusters& clusters,
                           const SceneGlobals& scene)
    : owner(owner), buckets(buckets), clusters(clusters), scene(scene),
      vsmSupported(Shaders::isVsmSupported()), meshShading(Morrak::options().doMeshShading),
      tessellation(Resources::device().properties().tesselationShader),
      bindlessOption(Morrak::options().doBindless) {
  // Views are indexed by their VisCamera value throughout, so each one is told here which camera
  // it stands for.
  for (uint8_t i = 0; i < SceneGlobals::V_Count; ++i) views[i].viewport = SceneGlobals::VisCamera(i);
  if (vsmSupported) {
    const uint32_t dispatch[3] = {2000, 1, 1};
    vsmIndirectCmd = Resources::device().ssbo(dispatch, sizeof(dispatch));
  }
}

DrawCommands::~DrawCommands() = default;

uint16_t DrawCommands::commandId(const Material& mat, Type type, uint32_t bucketId) {
  // Frame animation picks the texture per command, so such a material keeps a command of its own.
  const bool bindless = bindlessOption && !mat.hasFrameAnimation();
  auto pipeline = [&](Shaders::PipelineType pt) {
    if (pipelineSource) return pipelineSource(mat, type, pt, bindless);
    return Shaders::inst().materialPipeline(mat, type, pt, bindless);
  };
  const Vantor::RenderPipeline* pMain   = pipeline(Shaders::T_Main);
  const Vantor::RenderPipeline* pShadow = pipeline(Shaders::T_Shadow);
  const Vantor::RenderPipeline* pVsm    = pipeline(Shaders::T_Vsm);
  const Vantor::RenderPipeline* pHiZ    = pipeline(Shaders::T_Depth);
  // A material that none of these passes can draw gets no command, and the per-meshlet cluster
  // alloc then allocates nothing for it.
  if (pMain == nullptr && pShadow == nullptr && pHiZ == nullptr) return noCommand;

  // Bindless programs find mesh and texture through the bucket's slot, so one command can serve
  // many buckets; otherwise the bucket is part of what makes a command distinct.
  const uint32_t bucket = bindless ? 0xFFFFFFFF : bucketId;
  for (size_t i = 0; i < cmd.size(); ++i) {
    const DrawCmd& c = cmd[i];
    if (c.pMain == pMain && c.pShadow == pShadow && c.pHiZ == pHiZ && (bindless || c.bucketId == bucket))
      return uint16_t(i);
  }

  // Command 0xFFFF would read as "not drawn" everywhere the id travels.
  if (cmd.size() >= limit) {
    Vantor::Log::e("DrawCommands: too many draw commands (", limit, "), the object is not drawn");
    return noCommand;
  }
  DrawCmd c;
  c.pMain      = pMain;
  c.pShadow    = pShadow;
  c.pVsm       = pVsm;
  c.pHiZ       = pHiZ;
  c.type       = type;
  c.alpha      = mat.alpha;
  c.bucketId   = bucket;
  // Water on landscape stays on the vertex path where the device has tessellation; everything else
  // follows the mesh shading option.
  c.meshShader = meshShading && !(mat.alpha == Material::Water && type == Landscape && tessellation);
  // The command list only grows; pointers in `ord` are rebuilt at the next commit.
  cmd.push_back(c);
  // push_back may move the commands and leave ord dangling. Until the next commit the draw methods
  // find an empty list and draw nothing.
  ord.clear();
  cmdDurtyBit = true;
  return uint16_t(cmd.size() - 1);
}

void DrawCommands::addClusters(uint16_t cmdId, uint32_t meshletCount) {
  // Ids past the list, noCommand among them, reserve nothing, so callers need not test for it.
  if (cmdId >= cmd.size()) return;
  // The payload range has to hold the worst case, every meshlet of the command visible at once,
  // because culling writes into it without a chance to grow it.
  cmd[cmdId].maxPayload += meshletCount;
  cmdDurtyBit = true;
}

bool DrawCommands::isViewEnabled(SceneGlobals::VisCamera v) const {
  switch (v) {
    case SceneGlobals::V_Main:
    case SceneGlobals::V_HiZ:
      return true;
    case SceneGlobals::V_Vsm:
      return vsmSupported && scene.vsmEnabled;
    case SceneGlobals::V_Shadow0:
    case SceneGlobals::V_Shadow1: {
      const Vantor::Texture2d* sh = scene.shadowMap[v];
      // A 1x1 shadow map stands for a view that is switched off; a null map still counts as
      // enabled.
      return !(sh != nullptr && sh->w() == 1 && sh->h() == 1);
    }
    default:
      return false;
  }
}

bool DrawCommands::viewReady(SceneGlobals::VisCamera v) const {
  const View& vw = views[v];
  // Views can be enabled before commit has made their buffers, so passes ask this rather than
  // isViewEnabled alone.
  return isViewEnabled(v) && !cmd.empty() && !vw.indirectCmd.isEmpty() && !vw.visClusters.isEmpty();
}

void DrawCommands::commit(Vantor::Encoder<Vantor::CommandBuffer>& enc) {
  if (!cmdDurtyBit) return;
  cmdDurtyBit = false;

  ord.resize(cmd.size());
  for (size_t i = 0; i < cmd.size(); ++i) ord[i] = &cmd[i];
  // drawCommon searches ord by alpha, so it must be sorted that way; the stable sort keeps
  // creation order among equals.
  std::stable_sort(ord.begin(), ord.end(), [](const DrawCmd* a, const DrawCmd* b) { return a->alpha < b->alpha; });

  bool layoutChanged = false;
  size_t sum         = 0;
  // A running sum places the ranges back to back. Reservations of 10, 0 and 6 start at 0, 10 and
  // 10; the sum of 16 rounds up to 256 entries, or 4096 bytes. If only the last command grows, no
  // start moves and the records on the GPU remain right.
  for (DrawCmd& c : cmd) {
    if (c.firstPayload != sum) layoutChanged = true;
    c.firstPayload = uint32_t(sum);
    sum += c.maxPayload;
  }
  const size_t total = roundUp(sum, payloadStep);
  maxPayload         = total;

  // The main view is always enabled, so its buffer sizes stand for those of the other views.
  const View& main          = views[SceneGlobals::V_Main];
  const size_t payloadBytes = total * payloadEntry;
  const size_t indirectBytes = cmd.size() * sizeof(IndirectCmd);
  const bool newPayload  = needsRemake(main.visClusters.byteSize(), payloadBytes);
  const bool newIndirect = needsRemake(main.indirectCmd.byteSize(), indirectBytes);
  // A view that was off when the buffers were made has none yet.
  bool missing = false;
  for (uint8_t v = 0; v < SceneGlobals::V_Count; ++v)
    if (isViewEnabled(SceneGlobals::VisCamera(v)) && !cmd.empty() &&
        (views[v].indirectCmd.isEmpty() || views[v].visClusters.isEmpty()))
      missing = true;
  if (!newPayload && !newIndirect && !layoutChanged && !missing) return;

  std::vector<IndirectCmd> records(cmd.size());
  for (size_t i = 0; i < cmd.size(); ++i) {
    const uint32_t mesh = cmd[i].isMeshShader() ? 1 : 0;
    // One record serves both kinds of draw. Read from its start it is 192 vertices, 0 instances,
    // first vertex and first instance 0; read 4 bytes in, as mesh draws do, it is a group count of
    // 0, 1, 1. With the count at 0 nothing is drawn until a GPU pass raises it.
    records[i]          = IndirectCmd{meshletSize, 0, mesh, mesh, cmd[i].firstPayload};
  }

  Vantor::Device& device = Resources::device();
  for (uint8_t i = 0; i < SceneGlobals::V_Count; ++i) {
    const auto v = SceneGlobals::VisCamera(i);
    if (!isViewEnabled(v)) continue;
    View& vw = views[i];
    if (newPayload || vw.visClusters.isEmpty()) {
      Resources::recycle(std::move(vw.visClusters));
      Resources::recycle(std::move(vw.vsmClusters));
      if (v == SceneGlobals::V_Vsm) {
        // The Vsm view takes a fixed size, independent of the reservations summed above.
        vw.visClusters = device.ssbo(Vantor::BufferHeap::Device, Vantor::Uninitialized, vsmPayload);
        vw.vsmClusters = device.ssbo(Vantor::BufferHeap::Device, Vantor::Uninitialized, vsmPayload);
      } else if (payloadBytes > 0) {
        vw.visClusters = device.ssbo(Vantor::BufferHeap::Device, Vantor::Uninitialized, payloadBytes);
      }
    }
    if (newIndirect || vw.indirectCmd.isEmpty()) {
      Resources::recycle(std::move(vw.indirectCmd));
      if (indirectBytes > 0) vw.indirectCmd = device.ssbo(records.data(), indirectBytes);
    } else if (layoutChanged && indirectBytes > 0) {
      // The buffer still fits, only its contents are stale, so a compute pass copies the new
      // records in, one thread per 32-bit word. The copy is merely recorded here, which is why the
      // staging buffer goes to recycle and not straight to destruction.
      Vantor::StorageBuffer staging = device.ssbo(Vantor::BufferHeap::Upload, records.data(), indirectBytes);
      enc.setFramebuffer({});
      enc.setBinding(0, vw.indirectCmd);
      enc.setBinding(1, staging);
      enc.setPipeline(Shaders::inst().copyBuf);
      enc.dispatchThreads(indirectBytes / sizeof(uint32_t), 1, 1);
      Resources::recycle(std::move(staging));
    }
  }
}

void DrawCommands::visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& enc, int pass) {
  enc.setFramebuffer({});
  Shaders& sh = Shaders::inst();
  // All views are initialised in pass 0, including those culled in pass 1. This happens ahead of
  // the return for an empty scene, so records are still initialised when there is nothing left to
  // cull.
  if (pass == 0) {
    const uint32_t mesh = meshShading ? 1 : 0;
    for (uint8_t i = 0; i < SceneGlobals::V_Count; ++i) {
      if (!viewReady(SceneGlobals::VisCamera(i))) continue;
      enc.setBinding(T_Indirect, views[i].indirectCmd);
      enc.setPushData(mesh);
      enc.setPipeline(sh.clusterInit);
      enc.dispatchThreads(cmd.size(), 1, 1);
    }
  }

  const size_t count = clusters.size();
  if (count == 0 || clusters.ssbo().isEmpty() || buckets.ssbo().isEmpty() || owner.instanceSsbo().isEmpty())
    return;
  // The HiZ view is culled alone in the first pass; the shadow views and the main view wait for
  // the second.
  const SceneGlobals::VisCamera culled0[] = {SceneGlobals::V_HiZ};
  const SceneGlobals::VisCamera culled1[] = {SceneGlobals::V_Shadow0, SceneGlobals::V_Shadow1, SceneGlobals::V_Main};
  const SceneGlobals::VisCamera* list = pass == 0 ? culled0 : culled1;
  const size_t listSize               = pass == 0 ? 1 : 3;
  for (size_t k = 0; k < listSize; ++k) {
    const SceneGlobals::VisCamera v = list[k];
    if (!viewReady(v)) continue;
    View& vw = views[v];
    enc.setBinding(T_Scene, scene.uboGlobal[v]);
    enc.setBinding(T_Payload, vw.visClusters);
    enc.setBinding(T_Instance, owner.instanceSsbo());
    enc.setBinding(T_Bucket, buckets.ssbo());
    enc.setBinding(T_Indirect, vw.indirectCmd);
    enc.setBinding(T_Clusters, clusters.ssbo());
    // Before the first pyramid exists the occlusion test reads the far plane: nothing is hidden.
    const Vantor::Texture2d& hiZ = scene.hiZ != nullptr ? *scene.hiZ : Resources::fallbackTexture();
    enc.setBinding(T_HiZ, hiZ, Vantor::Sampler::anisotrophy());
    const CullPush push{0, int32_t(count), scene.znear};
    enc.setPushData(push);
    if (v == SceneGlobals::V_Main) enc.setPipeline(sh.visibilityPassHiZ);
    else if (v == SceneGlobals::V_HiZ) enc.setPipeline(sh.visibilityPassHiZCr);
    else enc.setPipeline(sh.visibilityPassSh);
    // One thread per cluster record, freed ones included.
    enc.dispatchThreads(count, 1, 1);
  }
}

void DrawCommands::drawOne(Vantor::Encoder<Vantor::CommandBuffer>& enc, const DrawCmd& c,
                           SceneGlobals::VisCamera v, const Vantor::RenderPipeline& p) {
  // The record's slot comes from pointer arithmetic, so c has to be an element of cmd and never a
  // copy.
  const size_t index = size_t(&c - cmd.data());
  const DrawPush push{c.firstPayload, c.maxPayload};
  enc.setPushData(push);
  setBindings(enc, c, v);
  enc.setPipeline(p);
  // Skipping 4 bytes passes over the vertex count, so the group count is read from the field that
  // the other path uses as its instance count.
  if (c.isMeshShader()) enc.dispatchMeshIndirect(views[v].indirectCmd, sizeof(IndirectCmd) * index + 4);
  else enc.drawIndirect(views[v].indirectCmd, sizeof(IndirectCmd) * index);
}

void DrawCommands::drawCommon(Vantor::Encoder<Vantor::CommandBuffer>& enc, SceneGlobals::VisCamera v,
                              Material::AlphaFunc alpha) {
  // HiZ has its own method with its own pipelines; of the views accepted here, all but the main
  // one use the shadow pipeline.
  if (v == SceneGlobals::V_HiZ || !viewReady(v)) return;
  auto lo = std::lower_bound(ord.begin(), ord.end(), alpha,
                             [](const DrawCmd* c, Material::AlphaFunc a) { return c->alpha < a; });
  for (auto it = lo; it != ord.end() && (*it)->alpha == alpha; ++it) {
    const DrawCmd& c = **it;
    // A command without reserved clusters has an empty range, so its bindings and draw are saved.
    if (c.maxPayload == 0) continue;
    const Vantor::RenderPipeline* p = v == SceneGlobals::V_Main ? c.pMain : c.pShadow;
    if (p == nullptr) continue;
    drawOne(enc, c, v, *p);
  }
}

void DrawCommands::drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& enc) {
  if (!viewReady(SceneGlobals::V_HiZ)) return;
  for (const DrawCmd* c : ord) {
    if (c->alpha != Material::Solid && c->alpha != Material::AlphaTest) continue;
    // Only landscape and static meshes go into this depth; morphing and other types are left out
    // even when they are opaque.
    if (c->type != Landscape && c->type != Static) continue;
    if (c->pHiZ == nullptr || c->maxPayload == 0) continue;
    drawOne(enc, *c, SceneGlobals::V_HiZ, *c->pHiZ);
  }
}

void DrawCommands::drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& enc) {
  if (!viewReady(SceneGlobals::V_Vsm)) return;
  for (const DrawCmd* c : ord) {
    if (c->alpha != Material::Solid && c->alpha != Material::AlphaTest) continue;
    if (c->pVsm == nullptr || c->maxPayload == 0) continue;
    const size_t index = size_t(c - cmd.data());
    // Here the program receives the command's index in place of a payload range; setBindings
    // supplies the indirect records at L_CmdOffsets for this view.
    enc.setPushData(uint32_t(index));
    setBindings(enc, *c, SceneGlobals::V_Vsm);
    enc.setPipeline(*c->pVsm);
    if (c->isMeshShader())
      enc.dispatchMeshIndirect(views[SceneGlobals::V_Vsm].indirectCmd, sizeof(IndirectCmd) * index + 4);
    else
      enc.drawIndirect(views[SceneGlobals::V_Vsm].indirectCmd, sizeof(IndirectCmd) * index);
  }
}

void DrawCommands::setBindings(Vantor::Encoder<Vantor::CommandBuffer>& enc, const DrawCmd& c,
                               SceneGlobals::VisCamera v) {
  enc.setBinding(L_Scene, scene.uboGlobal[v]);
  enc.setBinding(L_Payload, views[v].visClusters);
  enc.setBinding(L_Instance, owner.instanceSsbo());
  enc.setBinding(L_Bucket, buckets.ssbo());

  const DrawBuckets::Bucket* b = nullptr;
  // Without bindless the bucket supplies mesh and texture; an index outside the table leaves b
  // null and the bindings that depend on it are skipped.
  if (!c.isBindless() && c.bucketId < buckets.buckets().size()) b = &buckets.buckets()[c.bucketId];
  const bool bindless = c.isBindless();
  if (bindless) {
    enc.setBinding(L_Ibo, buckets.desc.ibo);
    enc.setBinding(L_Vbo, buckets.desc.vbo);
  } else if (b != nullptr && b->staticMesh != nullptr) {
    enc.setBinding(L_Ibo, b->staticMesh->ibo8);
    enc.setBinding(L_Vbo, b->staticMesh->vbo);
  } else if (b != nullptr && b->animMesh != nullptr) {
    enc.setBinding(L_Ibo, b->animMesh->ibo8);
    enc.setBinding(L_Vbo, b->animMesh->vbo);
  }

  const bool shadowView = SceneGlobals::isShadowView(v);
  // Depth-only views skip the texture unless the command needs it there.
  if (v == SceneGlobals::V_Main || c.isTextureInShadowPass()) {
    if (bindless) {
      enc.setBinding(L_Diffuse, buckets.desc.tex);
    } else if (b != nullptr) {
      const Material& m            = b->mat;
      const Vantor::Texture2d* tex = m.tex;
      // Integer division holds each frame for texAniFPSInv ticks and the remainder loops: with 100
      // ticks and 4 frames, tick 250 shows frame 2 and tick 450 frame 0. Both divisors must be
      // non-zero.
      if (m.hasFrameAnimation()) tex = m.frames[(scene.tickCount / m.texAniFPSInv) % m.frames.size()];
      if (tex == nullptr) tex = &Resources::fallbackTexture();
      enc.setBinding(L_Diffuse, *tex, Vantor::Sampler::anisotrophy());
    }
    enc.setBinding(L_Sampler, shadowView ? Vantor::Sampler::trillinear() : Vantor::Sampler::anisotrophy());
  }

  if (v == SceneGlobals::V_Main) {
    if (c.isShadowmapRequired()) {
      for (int i = 0; i < 2; ++i) {
        // A missing shadow map is replaced by a black texture so that the slot the program reads
        // stays bound.
        const Vantor::Texture2d* sm = scene.shadowMap[i] != nullptr ? scene.shadowMap[i] : &Resources::fallbackBlack();
        enc.setBinding(i == 0 ? L_Shadow0 : L_Shadow1, *sm, Resources::shadowSampler());
      }
    }
    if (c.isSceneInfoRequired()) {
      Vantor::Sampler clr = Vantor::Sampler::bilinear();
      clr.setClamping(Vantor::ClampMode::MirroredRepeat);
      // Depth is read unfiltered, since blending two surfaces would yield a distance at which
      // neither lies. Mirrored clamping folds lookups past the screen edge back into the image.
      Vantor::Sampler depth = Vantor::Sampler::nearest();
      depth.setClamping(Vantor::ClampMode::MirroredRepeat);
      const Vantor::Texture2d& colour = scene.sceneColor != nullptr ? *scene.sceneColor : Resources::fallbackBlack();
      const Vantor::Texture2d& zbuf   = scene.sceneDepth != nullptr ? *scene.sceneDepth : Resources::fallbackBlack();
      enc.setBinding(L_SceneClr, colour, clr);
      enc.setBinding(L_GDepth, zbuf, depth);
    }
  }

  if (c.type == Morph) {
    if (bindless) {
      enc.setBinding(L_MorphId, buckets.desc.morphId);
      // The arrays hold null for buckets without morph data, so in bindless mode they are bound
      // without a check per mesh.
      enc.setBinding(L_Morph, buckets.desc.morph);
    } else if (b != nullptr && b->staticMesh != nullptr && b->staticMesh->morph.index != nullptr &&
               b->staticMesh->morph.samples != nullptr) {
      enc.setBinding(L_MorphId, *b->staticMesh->morph.index);
      enc.setBinding(L_Morph, *b->staticMesh->morph.samples);
    }
  }

  if (v == SceneGlobals::V_Vsm) {
    enc.setBinding(L_CmdOffsets, views[v].indirectCmd);
    if (scene.vsmPageList != nullptr) enc.setBinding(L_VsmPages, *scene.vsmPageList);
    if (scene.lights != nullptr) enc.setBinding(L_Lights, *scene.lights);
  }
}

void DrawCommands::resetRendering() {
  for (View& vw : views) {
    Resources::recycle(std::move(vw.visClusters));
    Resources::recycle(std::move(vw.indirectCmd));
    Resources::recycle(std::move(vw.vsmClusters));
  }
  // Command ids and reservations survive the reset, so objects need not register again; the flag
  // makes the next commit create the buffers anew.
  cmdDurtyBit = true;
}
