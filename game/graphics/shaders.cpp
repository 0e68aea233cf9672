/*
 * Builds the renderer's GPU pipelines in three stages. The constructor makes two of them on its
 * own thread, a background task makes the other fixed ones, and materialPipeline builds those for
 * materials on first request and caches them. inst() waits for the background task, so its callers
 * do not meet half-filled members. Programs are found by file name through module(), and small
 * helpers fix the blend and depth state for each family of passes. Optional pipelines stay empty
 * when the device or the options rule them out, so a pass has to test the same conditions before
 * it uses one.
 */
#include "shaders.h"

#include "morrak.h"
#include "resources.h"
#include "utils/workers.h"

#include "morrak_shader.h"

#include <Vantor/graphics/device.h>
#include <Vantor/system/application.h>
#include <Vantor/utility/log.h>

#include <exception>
#include <string>

namespace {

using Blend = Vantor::RenderState::BlendMode;
using ZTest = Vantor::RenderState::ZTestMode;
using Cull  = Vantor::RenderState::CullMode;

// Gathers the five settings that differ between the passes here; anything else keeps the default
// of RenderState.
Vantor::RenderState stateOf(Blend src, Blend dst, ZTest z, bool zWrite, Cull cull) {
  Vantor::RenderState st;
  st.setBlendSource(src);
  st.setBlendDest(dst);
  st.setZTestMode(z);
  st.setZWriteEnabled(zWrite);
  st.setCullFaceMode(cull);
  return st;
}


// Builds the name of a compiled program: "triangle" and "vert" give "triangle.vert.sprv".
std::string file(std::string_view name, const char* stage) {
  return std::string(name) + "." + stage + ".sprv";
}

}  // namespace

// Set by the constructor and cleared by the destructor; inst() throws while it is null.
Shaders* Shaders::instance = nullptr;
// When set, it replaces MorrakShader::get as the source of programs. The constructor already loads
// through it, so set it before creating the object and leave it alone while the background task
// runs.
Shaders::ProgramSource Shaders::programSource;

Vantor::Shader Shaders::module(std::string_view file) {
  const MorrakShader m = programSource ? programSource(file) : MorrakShader::get(file);
  return Resources::device().shader(m.data, m.len);
}

// The task captures this and writes into the members, so the object must stay in place until the
// task ends. Code run by the task must not call inst() or waitCompiler(): it would wait for its
// own result and never return.
Shaders::Shaders() {
  instance = this;
  compileKeyShaders();
  // std::launch::async makes the work start on its own thread instead of at the first wait. The
  // shared future lets several threads wait on it and stays valid after get().
  deferredCompilation = std::async(std::launch::async, [this] {
                          Workers::setThreadName("Shader compilation");
                          const uint64_t start = Vantor::Application::tickCount();
                          compileShaders();
                          const uint64_t ms = Vantor::Application::tickCount() - start;
                          // Whole seconds by integer division: 2700 ms is logged as 2, and
                          // anything up to 1000 ms is not logged.
                          if (ms > 1000) Vantor::Log::i("Shader compilation took: ", ms / 1000, " seconds");
                        }).share();
}

// The background task must finish before the members it fills are destroyed. wait() is used rather
// than get() because it does not rethrow the task's exception, which must not leave a destructor.
Shaders::~Shaders() {
  if (deferredCompilation.valid()) deferredCompilation.wait();
  // A newer object may have taken over the pointer, and its registration must survive the end of
  // this one.
  if (instance == this) instance = nullptr;
}

// Blocks until the background task has ended, so the first call after start-up can take as long as
// the compilation.
Shaders& Shaders::inst() {
  if (instance == nullptr) throw std::logic_error("no renderer made the GPU pipelines");
  instance->waitCompiler();
  return *instance;
}

