/*
 * Setters gather the frame's camera, shadow, time and screen values in one CPU block,
 * uboGlobalCpu. commitUbo writes that block once per view into the uniform buffers of a frame
 * slot, swapping in the view's own matrix and frustum planes, and prepareGlobals records compute
 * copies from there into the storage buffers. Several setters read what others left behind:
 * setViewProject looks at the shadow map, setWorld at the inverse view-projection, setResolution
 * at hiZ. Called in another order, they work with the previous values. The images are held as
 * plain pointers, so their owners must keep them alive.
 */
#include "sceneglobals.h"

#include "morrak.h"
#include "resources.h"
#include "shaders.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/graphics/zbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;
using Vantor::Vec4;

using U = SceneGlobals::UboGlobal;
// The block is copied to the GPU as raw bytes, so a member that moves would silently shift what
// the programs read after it. A scalar placed after a Vec3 fills its fourth word: sunDir starts at
// 864 and takes 12 bytes, so waveAnim sits at 876.
static_assert(sizeof(U) == 1140);
static_assert(offsetof(U, viewProjectInv) == 64);
static_assert(offsetof(U, viewShadow) == 128);
static_assert(offsetof(U, viewProjectLwcInv) == 256);
static_assert(offsetof(U, viewShadowLwc) == 320);
static_assert(offsetof(U, viewVirtualShadow) == 448);
static_assert(offsetof(U, viewVirtualShadowLwc) == 512);
static_assert(offsetof(U, viewProject2VirtualShadow) == 576);
static_assert(offsetof(U, vsmDdx) == 640);
static_assert(offsetof(U, vsmDdy) == 656);
static_assert(offsetof(U, view) == 672);
static_assert(offsetof(U, project) == 736);
static_assert(offsetof(U, projectInv) == 800);
static_assert(offsetof(U, sunDir) == 864);
static_assert(offsetof(U, waveAnim) == 876);
static_assert(offsetof(U, lightAmb) == 880);
static_assert(offsetof(U, exposure) == 892);
static_assert(offsetof(U, lightCl) == 896);
static_assert(offsetof(U, GSunIntensity) == 908);
static_assert(offsetof(U, frustrum) == 912);
static_assert(offsetof(U, clipInfo) == 1008);
static_assert(offsetof(U, tickCount32) == 1020);
static_assert(offsetof(U, camPos) == 1024);
static_assert(offsetof(U, isNight) == 1036);
static_assert(offsetof(U, screenResInv) == 1040);
static_assert(offsetof(U, closeupShadowSlice) == 1048);
static_assert(offsetof(U, pfxLeft) == 1056);
static_assert(offsetof(U, underWater) == 1068);
static_assert(offsetof(U, pfxTop) == 1072);
static_assert(offsetof(U, luminanceMed) == 1084);
static_assert(offsetof(U, pfxDepth) == 1088);
static_assert(offsetof(U, plPosY) == 1100);
static_assert(offsetof(U, hiZTileSize) == 1104);
static_assert(offsetof(U, screenRes) == 1112);
static_assert(offsetof(U, cloudsDir) == 1120);
static_assert(offsetof(U, probeGridBias) == 1136);

constexpr float zeros[16] = {};
// 1140 bytes make 285 words, the thread count of the copy in prepareGlobals.
constexpr uint32_t uboWords = sizeof(U) / 4;

// Takes the matrix by value because inverse() works in place; the caller's matrix stays as it was.
Matrix4x4 inverted(Matrix4x4 m) {
  m.inverse();
  return m;
}

// Drops the row's fourth element and scales the rest to length 1. A zero row is returned as it is,
// which avoids a division by zero.
Vec3 normalisedRow(const Matrix4x4& m, int r) {
  // Column-major storage: element (row r, column c) is at(c, r).
  Vec3 v(m.at(0, r), m.at(1, r), m.at(2, r));
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len != 0) v = Vec3(v.x / len, v.y / len, v.z / len);
  return v;
}

Vec4 times(const Matrix4x4& m, Vec4 v) {
  m.project(v);
  return v;
}

// Smallest power of two not below v: 1080 gives 2048, 1024 stays 1024, and 0 gives 1.
uint32_t nextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

