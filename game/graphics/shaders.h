#pragma once

#include "graphics/drawcommands.h"
#include "graphics/materialprograms.h"

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/computepipeline.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/renderstate.h>
#include <Vantor/graphics/shader.h>

#include <array>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string_view>

class Material;
struct MorrakShader;

// The renderer's GPU pipelines, built from the programs embedded in the game. Made by the
// renderer, alive as long as it. The key pipelines exist once the constructor returns; the others
// are built on a thread of their own, and every reader goes through inst(), which waits for them.
class Shaders {
 public:
  using Props        = Vantor::AbstractGraphicsApi::Props;
  using PipelineType = MaterialPrograms::PipelineType;
  static constexpr PipelineType T_Depth  = MaterialPrograms::T_Depth;
  static constexpr PipelineType T_Shadow = MaterialPrograms::T_Shadow;
  static constexpr PipelineType T_Vsm    = MaterialPrograms::T_Vsm;
  static constexpr PipelineType T_Main   = MaterialPrograms::T_Main;

  Shaders();
  Shaders(const Shaders&)            = delete;
  Shaders& operator=(const Shaders&) = delete;
  ~Shaders();

  // The instance the renderer made, once its background compilation has finished.
  static Shaders& inst();
  // Waits for the background compilation without asking for the instance.
  void waitCompiler();

  // Over the resource manager's device.
  static bool isVsmSupported();
  static bool isRtsmSupported();

  // The same checks over a given capability record, with the bindless option they depend on.
  static bool isVsmSupported(const Props& p);
  static bool isRtsmSupported(const Props& p, bool bindless);

  // The pipeline that draws a material for a kind of mesh in a pass, or null when that pass does
  // not draw it. Built on first use and kept (the pointer stays valid) for the life of the object;
  // safe to call from the loading thread and the main thread at once.
  const Vantor::RenderPipeline* materialPipeline(const Material& mat, DrawCommands::Type t, PipelineType pt,
                                                 bool bindless) const;

  // Buffer copy, word by word (binding 0 destination, 1 source).
  Vantor::ComputePipeline copyBuf;
  // Image copy that repeats the source (binding 0 destination image, 1 source texture).
  Vantor::ComputePipeline copyImg;
  // Full-screen texel copy (binding 0 source texture).
  Vantor::RenderPipeline copy;
  // Word-range copies listed in the source buffer, one range per work group.
  Vantor::ComputePipeline patch;
  // Copies the scene's colour and depth to two targets (bindings 0 and 1).
  Vantor::RenderPipeline stash;
  // The sun- and point-light pipelines the renderer chooses between. Those of ray queries, virtual
  // and ray-traced shadows stay empty until their programs are embedded; the lighting pass skips an
  // empty one.
  Vantor::RenderPipeline directLightSh;
  Vantor::RenderPipeline directLightRq;
  Vantor::RenderPipeline lights;
  Vantor::RenderPipeline lightsRq;
  Vantor::RenderPipeline lightsVsm;
  Vantor::RenderPipeline vsmDirectLight;
  Vantor::RenderPipeline rtsmDirectLight;
  // Shrinks a picture to its target: push data (target width, target height), binding 0 the
  // source picture.
  Vantor::RenderPipeline downscale;
  // Turns a video picture into RGBA: bindings 0 to 2 the Y, U and V planes as storage buffers, push
  // data the three row strides in bytes (u32 each).
  Vantor::RenderPipeline bink;

  // The anti-aliasing's edge pass, indexed by the preset: slot 0 (no anti-aliasing) stays empty,
  // slots 1 and 2 hold the programs of the two published quality presets it uses.
  std::array<Vantor::ComputePipeline, 3> cmaa2EdgeColor2x2Presets;

  // GPU-driven drawing: changed cluster records scattered into the table (binding 0 the table,
  // 1 the records, 2 their indices; push data the count).
  Vantor::ComputePipeline clusterPatch;
  // Resets the indirect records of a view (binding 4; push data the mesh-shading option).
  Vantor::ComputePipeline clusterInit;
  // Cluster culling of one view: the cascades by frustum only, the main view with the screen
  // rectangle and the depth pyramid, the occluder view with a size filter on top.
  Vantor::ComputePipeline visibilityPassSh;
  Vantor::ComputePipeline visibilityPassHiZ;
  Vantor::ComputePipeline visibilityPassHiZCr;
  // The depth pyramid: the farthest depth per tile into level 0, then the other levels in one
  // dispatch (see HiZPyramid).
  Vantor::ComputePipeline hiZPot;
  Vantor::ComputePipeline hiZMip;