// wait() also returns when the task failed, so a failure does not stop the caller. get() rethrows
// the stored exception for the log, and the handlers catch everything inside the lambda: an
// exception that escaped would leave the once-flag unset and repeat the report on the next call.
void Shaders::waitCompiler() {
  if (!deferredCompilation.valid()) return;
  deferredCompilation.wait();
  // A failed background compilation leaves the members it did not reach empty; say why once, so
  // the empty pipelines that follow have a cause in the log.
  std::call_once(reportFailure, [this] {
    try {
      deferredCompilation.get();
    } catch (const std::exception& e) {
      Vantor::Log::e("Shader compilation failed: ", e.what());
    } catch (...) {
      Vantor::Log::e("Shader compilation failed");
    }
  });
}

// These two are ready when the constructor returns, while the other members are still being filled
// in the background.
void Shaders::compileKeyShaders() {
  bink      = postEffect("triangle", "bink", ZTest::LEqual);
  downscale = postEffect("triangle", "downscale", ZTest::LEqual);
}

// Runs on the background thread. An exception from one program ends the function, so the members
// assigned further down stay empty; a pipeline's place in this order decides whether it survives
// such a failure.
void Shaders::compileShaders() {
  copyBuf = computeShader("copy.comp.sprv");
  copyImg = computeShader("copy_img.comp.sprv");
  copy    = postEffect("triangle", "copy", ZTest::LEqual);
  patch   = computeShader("patch.comp.sprv");
  stash   = postEffect("triangle", "stash", ZTest::LEqual);

  clusterPatch        = computeShader("cluster_patch.comp.sprv");
  clusterInit         = computeShader("cluster_init.comp.sprv");
  visibilityPassSh    = computeShader("visibility_pass.comp.sprv");
  visibilityPassHiZ   = computeShader("visibility_pass_hiz.comp.sprv");
  visibilityPassHiZCr = computeShader("visibility_pass_hiz_cr.comp.sprv");
  hiZPot              = computeShader("hiz_pot.comp.sprv");
  hiZMip              = computeShader("hiz_mip.comp.sprv");

  // Deferred lighting and tone mapping.
  directLight        = postEffect("triangle", "direct_light", ZTest::NoEqual);
  directLightSh      = postEffect("triangle", "direct_light_sh", ZTest::NoEqual);
  // Ray-query shadows: the sun's program reads alpha-tested casters through the bindless arrays.
  const bool rayQuery = Morrak::options().doRayQuery;
  const bool nui      = Resources::device().properties().descriptors.nonUniformIndexing;
  if (rayQuery && nui) directLightRq = postEffect("triangle", "direct_light_rq", ZTest::NoEqual);
  ambientLight       = ambientLightShader("ambient_light");
  ambientLightSsao   = ambientLightShader("ambient_light_ssao");
  // Source and destination factors of One add each light to what the target holds. Depth is tested
  // but not written, so the lights do not hide one another and their order does not matter.
  lights             = fullScreen("light.vert.sprv", "light.frag.sprv",
                                  stateOf(Blend::One, Blend::One, ZTest::Less, false, Cull::Front));
  // Unlike the sun's ray-query program, the one for point lights has a fallback: without
  // non-uniform indexing light_rq takes the place of light_rq_at, while directLightRq stays empty.
  if (rayQuery)
    lightsRq = fullScreen("light.vert.sprv", nui ? "light_rq_at.frag.sprv" : "light_rq.frag.sprv",
                          stateOf(Blend::One, Blend::One, ZTest::Less, false, Cull::Front));
  // The same test guards compileVsmShaders() further down, so this pipeline comes and goes with
  // the other virtual shadow programs.
  if (isVsmSupported())
    lightsVsm = fullScreen("light.vert.sprv", "light_vsm.frag.sprv",
                           stateOf(Blend::One, Blend::One, ZTest::Less, false, Cull::Front));
  tonemapping        = postEffect("triangle_uv", "tonemapping", ZTest::Always);
  tonemappingUpscale = postEffect("triangle_uv", "tonemapping_up", ZTest::Always);
  irradiance         = computeShader("irradiance.comp.sprv");
  skyExposure        = computeShader("sky_exposure.comp.sprv");
  ssao               = computeShader("ssao.comp.sprv");
  ssaoBlur           = computeShader("ssao_blur.comp.sprv");

  // Sky tables and the sky.
  cloudsLut          = computeShader("clouds_lut.comp.sprv");
  skyTransmittance   = postEffect("triangle", "sky_transmittance", ZTest::LEqual);
  skyMultiScattering = postEffect("triangle", "sky_multi_scattering", ZTest::LEqual);
  skyViewLut         = postEffect("triangle", "sky_view_lut", ZTest::LEqual);
  skyViewCldLut      = postEffect("triangle", "sky_view_clouds_lut", ZTest::LEqual);
  sky                = postEffect("triangle", "sky", ZTest::LEqual);
  skySep             = postEffect("triangle", "sky_sep", ZTest::LEqual);
  // The destination factor SrcAlpha means colour + target * alpha: 0.2 with alpha 0.5 over 0.4
  // gives 0.4. Alpha 1 adds to the target and alpha 0 replaces it. ZTest::Equal passes just where
  // the stored depth matches that of the fragment.
  sun                = fullScreen("sun.vert.sprv", "sun.frag.sprv",
                                  stateOf(Blend::One, Blend::SrcAlpha, ZTest::Equal, false, Cull::Front));
  underwaterT        = inWaterShader("underwater_t", false);
  underwaterS        = inWaterShader("underwater_s", true);
  fogViewLut3d       = computeShader("fog_view_lut.comp.sprv");
  fog                = fogShader("fog");
  skyPathTrace       = fullScreen("triangle.vert.sprv", "sky_pathtrace.frag.sprv",
                                  stateOf(Blend::One, Blend::SrcAlpha, ZTest::Always, false, Cull::Front));
  // High-quality fog and water reflections.
  fogViewLutSep      = computeShader("fog_view_lut_sep.comp.sprv");
  fogOcclusion       = computeShader("fog3d.comp.sprv");
  fog3dHQ            = fogShader("fog3d_hq");
  waterReflection    = reflectionShader("water_reflection.frag.sprv", Morrak::options().doMeshShading);
  waterReflectionSSR = reflectionShader("water_reflection_ssr.frag.sprv", Morrak::options().doMeshShading);
  // Anti-aliasing: slot 0 (no anti-aliasing) stays empty.
  cmaa2EdgeColor2x2Presets[1] = computeShader("cmaa2_edges_color2x2_quality_0.comp.sprv");
  // The slot is one higher than the quality number in the file name, because slot 0 is taken by
  // the mode without anti-aliasing.
  cmaa2EdgeColor2x2Presets[2] = computeShader("cmaa2_edges_color2x2_quality_1.comp.sprv");
  cmaa2ProcessCandidates      = computeShader("cmaa2_process_candidates.comp.sprv");
  {
    // Built by hand because this pass draws points, whereas fullScreen() fixes the topology to
    // triangles.
    Vantor::RenderState st = stateOf(Blend::One, Blend::Zero, ZTest::Always, true, Cull::Back);
    const Vantor::Shader v = module("cmaa2_deferred_color_apply_2x2.vert.sprv");
    const Vantor::Shader f = module("cmaa2_deferred_color_apply_2x2.frag.sprv");
    cmaa2DeferredColorApply2x2 = Resources::device().pipeline(Vantor::Topology::Points, st, v, f);
  }
  // Item previews.
  inventory = fullScreen("item.vert.sprv", "item.frag.sprv",
                         stateOf(Blend::One, Blend::Zero, ZTest::LEqual, true, Cull::Front));

  // Virtual shadow maps, where the device's limits allow them.
  if (isVsmSupported()) compileVsmShaders();

  // The software rasteriser.
  if (const uint32_t preset = Morrak::options().swRenderingPreset; preset != 0) {
    // A preset without a program yields null, which must not reach computeShader(), since a
    // string_view cannot be made from a null pointer. The debug blit is built for any nonzero
    // preset, even when swRendering stays empty.
    const char* program = swRenderingProgram(preset);
    if (program != nullptr && Resources::device().properties().descriptors.nonUniformIndexing)
      swRendering = computeShader(program);
    swRenderingDbg = postEffect("triangle", "vbuffer_blit", ZTest::Always);
  }

  // Ray-traced shadow maps: the sun's resolve, then the two traced chains.
  if (isRtsmSupported(Resources::device().properties(), Morrak::options().doBindless)) {
    // The condition matches isRtsmSupported() without arguments, so a caller can ask that function
    // before it touches any member of this group.
    rtsmDirectLight   = postEffect("triangle", "rtsm_direct_light", ZTest::NoEqual);
    rtsmClear         = computeShader("rtsm_clear.comp.sprv");
    rtsmPages         = computeShader("rtsm_mark_pages.comp.sprv");
    rtsmFogPages      = computeShader("rtsm_mark_fog_pages.comp.sprv");
    rtsmHiZ           = computeShader("rtsm_hiz_pages.comp.sprv");
    rtsmCulling       = computeShader("rtsm_culling.comp.sprv");
    rtsmPosition      = computeShader("rtsm_position.comp.sprv");
    rtsmMeshletCull   = computeShader("rtsm_meshlet_cull.comp.sprv");
    rtsmPrimCull      = computeShader("rtsm_primitive_cull.comp.sprv");
    rtsmRaster        = computeShader("rtsm_raster.comp.sprv");
    rtsmClearOmni     = computeShader("rtsm_omni_clear.comp.sprv");
    rtsmCullLights    = computeShader("rtsm_cull_lights.comp.sprv");
    rtsmCompactLights = computeShader("rtsm_compact_lights.comp.sprv");
    rtsmCullingOmni   = computeShader("rtsm_omni_culling.comp.sprv");
    rtsmPositionOmni  = computeShader("rtsm_omni_position.comp.sprv");
    rtsmMeshletOmni   = computeShader("rtsm_omni_meshlet.comp.sprv");
    rtsmBackfaceOmni  = computeShader("rtsm_omni_backface.comp.sprv");
    rtsmLightsOmni    = computeShader("rtsm_omni_lights.comp.sprv");
    rtsmBboxesOmni    = computeShader("rtsm_omni_bboxes.comp.sprv");
    rtsmCompactOmni   = computeShader("rtsm_omni_compact.comp.sprv");
    rtsmTaskOmni      = computeShader("rtsm_omni_task.comp.sprv");
    rtsmPrimOmni      = computeShader("rtsm_omni_primitive.comp.sprv");
    rtsmRasterOmni    = computeShader("rtsm_omni_raster.comp.sprv");
    rtsmRendering     = computeShader("rtsm_rendering.comp.sprv");
    rtsmRenderingOmni = computeShader("rtsm_omni_rendering.comp.sprv");
    rtsmDbg           = postEffect("triangle", "rtsm_dbg", ZTest::Always);
  }

  // Global illumination probes.
  if (rayQuery) {
    probeDbg       = fullScreen("probe_dbg.vert.sprv", "probe_dbg.frag.sprv",
                                stateOf(Blend::One, Blend::Zero, ZTest::Less, true, Cull::NoCull));
    probeHitDbg    = fullScreen("probe_hit_dbg.vert.sprv", "probe_hit_dbg.frag.sprv",
                                stateOf(Blend::One, Blend::Zero, ZTest::Less, true, Cull::NoCull));
    probeInit      = computeShader("probe_init.comp.sprv");
    probeClear     = computeShader("probe_clear.comp.sprv");
    probeClearHash = computeShader("probe_clear_hash.comp.sprv");
    probeMakeHash  = computeShader("probe_make_hash.comp.sprv");
    probeVote      = computeShader("probe_vote.comp.sprv");
    probePrune     = computeShader("probe_prune.comp.sprv");
    probeAlocation = computeShader("probe_allocation.comp.sprv");
    probeTrace     = computeShader("probe_trace.comp.sprv");
    probeLighting  = computeShader("probe_lighting.comp.sprv");
    // Adds the probes' light and scales the target by the source alpha, without writing depth. The
    // two debug pipelines above overwrite the target and write depth, as solid geometry does.
    probeAmbient   = fullScreen("probe_ambient.vert.sprv", "probe_ambient.frag.sprv",
                                stateOf(Blend::One, Blend::SrcAlpha, ZTest::NoEqual, false, Cull::NoCull));
  }

  // Software ray tracing.
  swRaytracing   = computeShader("sw_raytracing.comp.sprv");
  swRaytracing64 = computeShader("sw_raytracing64.comp.sprv");
  swRaytracing8  = computeShader("sw_raytracing8.comp.sprv");
}

