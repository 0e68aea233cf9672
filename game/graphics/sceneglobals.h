#pragma once

#include "graphics/frustrum.h"
#include "graphics/rtscene.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/uniformbuffer.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {
class Texture2d;
class ZBuffer;
}  // namespace Vantor

// The per-scene state every pass of the scene renderer reads: the frame's camera and shadow
// matrices, time, screen size, the images one pass writes and later ones sample, and the scene
// block the GPU programs include, in one copy per view.
class Sky;

class SceneGlobals {
 public:
  enum VisCamera : uint8_t {
    V_Shadow0    = 0,
    V_Shadow1    = 1,
    V_ShadowLast = 1,
    V_Main       = 2,
    V_HiZ        = 3,
    V_Vsm        = 4,
    V_Count      = 5,
  };

  // Byte for byte the GLSL SceneDesc of "scene.glsl" (std140).
  struct UboGlobal {
    UboGlobal();

    Vantor::Matrix4x4 viewProject;
    Vantor::Matrix4x4 viewProjectInv;
    Vantor::Matrix4x4 viewShadow[2];
    Vantor::Matrix4x4 viewProjectLwcInv;
    Vantor::Matrix4x4 viewShadowLwc[2];
    Vantor::Matrix4x4 viewVirtualShadow;
    Vantor::Matrix4x4 viewVirtualShadowLwc;
    Vantor::Matrix4x4 viewProject2VirtualShadow;
    Vantor::Vec4 vsmDdx;
    Vantor::Vec4 vsmDdy;
    Vantor::Matrix4x4 view;
    Vantor::Matrix4x4 project;
    Vantor::Matrix4x4 projectInv;
    Vantor::Vec3 sunDir;
    float waveAnim = 0;
    Vantor::Vec3 lightAmb;
    float exposure = 1;
    Vantor::Vec3 lightCl;
    float GSunIntensity = 0;
    Vantor::Vec4 frustrum[6];
    Vantor::Vec3 clipInfo;
    uint32_t tickCount32 = 0;
    Vantor::Vec3 camPos;
    float isNight = 0;
    Vantor::Vec2 screenResInv;
    Vantor::Vec2 closeupShadowSlice;
    Vantor::Vec3 pfxLeft;
    uint32_t underWater = 0;
    Vantor::Vec3 pfxTop;
    float luminanceMed = 0;
    Vantor::Vec3 pfxDepth;
    float plPosY = 0;
    Vantor::Point hiZTileSize;
    Vantor::Point screenRes;
    Vantor::Vec2 cloudsDir[2];
    float probeGridBias = 3;
  };

  SceneGlobals();
  SceneGlobals(const SceneGlobals&)            = delete;
  SceneGlobals& operator=(const SceneGlobals&) = delete;
  ~SceneGlobals();

  void initSettings();

  static bool isShadowView(VisCamera v) { return v == V_Shadow0 || v == V_Shadow1 || v == V_Vsm; }

  // `sh` points to the two cascade matrices.
  void setViewProject(const Vantor::Matrix4x4& view, const Vantor::Matrix4x4& proj, float zNear, float zFar,
                      const Vantor::Matrix4x4* sh);
  void setViewLwc(const Vantor::Matrix4x4& view, const Vantor::Matrix4x4& proj, const Vantor::Matrix4x4* sh);
  // Reads the camera-relative inverse and the resolution: call after setViewLwc and setResolution.
  void setViewVsm(const Vantor::Matrix4x4& view, const Vantor::Matrix4x4& viewLwc);
  // The height of the eye over the lowest point of the world, from the minimum of its box.
  void setWorld(const Vantor::Vec3& boxMin);
  void setUnderWater(bool w);
  void setTime(uint64_t tick);

  void commitUbo(uint8_t fId);
  void prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  void setResolution(uint32_t w, uint32_t h);
  void setHiZ(const Vantor::Texture2d& t);
  void setShadowMap(const Vantor::Texture2d* sh[2]);
  void setVirtualShadowMap(bool enabled, const Vantor::ZBuffer& pageData, const Vantor::StorageImage& pageTbl,
                           const Vantor::StorageImage& pageHiZ, const Vantor::StorageBuffer& pageList);

  const Vantor::Matrix4x4& viewProject() const { return uboGlobalCpu.viewProject; }
  const Vantor::Matrix4x4& viewProjectInv() const { return uboGlobalCpu.viewProjectInv; }
  const Vantor::Matrix4x4& viewShadow(uint8_t layer) const { return uboGlobalCpu.viewShadow[layer]; }
  const Vantor::Vec3& clipInfo() const { return uboGlobalCpu.clipInfo; }
  Vantor::Matrix4x4 viewProjectLwc() const;
  Vantor::Matrix4x4 viewProjectLwcInv() const;

  uint64_t tickCount                     = 0;
  const Vantor::Texture2d* shadowMap[2]  = {};
  Vantor::Matrix4x4 view                 = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 proj                 = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 viewLwc              = Vantor::Matrix4x4::mkIdentity();
  Vantor::Vec3 originLwc;
  float znear = 0;

  const Vantor::Texture2d* sceneColor  = nullptr;
  const Vantor::Texture2d* sceneDepth  = nullptr;
  const Vantor::Texture2d* zbuffer     = nullptr;
  const Vantor::Texture2d* gbufDiffuse = nullptr;
  const Vantor::Texture2d* gbufNormals = nullptr;
  const Vantor::Texture2d* hiZ         = nullptr;
  const Vantor::StorageBuffer* lights  = nullptr;

  const Vantor::Texture2d* vsmPageData    = nullptr;
  const Vantor::StorageImage* vsmPageTbl  = nullptr;
  const Vantor::StorageImage* vsmPageHiZ  = nullptr;
  const Vantor::StorageBuffer* vsmPageList = nullptr;
  bool vsmEnabled = false;
  Vantor::StorageImage vsmDbg;

  Vantor::UniformBuffer<UboGlobal> uboGlobalPf[2][V_Count];
  Vantor::StorageBuffer uboGlobal[V_Count];
  Frustrum frustrum[V_Count];

  bool zWindEnabled = false;
  Vantor::Vec2 windDir;
  uint64_t windPeriod = 6000;

  UboGlobal uboGlobalCpu;

  // The sky's sun, ambient light, night factor and cloud offsets.
  void setSky(const Sky& sky);

  // Ray-tracing scene. Filled by the visual objects, which hold the scene read-only.
  mutable RtScene rtScene;
};