  // Deferred lighting and tone mapping.
  Vantor::RenderPipeline directLight;
  Vantor::RenderPipeline ambientLight;
  Vantor::RenderPipeline ambientLightSsao;
  Vantor::RenderPipeline tonemapping;
  Vantor::RenderPipeline tonemappingUpscale;
  Vantor::ComputePipeline irradiance;
  Vantor::ComputePipeline skyExposure;
  Vantor::ComputePipeline ssao;
  Vantor::ComputePipeline ssaoBlur;

  // Sky tables and the sky.
  Vantor::ComputePipeline cloudsLut;
  Vantor::RenderPipeline skyTransmittance;
  Vantor::RenderPipeline skyMultiScattering;
  Vantor::RenderPipeline skyViewLut;
  Vantor::RenderPipeline skyViewCldLut;
  Vantor::RenderPipeline sky;
  Vantor::RenderPipeline skySep;
  Vantor::RenderPipeline sun;
  Vantor::RenderPipeline underwaterT;
  Vantor::RenderPipeline underwaterS;
  Vantor::ComputePipeline fogViewLut3d;
  Vantor::RenderPipeline fog;
  Vantor::RenderPipeline skyPathTrace;
  // Whether a renderer made the library: scene parts that draw are built only then.
  static bool isMade() { return instance != nullptr; }

  // Item previews of the inventory screens: the mesh's own vertices, push data the 64-byte
  // viewProject matrix, binding 0 the texture (alpha-tested, unlit).
  Vantor::RenderPipeline inventory;

  // Water reflections, the high-quality fog and the anti-aliasing.
  // The reflection of the water surfaces in the G-buffer: the sky alone, or with the screen-space
  // march (SSR); a mesh pipeline over 8 x 8 tiles with the mesh-shading option.
  Vantor::RenderPipeline waterReflection;
  Vantor::RenderPipeline waterReflectionSSR;
  // The separable fog volumes, the fog's sun-occlusion mask and the fog shadowed by it.
  Vantor::ComputePipeline fogViewLutSep;
  Vantor::ComputePipeline fogOcclusion;
  Vantor::RenderPipeline fog3dHQ;
  // The anti-aliasing's shape pass (indirect dispatch) and its blend of the candidates over the
  // tone-mapped image (indirect draw of points).
  Vantor::ComputePipeline cmaa2ProcessCandidates;
  Vantor::RenderPipeline cmaa2DeferredColorApply2x2;
  // The software rasteriser, by the preset the game started with (see drawSwr): one of its three
  // compute programs, and the blit that shows and clears its visibility image. The programs read
  // the buckets' bindless arrays, so they are built only where the device indexes descriptors.
  Vantor::ComputePipeline swRendering;
  Vantor::RenderPipeline swRenderingDbg;
  static const char* swRenderingProgram(uint32_t preset);

  // Software ray tracing: the sun tracer over the world mesh's two-wide hierarchy (binding 0 the
  // RGBA8 output, 1 the scene block, 2 and 3 the G-buffer, 4 depth, 5 the hierarchy's nodes; push
  // data the camera-relative origin), and its variants that no pass runs.
  Vantor::ComputePipeline swRaytracing;
  Vantor::ComputePipeline swRaytracing64;
  Vantor::ComputePipeline swRaytracing8;

  // Global illumination probes, built only with ray queries: the debug views (their draws are
  // empty), the probe buffers' passes in frame order and the ambient pass from the probes.
  Vantor::RenderPipeline probeDbg;
  Vantor::RenderPipeline probeHitDbg;
  Vantor::ComputePipeline probeInit;
  Vantor::ComputePipeline probeClear;
  Vantor::ComputePipeline probeClearHash;
  Vantor::ComputePipeline probeMakeHash;
  Vantor::ComputePipeline probeVote;
  Vantor::ComputePipeline probePrune;
  Vantor::ComputePipeline probeAlocation;
  Vantor::ComputePipeline probeTrace;
  Vantor::ComputePipeline probeLighting;
  Vantor::RenderPipeline probeAmbient;
  // Virtual shadow maps: the page steps of the frame, the draws into the pages, the epipolar fog
  // over them, and the sun pass's debug view. The trimming, sorting, second allocator, compute
  // rasteriser, fog ray march and the epipolar fog picture are built but no pass runs them.
  Vantor::ComputePipeline vsmVisibilityPass;
  Vantor::ComputePipeline vsmClear;
  Vantor::ComputePipeline vsmClearOmni;
  Vantor::ComputePipeline vsmCullLights;
  Vantor::ComputePipeline vsmMarkPages;
  Vantor::ComputePipeline vsmMarkOmniPages;
  Vantor::ComputePipeline vsmPostprocessOmni;
  Vantor::ComputePipeline vsmTrimPages;
  Vantor::ComputePipeline vsmSortPages;
  Vantor::ComputePipeline vsmListPages;
  Vantor::ComputePipeline vsmClumpPages;
  Vantor::ComputePipeline vsmAllocPages;
  Vantor::ComputePipeline vsmAlloc2Pages;
  Vantor::ComputePipeline vsmMergePages;
  Vantor::ComputePipeline vsmPackDraw0;
  Vantor::ComputePipeline vsmPackDraw1;
  Vantor::ComputePipeline vsmFogPages;
  Vantor::ComputePipeline vsmFogShadow;
  Vantor::ComputePipeline vsmFogTrace;
  Vantor::RenderPipeline vsmFog;
  Vantor::RenderPipeline vsmDbg;
  Vantor::ComputePipeline vsmRendering;
  Vantor::ComputePipeline fogEpipolarVsm;
  Vantor::ComputePipeline fogEpipolarOcclusion;