// Maps the preset of the options to a program file. The result is null for 0 and for numbers above
// 3, and the caller has to check it.
const char* Shaders::swRenderingProgram(uint32_t preset) {
  switch (preset) {
    case 1: return "sw_rendering_imm.comp.sprv";
    case 2: return "sw_rendering_tbr.comp.sprv";
    case 3: return "sw_light.comp.sprv";
    default: return nullptr;
  }
}

// Serves any pair of vertex and fragment programs that draws triangles, including the light, item
// and probe ones, not just passes over the whole screen. Both names are complete file names.
Vantor::RenderPipeline Shaders::fullScreen(std::string_view vsFile, std::string_view fsFile,
                                           const Vantor::RenderState& state) {
  const Vantor::Shader v = module(vsFile);
  const Vantor::Shader f = module(fsFile);
  return Resources::device().pipeline(Vantor::Topology::Triangles, state, v, f);
}

// Takes names without stage or extension, unlike fullScreen() and computeShader(): "triangle" and
// "copy" load triangle.vert.sprv and copy.frag.sprv. The output replaces the target and depth is
// not written, so the depth test is the one state a caller chooses.
Vantor::RenderPipeline Shaders::postEffect(std::string_view vs, std::string_view fs, ZTest ztest) {
  return fullScreen(file(vs, "vert"), file(fs, "frag"), stateOf(Blend::One, Blend::Zero, ztest, false, Cull::Back));
}

