/*
 * Keeps a set of light probes on the device and uses them for the ambient light. prepareGi
 * allocates probes for what the screen shows, traces them, rebuilds the hash table and relights
 * them; drawAmbientGi later reads that table, the probes and their lighting for every screen
 * pixel. The buffers live on in gi from frame to frame, so each frame builds on the last one's
 * probes and light. Within a frame prepareGi must come first, and it needs the G-buffer and depth
 * already drawn.
 */
#include "renderer.h"

#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

// The GI probes' passes: the probe buffers made once per renderer, then each frame the screen's
// requests, the tracing of new probes, the hash chains and the relighting.

namespace {

// Both tables have this size and are handled as 4-byte entries, so each holds 2,097,152 of them.
constexpr size_t hashTableBytes = 8 * 1024 * 1024;
constexpr size_t probeBytes     = 32;

}  // namespace

void Renderer::prepareGi(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!isGiActive() || !wview.hasScene() || zbuffer.isEmpty() || shaders.probeInit.isEmpty()) return;
  Vantor::Device& device = Resources::device();
  const uint32_t maxProbes = gi.maxProbes;
  const uint32_t atlas     = gi.atlasDim;

  // The first GI frame of this renderer starts the probe buffers over.
  const bool first = gi.voteTable.isEmpty();
  // The buffers are created uninitialised, so the init passes below must run in the same call. An
  // empty voteTable is the sole mark of a first run.
  if (first) {
    const auto heap  = Vantor::BufferHeap::Device;
    gi.hashTable     = device.ssbo(heap, Vantor::Uninitialized, hashTableBytes);
    gi.voteTable     = device.ssbo(heap, Vantor::Uninitialized, hashTableBytes);
    // There is room for two records beyond maxProbes, and the free list has one extra 4-byte word:
    // for 1000 probes that makes 32,064 and 4,004 bytes.
    gi.probes        = device.ssbo(heap, Vantor::Uninitialized, (maxProbes + 2) * probeBytes);
    gi.freeList      = device.ssbo(heap, Vantor::Uninitialized, maxProbes * 4 + 4);
    // One atlas cell is 16 x 16 texels in the three trace images but 3 x 2 in the lighting ones,
    // so an atlas of 4 cells a side gives 64 x 64 and 12 x 8 texels.
    gi.probesGBuffDiff = device.image2d(Vantor::TextureFormat::RGBA8, 16 * atlas, 16 * atlas);
    gi.probesGBuffNorm = device.image2d(Vantor::TextureFormat::RGBA8, 16 * atlas, 16 * atlas);
    gi.probesGBuffRayT = device.image2d(Vantor::TextureFormat::R16, 16 * atlas, 16 * atlas);
    gi.probesLighting     = device.image2d(Vantor::TextureFormat::R11G11B10UF, 3 * atlas, 2 * atlas);
    gi.probesLightingPrev = device.image2d(Vantor::TextureFormat::R11G11B10UF, 3 * atlas, 2 * atlas);
  }

  const SceneGlobals& sg = *wview.sGlobal;
  const auto& scene      = sg.uboGlobal[SceneGlobals::V_Main];
  const uint32_t hashEntries = uint32_t(hashTableBytes / 4);
  // The four buffers keep their order and only the first slot changes: 0 for passes that work on
  // probes alone, 4 for those where bindScreen fills slots 0 to 3 with screen inputs.
  auto bindBuffers = [&](size_t at) {
    cmd.setBinding(at + 0, gi.voteTable);
    cmd.setBinding(at + 1, gi.hashTable);
    cmd.setBinding(at + 2, gi.probes);
    cmd.setBinding(at + 3, gi.freeList);
  };
  auto bindScreen = [&] {
    cmd.setBinding(0, scene);
    cmd.setBinding(1, gbufDiffuse, Vantor::Sampler::nearest());
    cmd.setBinding(2, gbufNormal, Vantor::Sampler::nearest());
    cmd.setBinding(3, zbuffer, Vantor::Sampler::nearest());
    bindBuffers(4);
  };

  cmd.setFramebuffer({});
  if (first) {
    cmd.setDebugMarker("GI-Init");
    bindBuffers(0);
    cmd.setPipeline(shaders.probeInit);
    cmd.dispatch(1, 1, 1);
    cmd.setPipeline(shaders.probeClearHash);
    cmd.dispatchThreads(hashEntries, 1, 1);
    // The lighting image starts out black because the relighting below reads last frame's values,
    // and the first frame has none. This takes over slots 0 and 1, so the buffers are bound again
    // afterwards.
    cmd.setBinding(0, gi.probesLighting, Vantor::Sampler::nearest(), 0);
    cmd.setBinding(1, Resources::fallbackBlack(), Vantor::Sampler::nearest());
    cmd.setPipeline(shaders.copyImg);
    cmd.dispatchThreads(uint32_t(gi.probesLighting.w()), uint32_t(gi.probesLighting.h()), 1);
  }

  cmd.setDebugMarker("GI-Alloc");
  // The order matters here: the votes are cleared, the screen casts new ones, the probes are
  // pruned, and only then are new ones allocated. The bindings alternate because voting and
  // allocation read the screen while clearing and pruning do not.
  bindBuffers(0);
  cmd.setPipeline(shaders.probeClear);
  cmd.dispatchThreads(hashEntries, 1, 1);
  bindScreen();
  cmd.setPipeline(shaders.probeVote);
  cmd.dispatchThreads(uint32_t(sceneDepth.w()), uint32_t(sceneDepth.h()), 1);
  bindBuffers(0);
  cmd.setPipeline(shaders.probePrune);
  cmd.dispatchThreads(maxProbes, 1, 1);
  bindScreen();
  cmd.setPipeline(shaders.probeAlocation);
  cmd.dispatchThreads(uint32_t(sceneDepth.w()), uint32_t(sceneDepth.h()), 1);

  cmd.setDebugMarker("GI-Trace");
  cmd.setBinding(0, scene);
  cmd.setBinding(1, gi.probesGBuffDiff, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(2, gi.probesGBuffNorm, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(3, gi.probesGBuffRayT, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(4, gi.hashTable);
  cmd.setBinding(5, gi.probes);
  bindRtScene(cmd, sg.rtScene);
  cmd.setPipeline(shaders.probeTrace);
  // The number of groups is fixed at 1024, here and for the lighting, whatever the number of
  // probes.
  cmd.dispatch(1024, 1, 1);

  cmd.setDebugMarker("GI-HashMap");
  bindBuffers(0);
  // Pruning and allocation have changed the set of probes, so the table is emptied and filled
  // again from the probe list before the lighting and drawAmbientGi look anything up in it.
  cmd.setPipeline(shaders.probeClearHash);
  cmd.dispatchThreads(hashEntries, 1, 1);
  cmd.setPipeline(shaders.probeMakeHash);
  cmd.dispatchThreads(maxProbes, 1, 1);

  cmd.setDebugMarker("GI-Lighting");
  // Last frame's light is copied aside first: the relighting reads the copy at slot 7 while it
  // overwrites probesLighting at slot 1.
  cmd.setBinding(0, gi.probesLightingPrev, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, gi.probesLighting, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.copyImg);
  cmd.dispatchThreads(uint32_t(gi.probesLightingPrev.w()), uint32_t(gi.probesLightingPrev.h()), 1);
  cmd.setBinding(0, scene);
  cmd.setBinding(1, gi.probesLighting, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(2, gi.probesGBuffDiff, Vantor::Sampler::nearest());
  cmd.setBinding(3, gi.probesGBuffNorm, Vantor::Sampler::nearest());
  cmd.setBinding(4, gi.probesGBuffRayT, Vantor::Sampler::nearest());
  cmd.setBinding(5, sky.viewCldLut, Vantor::Sampler::bilinear());
  // Slot 6 needs a texture even without a second cascade, so a black one stands in for it.
  const Vantor::Texture2d* cascade = sg.shadowMap[1] != nullptr ? sg.shadowMap[1] : &Resources::fallbackBlack();
  cmd.setBinding(6, *cascade, Vantor::Sampler::bilinear());
  cmd.setBinding(7, gi.probesLightingPrev, Vantor::Sampler::nearest());
  cmd.setBinding(8, gi.hashTable);
  cmd.setBinding(9, gi.probes);
  cmd.setPipeline(shaders.probeLighting);
  cmd.dispatch(1024, 1, 1);
}

// Nothing is checked here; drawAmbient calls it only after testing that GI is active and that the
// program and the lighting image exist. It draws into whatever framebuffer is open, which in the
// frame is the scene colour.
void Renderer::drawAmbientGi(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setDebugMarker("AmbientLight");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, gi.probesLighting, Vantor::Sampler::nearest());
  cmd.setBinding(2, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(3, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(5, ssao.ssaoBlur, Vantor::Sampler::nearest());
  cmd.setBinding(6, gi.hashTable);
  cmd.setBinding(7, gi.probes);
  cmd.setPipeline(shaders.probeAmbient);
  cmd.draw(nullptr, 0, 3);
}