SceneGlobals::UboGlobal::UboGlobal()
    : viewProject(zeros), viewProjectInv(zeros), viewShadow{Matrix4x4(zeros), Matrix4x4(zeros)},
      viewProjectLwcInv(zeros), viewShadowLwc{Matrix4x4(zeros), Matrix4x4(zeros)}, viewVirtualShadow(zeros),
      viewVirtualShadowLwc(zeros), viewProject2VirtualShadow(zeros), view(zeros), project(zeros),
      projectInv(zeros), sunDir(0, 0, 1), lightAmb(1, 1, 1) {}

SceneGlobals::SceneGlobals() {
  // The image pointers start at fallback textures, so a pass that runs before the real images are
  // set still has something to bind.
  const Vantor::Texture2d& black = Resources::fallbackBlack();
  shadowMap[0] = shadowMap[1] = &black;
  sceneColor = sceneDepth = zbuffer = gbufDiffuse = gbufNormals = &black;
  hiZ = &Resources::fallbackTexture();

  windDir = Vantor::Vec2(0, 1);
  // The handler keeps a pointer to this object, which is why the destructor has to unbind it.
  // Binding does not load the settings, hence the direct call that follows.
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.bind(this, &SceneGlobals::initSettings);
  initSettings();

  // Three components of 1/sqrt(3), about 0.577, give the start direction unit length.
  const float d = 1.0f / std::sqrt(3.0f);
  uboGlobalCpu.sunDir         = Vec3(d, d, -d);
  uboGlobalCpu.viewProject    = Matrix4x4::mkIdentity();
  uboGlobalCpu.viewProjectInv = Matrix4x4::mkIdentity();
  uboGlobalCpu.viewShadow[0]  = Matrix4x4::mkIdentity();
  uboGlobalCpu.viewShadow[1]  = Matrix4x4::mkIdentity();

  auto& device = Resources::device();
  vsmDbg       = device.image2d(Vantor::TextureFormat::R32U, 64, 64, false);
  // The storage buffers start without contents because prepareGlobals overwrites them in full; the
  // uniform buffers start from a default block.
  for (auto& b : uboGlobal) b = device.ssbo(Vantor::Uninitialized, sizeof(UboGlobal));
  const UboGlobal defaults;
  for (auto& slot : uboGlobalPf)
    for (auto& b : slot) b = device.ubo(defaults);
}

SceneGlobals::~SceneGlobals() {
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.ubind(this, &SceneGlobals::initSettings);
}

// Adds the two cycle times and converts them to milliseconds: 4 and 2 give 6000. A sum below one
// millisecond turns the wind off and leaves a period of 1, so code that divides by windPeriod
// never meets zero. windDir follows at the next setTime.
void SceneGlobals::initSettings() {
  zWindEnabled = Morrak::settingsGetI("ENGINE", "zWindEnabled") != 0;
  const float period = Morrak::settingsGetF("ENGINE", "zWindCycleTime");
  const float var    = Morrak::settingsGetF("ENGINE", "zWindCycleTimeVar");
  const float ms     = (period + var) * 1000.f;
  // A negative or non-finite period truncates to nothing, as a too short one does.
  windPeriod = std::isfinite(ms) && ms >= 1.f ? uint64_t(ms) : 0;
  if (windPeriod == 0) {
    windPeriod   = 1;
    zWindEnabled = false;
  }
}