Vantor::ComputePipeline Shaders::computeShader(std::string_view name) {
  return Resources::device().pipeline(module(name));
}

// Blends as colour + target * (1 - alpha), which expects a colour already multiplied by its alpha:
// 0.1 with alpha 0.25 over 0.8 gives 0.7.
Vantor::RenderPipeline Shaders::fogShader(std::string_view fs) {
  return fullScreen("triangle.vert.sprv", file(fs, "frag"),
                    stateOf(Blend::One, Blend::OneMinusSrcAlpha, ZTest::Always, false, Cull::Back));
}

// The scattering variant adds its colour to the target; the other multiplies the target by its
// colour. A pixel of 0.5 under a factor of 0.8 becomes 0.4, and scattering of 0.1 then lifts it to
// 0.5. Drawn the other way round, the added light would be dimmed too.
Vantor::RenderPipeline Shaders::inWaterShader(std::string_view fs, bool isScattering) {
  const Vantor::RenderState st = isScattering
                                     ? stateOf(Blend::One, Blend::One, ZTest::Always, false, Cull::Back)
                                     : stateOf(Blend::Zero, Blend::SrcColor, ZTest::Always, false, Cull::Back);
  return fullScreen("triangle.vert.sprv", file(fs, "frag"), st);
}

// With meshlets the geometry comes from a mesh program, and the empty shader stands for the absent
// task stage; otherwise a full-screen triangle runs the same fragment program. Both add the
// reflection to the target and leave depth unwritten.
Vantor::RenderPipeline Shaders::reflectionShader(std::string_view fsFile, bool hasMeshlets) {
  const Vantor::RenderState st = stateOf(Blend::One, Blend::One, ZTest::LEqual, false, Cull::Back);
  if (!hasMeshlets) return fullScreen("triangle.vert.sprv", fsFile, st);
  const Vantor::Shader m = module("water_reflection.mesh.sprv");
  const Vantor::Shader f = module(fsFile);
  return Resources::device().pipeline(st, Vantor::Shader(), m, f);
}