  // Ray-traced shadow maps, built only where `isRtsmSupported` holds: the sun chain and the
  // point-light chain in dispatch order, their unbinned references and the debug view, which no
  // pass runs.
  Vantor::ComputePipeline rtsmClear;
  Vantor::ComputePipeline rtsmPages;
  Vantor::ComputePipeline rtsmFogPages;
  Vantor::ComputePipeline rtsmHiZ;
  Vantor::ComputePipeline rtsmCulling;
  Vantor::ComputePipeline rtsmPosition;
  Vantor::ComputePipeline rtsmMeshletCull;
  Vantor::ComputePipeline rtsmPrimCull;
  Vantor::ComputePipeline rtsmRaster;
  Vantor::ComputePipeline rtsmClearOmni;
  Vantor::ComputePipeline rtsmCullLights;
  Vantor::ComputePipeline rtsmCompactLights;
  Vantor::ComputePipeline rtsmCullingOmni;
  Vantor::ComputePipeline rtsmPositionOmni;
  Vantor::ComputePipeline rtsmMeshletOmni;
  Vantor::ComputePipeline rtsmBackfaceOmni;
  Vantor::ComputePipeline rtsmLightsOmni;
  Vantor::ComputePipeline rtsmBboxesOmni;
  Vantor::ComputePipeline rtsmCompactOmni;
  Vantor::ComputePipeline rtsmTaskOmni;
  Vantor::ComputePipeline rtsmPrimOmni;
  Vantor::ComputePipeline rtsmRasterOmni;
  Vantor::ComputePipeline rtsmRendering;
  Vantor::ComputePipeline rtsmRenderingOmni;
  Vantor::RenderPipeline rtsmDbg;

 private:
  // Where the builders take their modules from; the registry unless a test swapped it.
  using ProgramSource = std::function<MorrakShader(std::string_view file)>;
  static ProgramSource programSource;
  static Vantor::Shader module(std::string_view file);

  struct Entry {
    Vantor::RenderPipeline pipeline;
    Material::AlphaFunc alpha   = Material::Solid;
    DrawCommands::Type type     = DrawCommands::Landscape;
    PipelineType pipelineType   = T_Depth;
    bool bindless               = false;
    bool trivial                = false;
  };

  void compileKeyShaders();
  void compileShaders();
  // The virtual-shadow members, in shadersvsm.cpp.
  void compileVsmShaders();

  // The builders: each fetches its programs from the registry and returns a new pipeline.
  Vantor::RenderPipeline postEffect(std::string_view vs, std::string_view fs,
                                    Vantor::RenderState::ZTestMode ztest);
  Vantor::ComputePipeline computeShader(std::string_view file);
  Vantor::RenderPipeline fogShader(std::string_view fs);
  Vantor::RenderPipeline inWaterShader(std::string_view fs, bool isScattering);
  Vantor::RenderPipeline reflectionShader(std::string_view fsFile, bool hasMeshlets);
  Vantor::RenderPipeline ambientLightShader(std::string_view fs);
  Vantor::RenderPipeline fullScreen(std::string_view vsFile, std::string_view fsFile,
                                    const Vantor::RenderState& state);

  Vantor::RenderPipeline buildMaterial(const MaterialPrograms& m) const;

  std::shared_future<void> deferredCompilation;
  // The first wait on a failed compilation reports it; later waits stay quiet.
  std::once_flag reportFailure;

  // Entries are only added, at the front, so pointers into them stay valid.
  mutable std::mutex materialsSync;
  mutable std::list<Entry> materials;

  static Shaders* instance;

  friend struct ShadersAccess;
};