void SceneGlobals::setViewProject(const Matrix4x4& v, const Matrix4x4& p, float zNear, float zFar,
                                  const Matrix4x4* sh) {
  view                    = v;
  proj                    = p;
  uboGlobalCpu.view       = v;
  uboGlobalCpu.project    = p;
  uboGlobalCpu.projectInv = inverted(p);

  uboGlobalCpu.viewProject    = p * v;
  uboGlobalCpu.viewProjectInv = inverted(uboGlobalCpu.viewProject);
  uboGlobalCpu.viewShadow[0]  = sh[0];
  uboGlobalCpu.viewShadow[1]  = sh[1];

  // For a projection that maps near to 0 and far to 1, x / (d * y + z) turns depth d back into
  // distance. With near 10 and far 1000 the terms are 10000, -990 and 1000: d = 0 gives 10 and d =
  // 1 gives 1000.
  uboGlobalCpu.clipInfo = Vec3(zNear * zFar, zNear - zFar, zFar);
  znear                 = zNear;

  // The eye is the origin of view space, so the inverse view matrix carries (0, 0, 0) to its world
  // position.
  Vec3 cam(0, 0, 0);
  inverted(v).project(cam);
  uboGlobalCpu.camPos = cam;

  // A null or 1 by 1 map counts as no first cascade, and the slice is then put at -65000. The test
  // sees the map of the last setShadowMap, so set that first.
  const Vantor::Texture2d* sm0 = shadowMap[0];
  if (sm0 == nullptr || (sm0->w() <= 1 && sm0->h() <= 1)) {
    uboGlobalCpu.closeupShadowSlice = Vantor::Vec2(-65000, -65000);
  } else {
    // Two points of the first cascade, at depths 0 and 0.9, go back to world space and then into
    // the second cascade. Their z values there bound the slice.
    const Matrix4x4 back = inverted(sh[0]);
    Vec3 a(0, 0.75f, 0), b(0, 0.75f, 0.9f);
    back.project(a);
    back.project(b);
    sh[1].project(a);
    sh[1].project(b);
    uboGlobalCpu.closeupShadowSlice = Vantor::Vec2(a.z, b.z);
  }

  // Each row of the view-projection tells how one clip coordinate changes over world space, so
  // these are the unit world directions in which clip x, y and z grow.
  uboGlobalCpu.pfxLeft  = normalisedRow(uboGlobalCpu.viewProject, 0);
  uboGlobalCpu.pfxTop   = normalisedRow(uboGlobalCpu.viewProject, 1);
  uboGlobalCpu.pfxDepth = normalisedRow(uboGlobalCpu.viewProject, 2);
}

// The projection passed here is not stored. viewProjectLwc() and viewProjectLwcInv() use the one
// from setViewProject, so both calls need the same projection for the results to agree.
void SceneGlobals::setViewLwc(const Matrix4x4& v, const Matrix4x4& p, const Matrix4x4* sh) {
  viewLwc                        = v;
  uboGlobalCpu.viewProjectLwcInv = inverted(p * v);
  uboGlobalCpu.viewShadowLwc[0]  = sh[0];
  uboGlobalCpu.viewShadowLwc[1]  = sh[1];
}

void SceneGlobals::setViewVsm(const Matrix4x4& v, const Matrix4x4& vLwc) {
  uboGlobalCpu.viewVirtualShadow         = v;
  uboGlobalCpu.viewVirtualShadowLwc      = vLwc;
  uboGlobalCpu.viewProject2VirtualShadow = vLwc * uboGlobalCpu.viewProjectLwcInv;
  const Matrix4x4& m = uboGlobalCpu.viewProject2VirtualShadow;
  // Clip space is 2 wide, so one pixel spans 2 / width of it, about 0.00104 at 1920. With w = 0
  // the vector is a step rather than a position, and the matrix's translation drops out.
  uboGlobalCpu.vsmDdx = times(m, Vec4(2 * uboGlobalCpu.screenResInv.x, 0, 0, 0));
  uboGlobalCpu.vsmDdy = times(m, Vec4(0, 2 * uboGlobalCpu.screenResInv.y, 0, 0));
}

// Unprojects the middle of the view at depth 0, so setViewProject must have run for this frame. A
// height of 1500 over a box minimum of -500 gives 20; results are held between 0 and 1000.
void SceneGlobals::setWorld(const Vec3& boxMin) {
  Vec3 p(0, 0, 0);
  uboGlobalCpu.viewProjectInv.project(p);
  uboGlobalCpu.plPosY = std::clamp((p.y - boxMin.y) / 100.f, 0.f, 1000.f);
}

void SceneGlobals::setUnderWater(bool w) {
  uboGlobalCpu.underWater = w ? 1 : 0;
}

void SceneGlobals::setTime(uint64_t tick) {
  tickCount                = tick;
  uboGlobalCpu.tickCount32 = uint32_t(tick);
  // The remainder is taken on the integer, so the phase keeps its precision however large the tick
  // grows. It runs from 0 to just under 2 pi every 3000 ticks; tick 750 gives about 1.571.
  uboGlobalCpu.waveAnim    = float(tick % 3000) * 6.2831855f / 3000.f;
  windDir                  = zWindEnabled ? Vantor::Vec2(0, 1) : Vantor::Vec2(0, 0);
}