// Adds the ambient term and scales what the target already holds by the source alpha.
// ZTest::NoEqual skips pixels whose stored depth equals that of the triangle.
Vantor::RenderPipeline Shaders::ambientLightShader(std::string_view fs) {
  return fullScreen("triangle.vert.sprv", file(fs, "frag"),
                    stateOf(Blend::One, Blend::SrcAlpha, ZTest::NoEqual, false, Cull::Back));
}

// Returns null when MaterialPrograms finds no program for the combination, so callers must check.
// Otherwise the pointer stays good for the life of this object: entries are not removed here, and
// adding one at the front does not move the others.
const Vantor::RenderPipeline* Shaders::materialPipeline(const Material& mat, DrawCommands::Type t,
                                                        PipelineType pt, bool bindless) const {
  auto& device = Resources::device();
  MaterialPrograms::Device dev;
  // These flags steer the choice of programs but are not part of the cache key below, so a cached
  // pipeline keeps the mesh shading setting it was built with.
  dev.tesselation = device.properties().tesselationShader;
  dev.meshShading = Morrak::options().doMeshShading;
  MaterialPrograms m;
  if (!MaterialPrograms::choose(m, mat, t, pt, bindless, dev)) return nullptr;

  // The loading thread builds meshes while the main thread draws: one lock over the whole lookup
  // keeps two callers from adding the same key twice. Building a pipeline is rare and cached.
  std::lock_guard<std::mutex> guard(materialsSync);
  for (const Entry& e : materials)
    if (e.alpha == m.alpha && e.type == m.type && e.pipelineType == pt && e.bindless == bindless &&
        e.trivial == m.trivial)
      return &e.pipeline;
  // Built before the entry is added: if a program fails to load, the exception leaves no empty
  // entry that a later lookup would return as finished.
  Vantor::RenderPipeline built = buildMaterial(m);
  Entry& e       = materials.emplace_front();
  e.pipeline     = std::move(built);
  e.alpha        = m.alpha;
  e.type         = m.type;
  e.pipelineType = pt;
  e.bindless     = bindless;
  e.trivial      = m.trivial;
  return &e.pipeline;
}

