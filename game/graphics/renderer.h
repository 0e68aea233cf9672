#pragma once

#include "graphics/frustrum.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/zbuffer.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantor {
class Painter;
class Swapchain;
}  // namespace Vantor

class Camera;
class InventoryMenu;
class VideoWidget;
class WorldView;

// Records one frame of the game into the main window's command buffer: the scene of the current
// world at the internal resolution, then the interface layers. It owns the frame's targets and the
// fixed pipelines and survives world changes; everything of one world lives in its WorldView.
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

  // Which of the library's sun- and point-light pipelines the lighting pass takes.
  enum class SunLight : uint8_t { Shadow, RayQuery, Vsm, Rtsm };
  enum class PointLight : uint8_t { Plain, RayQuery, Vsm };
  // The fog's quality; the settings select the two volumetric ones.
  enum class Quality : uint8_t { None = 0, VolumetricLQ = 1, VolumetricHQ = 2, Epipolar = 3, PathTrace = 4 };
  static Quality fogQuality(bool zFogRadial);
  static SunLight chooseSunLight(bool rtsm, bool vsm, bool rayQuery, bool nonUniformIndexing);
  static PointLight choosePointLight(bool vsm, bool rayQuery, bool nonUniformIndexing);
  // The optional GPU paths a run takes, logged once at start: a run on a device with or without
  // mesh shaders, bindless arrays or ray queries shows which of them it took, not only what it asked.
  struct Paths {
    bool meshShaders  = false;
    bool bindless     = false;
    bool rayQuery     = false;
    bool gi           = false;
    SunLight sun      = SunLight::Shadow;
    PointLight lights = PointLight::Plain;
  };
  static std::string pathsLine(const Paths& p);

  // The sun is lit (and casts cascades) until it is this far below the horizon.
  static constexpr float SunBelowHorizon  = -0.025f;
  static constexpr uint32_t VSM_PAGE_SIZE = 128;

  explicit Renderer(Vantor::Swapchain& swapchain);
  Renderer(const Renderer&)            = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // The frame of the main window: the scene (or black while a video plays), then the interface
  // and, with the inventory open, its item previews and counters.
  void draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t cmdId, size_t imgId,
            Vantor::VectorImage::Mesh& uiLayer, Vantor::VectorImage::Mesh& numOverlay,
            InventoryMenu& inventory, VideoWidget& video);
  // The scene of the current world into `result`; a clear without a world view or camera.
  void draw(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  // One scene frame into a new RGBA8 picture of the internal size, on its own command buffer,
  // waited for.
  Vantor::Attachment screenshoot(uint8_t frameId);
  // What the window showed in a slot: the scene frame at the swapchain's size with the interface
  // layers that slot drew last over it.
  Vantor::Attachment shownFrame(uint8_t frameId);

  // Rebuilds what depends on the swapchain's size.
  void resetSwapchain();
  void onWorldChanged();
  void setupSettings();
  void toggleGi();
  void toggleVsm();
  void toggleRtsm();
  void dbgDraw(Vantor::Painter& /*p*/) const {}

  const Settings& currentSettings() const { return settings; }
  // The scene's size and its scale against the swapchain, by `vidResIndex`.
  Vantor::Size internalResolution() const;
  float internalResolutionScale() const;
  // The ray-tracing scene is needed for ray-query lighting without other shadows, and for GI.
  bool requiresTlas() const;

  // The size of the scene's targets, as the last resetSwapchain made them.
  uint32_t width() const { return uint32_t(zbuffer.w()); }
  uint32_t height() const { return uint32_t(zbuffer.h()); }

 private:
  void drawScene(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId,
                 WorldView& wview, const Camera& camera, uint64_t tickCount);
  void updateCamera(const Camera& camera, const WorldView* wview);
  void makeFrustrums(const Vantor::Vec3& sunDir);
  void drawShadowMap(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, WorldView& wview,
                     const Vantor::Vec3& sunDir);
  void stashSceneAux(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  // Occluder pyramid and software rasteriser drivers.
  void drawHiZPyramid(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawLayers(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t slot) const;
  Vantor::Attachment renderOffscreen(uint8_t frameId, uint32_t w, uint32_t h, bool withLayers);

  void resetShadowmap();
  void resetSkyFog();
  void prepareUniforms();
  void prepareUniforms(WorldView& wview);
  void makeSkyImages();
  void choosePipelines();

  Settings settings;
  Frustrum frustrum[SceneGlobals::V_Count];
  Vantor::Swapchain& swapchain;

  Vantor::Matrix4x4 proj            = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 viewProj        = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 viewProjLwc     = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 shadowMatrix[2] = {Vantor::Matrix4x4::mkIdentity(), Vantor::Matrix4x4::mkIdentity()};
  Vantor::Matrix4x4 shadowMatrixVsm = Vantor::Matrix4x4::mkIdentity();
  Vantor::Vec3 clipInfo;

  Vantor::Attachment sceneLinear;
  Vantor::ZBuffer zbuffer;
  Vantor::ZBuffer shadowMap[2];
  Vantor::ZBuffer zbufferUi;
  Vantor::Attachment sceneOpaque;
  Vantor::Attachment sceneDepth;
  Vantor::Attachment gbufDiffuse;
  Vantor::Attachment gbufNormal;

  struct {
    const Vantor::RenderPipeline* directLightPso = nullptr;
    SunLight choice                              = SunLight::Shadow;
  } shadow;
  struct {
    const Vantor::RenderPipeline* directLightPso = nullptr;
    PointLight choice                            = PointLight::Plain;
  } lights;

  struct {
    Quality quality                     = Quality::None;
    Vantor::TextureFormat lutRGBFormat  = Vantor::TextureFormat::R11G11B10UF;
    Vantor::TextureFormat lutRGBAFormat = Vantor::TextureFormat::RGBA16F;
    bool lutIsInitialized               = false;
    Vantor::StorageImage cloudsLut;
    Vantor::Attachment transLut;
    Vantor::Attachment multiScatLut;
    Vantor::Attachment viewLut;
    Vantor::Attachment viewCldLut;
    Vantor::StorageImage irradianceLut;
    // Fog volumes, made by resetSkyFog for the quality.
    Vantor::StorageImage fogLut3D;
    Vantor::StorageImage fogLut3DMs;
    Vantor::StorageImage occlusionLut;
  } sky;
  struct {
    Vantor::TextureFormat aoFormat = Vantor::TextureFormat::R8;
    Vantor::StorageImage ssaoBuf;
    Vantor::StorageImage ssaoBlur;
  } ssao;
  struct {
    Vantor::StorageImage workingEdges;
    Vantor::StorageBuffer shapeCandidates;
    Vantor::StorageBuffer deferredBlendLocationList;
    Vantor::StorageBuffer deferredBlendItemList;
    Vantor::StorageImage deferredBlendItemListHeads;
    Vantor::StorageBuffer controlBuffer;
    Vantor::StorageBuffer indirectBuffer;
  } cmaa2;
  struct {
    Vantor::StorageImage hiZ;
    Vantor::StorageImage counter;
    Vantor::StorageBuffer counterBuf;
    bool atomicImg = false;
  } hiz;
  struct {
    Vantor::StorageBuffer epipoles;
    Vantor::StorageImage epTrace;
  } epipolar;
  struct {
    Vantor::StorageImage pageTbl;
    Vantor::StorageImage pageHiZ;
    Vantor::ZBuffer pageData;
    Vantor::StorageBuffer pageList;
    Vantor::StorageBuffer pageListTmp;
    Vantor::StorageBuffer pageTblOmni;
    Vantor::StorageBuffer visibleLights;
    Vantor::StorageImage fogDbg;
    Vantor::StorageImage vsmDbg;
  } vsm;
  struct {
    Vantor::StorageImage outputImage;
    Vantor::StorageImage outputImageClr;
    Vantor::StorageImage pages;
    Vantor::StorageBuffer visList;
    Vantor::StorageBuffer posList;
    Vantor::StorageImage meshTiles;
    Vantor::StorageImage primTiles;
    Vantor::StorageBuffer visibleLights;
    Vantor::StorageBuffer drawTasks;
    Vantor::StorageImage lightTiles;
    Vantor::StorageImage lightBins;
    Vantor::StorageImage primTilesOmni;
    Vantor::StorageImage dbg64;
    Vantor::StorageImage dbg32;
    Vantor::StorageImage dbg16;
    Vantor::StorageImage dbg8;
  } rtsm;
  struct {
    Vantor::StorageImage outputImage;
  } swr;
  struct {
    Vantor::StorageImage outputImage;
  } swrt;

  // Chosen once from what the device can render and sample.
  Vantor::TextureFormat shadowFormat  = Vantor::TextureFormat::Depth16;
  Vantor::TextureFormat zBufferFormat = Vantor::TextureFormat::Depth16;

  // The layers drawn last in each slot, so the shown frame can be redrawn.
  const Vantor::VectorImage::Mesh* lastUi[2]  = {};
  const Vantor::VectorImage::Mesh* lastNum[2] = {};

  Shaders shaders;

  // Deferred lighting and tone mapping.
 public:
  // The push block of the tone-mapping programs.
  struct VideoSettings {
    float brightness  = 0;
    float contrast    = 1;
    float gamma       = 0.45454544f;
    float mulExposure = 1;
  };
  static VideoSettings videoSettings(const Settings& s);
  // The push block of the exposure program.
  struct ExposurePush {
    float baseL        = 1.5f;
    float sunOcclusion = 0;
  };
  static ExposurePush exposurePush(const Vantor::Vec3& sunDir);
  // The push block of the sun and moon sprites; none when the body projects behind the camera.
  struct SunPush {
    Vantor::Vec2 sunPos;
    Vantor::Vec2 sunSz;
    Vantor::Vec3 sunDir;
    float GSunIntensity = 0;
    Vantor::Matrix4x4 viewProjectInv;
    uint32_t isSun = 0;
  };
  static bool sunMoonPush(SunPush& out, const Vantor::Matrix4x4& viewProject, const Vantor::Matrix4x4& viewProjectLwcInv,
                          const Vantor::Vec3& sunDir, bool isSun, float size, float scale, Vantor::Size zbuffer,
                          float isNight);

 private:
  void drawShadowResolve(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void drawAmbient(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void drawLights(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void drawTonemapping(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd,
                       const WorldView& wview);
  void prepareSky(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void prepareIrradiance(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void prepareExposure(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawSky(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void prepareSSAO(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawSunMoon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview, bool isSun);
  void drawSunMoon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void drawUnderwater(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void prepareFog(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawFog(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);

  // Water surfaces, their reflections and the anti-aliasing.
 public:
  // The edge program's dispatch over a W x H image: each work group of gx x gy threads (a 2 x 2
  // pixel block each) covers 2gx - 4 by 2gy - 4 pixels, its border overlapping the neighbours'.
  static Vantor::IVec3 cmaa2EdgeDispatch(uint32_t w, uint32_t h, const Vantor::IVec3& groupSize);

 private:
  void drawGWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawReflections(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  void drawCMAA2(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);

  // The software rasteriser into its visibility image, and the debug view that shows it; both
  // return at once unless the game started with a software-rendering preset.
 public:
  void drawSwr(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawSwrDbg(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  // The push block of the software rasteriser's programs.
  struct SwrPush {
    uint32_t firstMeshlet = 0;
    uint32_t meshletCount = 0;
    float znear           = 0;
  };

  // Software ray tracing: the sun tracer over the landscape's hierarchy into `swrt.outputImage`;
  // returns at once unless `swrtEnabled`.
 public:
  void drawSwRT(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  // The ray-tracing scene at the slots the ray-query programs read (6 the structure, 7 a bilinear
  // sampler, 8 to 10 the texture, vertex and index arrays, 11 the descriptors).
  static void bindRtScene(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const RtScene& rt);

  // Global illumination probes: the probe passes of the frame, with GI and `zCloudShadowScale` on.
  // Their buffers and images live as long as the renderer: a swapchain change keeps them.
  void prepareGi(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);

 private:
  struct GiResources {
    static constexpr uint32_t atlasDim  = 256;
    static constexpr uint32_t maxProbes = 65536;
    Vantor::StorageBuffer voteTable;
    Vantor::StorageBuffer hashTable;
    Vantor::StorageBuffer freeList;
    Vantor::StorageBuffer probes;
    Vantor::StorageImage probesGBuffDiff;
    Vantor::StorageImage probesGBuffNorm;
    Vantor::StorageImage probesGBuffRayT;
    Vantor::StorageImage probesLighting;
    Vantor::StorageImage probesLightingPrev;
  } gi;
  bool isGiActive() const { return settings.giEnabled && settings.zCloudShadowScale; }
  void drawAmbientGi(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview);
  // Virtual shadow maps (renderervsm.cpp) and the epipolar fog over them
  // (rendererfog-epipolar.cpp); each returns at once when virtual shadows are off.
 public:
  void drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  // The push block of the point-light page marking.
  struct VsmOmniPush {
    Vantor::Vec3 originLwc;
    float znear      = 0;
    float vsmMipBias = 0;
  };
  // The push block of the light culling.
  struct VsmCullPush {
    float znear        = 0;
    uint32_t lightsTotal = 0;
  };

 private:
  void prepareEpipolar(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  // The virtual-shadow step of "Fog-LUTs"; true when it made the occlusion mask.
  bool prepareFogVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  uint32_t vsmLightCount(const WorldView& wview) const;
  // One zero word: the point-light table the page listing reads in a world without lights.
  Vantor::StorageBuffer vsmNoLights;

  // Ray-traced shadow maps: the sun chain into `rtsm.outputImage` and the point-light chain into
  // `rtsm.outputImageClr`; each returns at once unless `rtsmEnabled`.
 public:
  void drawRtsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);
  void drawRtsmOmni(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview);

 private:
  static uint32_t rtsmClusterCount(const WorldView& wview);
  static bool rtsmSceneReady(const WorldView& wview);
  void prepareRtsmCommon(const WorldView& wview);
  // Both chains' step that moves the visible meshlets into shadow space through `pipeline`.
  void positionRtsmMeshlets(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview,
                            const Vantor::StorageBuffer& scene, const Vantor::ComputePipeline& pipeline);

 private:
  friend struct RendererAccess;
};