void SceneGlobals::setResolution(uint32_t w, uint32_t h) {
  // A zero size, as a minimised window may report, would divide by zero below.
  w = std::max<uint32_t>(w, 1);
  h = std::max<uint32_t>(h, 1);
  uboGlobalCpu.screenRes    = Vantor::Point(int(w), int(h));
  uboGlobalCpu.screenResInv = Vantor::Vec2(1.f / float(w), 1.f / float(h));
  // The tile size is the screen rounded up to powers of two, over the size of hiZ: 1920 by 1080
  // becomes 2048 by 2048, and a 512 by 256 image gives tiles of 4 by 8. Call setHiZ first, since
  // it does not refresh this value.
  if (hiZ != nullptr && hiZ->w() > 0 && hiZ->h() > 0)
    uboGlobalCpu.hiZTileSize =
        Vantor::Point(int(nextPow2(w) / uint32_t(hiZ->w())), int(nextPow2(h) / uint32_t(hiZ->h())));
  // 2073600 is 1920 times 1080. Up to that pixel count the bias is 4, and each doubling adds 1, so
  // 3840 by 2160 gives 6.
  const double ratio          = double(w) * double(h) / 2073600.0;
  uboGlobalCpu.probeGridBias = 4.f + float(std::max(0.0, std::log2(ratio)));
}

void SceneGlobals::setHiZ(const Vantor::Texture2d& t) {
  hiZ = &t;
}

void SceneGlobals::setShadowMap(const Vantor::Texture2d* sh[2]) {
  shadowMap[0] = sh[0];
  shadowMap[1] = sh[1];
}

void SceneGlobals::setVirtualShadowMap(bool enabled, const Vantor::ZBuffer& pageData,
                                       const Vantor::StorageImage& pageTbl, const Vantor::StorageImage& pageHiZ,
                                       const Vantor::StorageBuffer& pageList) {
  // When disabled, the references are ignored and the pointers cleared, so no pass can pick up
  // images of an earlier configuration.
  vsmEnabled = enabled;
  if (enabled) {
    vsmPageData = &textureCast(pageData);
    vsmPageTbl  = &pageTbl;
    vsmPageHiZ  = &pageHiZ;
    vsmPageList = &pageList;
  } else {
    vsmPageData = nullptr;
    vsmPageTbl  = nullptr;
    vsmPageHiZ  = nullptr;
    vsmPageList = nullptr;
  }
}

// Call after the setters and once the frustums of the views are filled in. The shadow views differ
// from the main one in viewProject and the planes only; their viewProjectInv is still the
// camera's.
void SceneGlobals::commitUbo(uint8_t fId) {
  for (uint8_t v = 0; v < V_Count; ++v) {
    UboGlobal copy = uboGlobalCpu;
    // V_Shadow0 and V_Shadow1 are 0 and 1, so the view number is also the cascade index. V_Main
    // and V_HiZ keep the camera's matrix.
    if (v == V_Shadow0 || v == V_Shadow1) copy.viewProject = uboGlobalCpu.viewShadow[v];
    if (v == V_Vsm) copy.viewProject = uboGlobalCpu.viewVirtualShadow;
    for (size_t i = 0; i < 6; ++i) copy.frustrum[i] = frustrum[v].planes[i];
    uboGlobalPf[fId][v].update(&copy);
  }
}

// Copies one word per thread from the uniform buffer to the storage buffer of each view. commitUbo
// must have filled the same fId before the commands run, and passes that read uboGlobal belong
// after this.
void SceneGlobals::prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  cmd.setDebugMarker("Update globals");
  for (uint8_t v = 0; v < V_Count; ++v) {
    cmd.setBinding(0, uboGlobal[v]);
    cmd.setBinding(1, uboGlobalPf[fId][v]);
    cmd.setPipeline(Shaders::inst().copyBuf);
    cmd.dispatchThreads(uboWords, 1, 1);
  }
}

Matrix4x4 SceneGlobals::viewProjectLwc() const {
  return proj * viewLwc;
}

Matrix4x4 SceneGlobals::viewProjectLwcInv() const {
  return inverted(proj * viewLwc);
}