// The program names decide the kind of pipeline. A tessellation control name comes first and needs
// the evaluation name beside it, then a mesh name, and what remains is a plain vertex and fragment
// pair. materialPipeline calls this with its lock held, so it must not call back into that
// function.
Vantor::RenderPipeline Shaders::buildMaterial(const MaterialPrograms& m) const {
  auto& device = Resources::device();
  const Vantor::Shader f = module(m.frag);
  if (!m.tesc.empty()) {
    const Vantor::Shader v  = module(m.vert);
    const Vantor::Shader tc = module(m.tesc);
    const Vantor::Shader te = module(m.tese);
    return device.pipeline(Vantor::Topology::Triangles, m.state, v, tc, te, f);
  }
  if (!m.mesh.empty()) return device.pipeline(m.state, Vantor::Shader(), module(m.mesh), f);
  return device.pipeline(Vantor::Topology::Triangles, m.state, module(m.vert), f);
}

// Asks about the device in use; the overload below decides from the properties alone and needs no
// device.
bool Shaders::isVsmSupported() {
  return isVsmSupported(Resources::device().properties());
}

bool Shaders::isRtsmSupported() {
  return isRtsmSupported(Resources::device().properties(), Morrak::options().doBindless);
}

// Each limit has to be met on its own. A largest viewport of 16384 by 4096 fails, because both
// sides must reach 8192.
bool Shaders::isVsmSupported(const Props& p) {
  return p.compute.maxInvocations >= 1024 && p.render.maxClipCullDistances >= 4 &&
         p.render.maxViewportSize.w >= 8192 && p.render.maxViewportSize.h >= 8192;
}

// Needs bindless resources switched on as well as the device limits: a device with 16384 bytes of
// shared memory is refused even if it meets the other conditions. Both texture formats must be
// usable for storage.
bool Shaders::isRtsmSupported(const Props& p, bool bindless) {
  return bindless && p.hasStorageFormat(Vantor::TextureFormat::RG32U) &&
         p.hasStorageFormat(Vantor::TextureFormat::R11G11B10UF) && p.compute.maxInvocations >= 512 &&
         p.compute.maxSharedMemory >= 32768 && p.descriptors.nonUniformIndexing;
}
