#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>

class DbgPainter;
class Npc;

// The game camera of a running session. In its least form it keeps what it is told: mode,
// developer mode, spin, followed point, viewport and zoom; following, collision and the
// matrices come with the camera code.
class Camera {
 public:
  enum Mode : uint32_t {
    Dialog      = 0,
    Normal      = 1,
    Inventory   = 2,
    Melee       = 3,
    Ranged      = 4,
    Magic       = 5,
    Mobsi       = 6,
    Death       = 7,
    Swim        = 8,
    Dive        = 9,
    Fall        = 10,
    Cutscene    = 11,
    FirstPerson = 12,
  };

  enum DevMode : uint32_t {
    M_Normal = 0,
    M_Freeze = 1,
    M_Free   = 2,
    M_Pinned = 3,
  };

  Camera();

  void setMode(Mode m) { camMod = m; }
  Mode mode() const { return camMod; }
  void setDevMode(DevMode m) { camDevMode = m; }
  DevMode devMode() const { return camDevMode; }

  bool isDevMode() const { return camDevMode != M_Normal; }
  bool isFree() const { return camDevMode == M_Free; }
  bool isCutscene() const { return camMod == Cutscene; }
  bool isFirstPerson() const { return fpEnable; }
  void setFirstPerson(bool e) { fpEnable = e; }
  bool isToggleEnabled() const { return tgEnable; }
  void setToggleEnable(bool e) { tgEnable = e; }

  // Spin: x elevation, y azimuth, degrees.
  void setSpin(const Vantor::PointF& s) { spinState = Vantor::Vec3(s.x, s.y, 0); }
  Vantor::PointF spin() const { return {spinState.x, spinState.y}; }
  void onRotateMouse(const Vantor::PointF& d);
  void setTarget(const Vantor::Vec3& t) { target = t; }
  const Vantor::Vec3& destTarget() const { return target; }
  // Eye distance in the dialogue mode, centimetres.
  void setDialogDistance(float d) { dlgRange = d; }
  // Read by the dialogue window's tests.
  float dialogDistance() const { return dlgRange; }

  void setViewport(uint32_t w, uint32_t h);
  uint32_t viewportWidth() const { return vpWidth; }
  uint32_t viewportHeight() const { return vpHeight; }
  // Closer for a positive delta, farther otherwise; the zoom stays within 0..1, and first person
  // does not zoom.
  void changeZoom(int delta);
  float zoom() const { return userRange; }

  // Identity until the camera computes its own matrices.
  const Vantor::Matrix4x4& viewProj() const { return viewProjMat; }
  void setViewProj(const Vantor::Matrix4x4& m) { viewProjMat = m; }

  void tick(uint64_t /*dt*/) {}
  void setPosition(const Vantor::Vec3& p) { origin = p; }

  // Where the eye stands, and the offset a shake adds to it.
  Vantor::Vec3 origin;
  Vantor::Vec3 shake;
  void reset(const Npc* /*npc*/) {}
  void debugDraw(DbgPainter& /*p*/) const {}
  // View angles in degrees: x pitch, y yaw.
  void setAngles(const Vantor::PointF& a) { spinState = Vantor::Vec3(a.x, a.y, 0); }

  // The matrices the renderer reads. Until the camera computes them they are stored state, set by
  // whoever drives the camera; the shadow matrices are the same for every light direction so far.
  const Vantor::Matrix4x4& view() const { return viewMat; }
  const Vantor::Matrix4x4& viewLwc() const { return viewLwcMat; }
  const Vantor::Matrix4x4& projective() const { return projMat; }
  Vantor::Matrix4x4 viewProjLwc() const { return projMat * viewLwcMat; }
  float zNear() const { return 10.f; }
  float zFar() const { return 100000.f; }
  const Vantor::Matrix4x4& viewShadow(const Vantor::Vec3& /*ldir*/, size_t layer) const {
    return shadowMat[layer];
  }
  const Vantor::Matrix4x4& viewShadowLwc(const Vantor::Vec3& /*ldir*/, size_t layer) const {
    return shadowLwcMat[layer];
  }
  const Vantor::Matrix4x4& viewShadowVsm(const Vantor::Vec3& /*ldir*/) const { return vsmMat; }
  const Vantor::Matrix4x4& viewShadowVsmLwc(const Vantor::Vec3& /*ldir*/) const { return vsmLwcMat; }
  bool isInWater() const { return inWater; }

  void setView(const Vantor::Matrix4x4& v, const Vantor::Matrix4x4& lwc) {
    viewMat    = v;
    viewLwcMat = lwc;
  }
  void setProjective(const Vantor::Matrix4x4& p) { projMat = p; }
  void setViewShadow(size_t layer, const Vantor::Matrix4x4& m, const Vantor::Matrix4x4& lwc) {
    shadowMat[layer]    = m;
    shadowLwcMat[layer] = lwc;
  }
  void setViewShadowVsm(const Vantor::Matrix4x4& m, const Vantor::Matrix4x4& lwc) {
    vsmMat    = m;
    vsmLwcMat = lwc;
  }
  void setInWater(bool w) { inWater = w; }

  // Sound listener: where the ears stand and which way they face.
  struct ListenerPos {
    Vantor::Vec3 up;
    Vantor::Vec3 front;
    Vantor::Vec3 pos;
  };
  ListenerPos listenerPosition() const;

 private:
  Vantor::Vec3 spinState;
  Vantor::Vec3 target;
  float userRange    = 0;
  float dlgRange     = 0;
  uint32_t vpWidth   = 0;
  uint32_t vpHeight  = 0;
  bool tgEnable      = true;
  bool fpEnable      = false;
  Mode camMod        = Normal;
  DevMode camDevMode = M_Normal;
  Vantor::Matrix4x4 viewProjMat;
  Vantor::Matrix4x4 viewMat         = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 viewLwcMat      = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 projMat         = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 shadowMat[2]    = {Vantor::Matrix4x4::mkIdentity(), Vantor::Matrix4x4::mkIdentity()};
  Vantor::Matrix4x4 shadowLwcMat[2] = {Vantor::Matrix4x4::mkIdentity(), Vantor::Matrix4x4::mkIdentity()};
  Vantor::Matrix4x4 vsmMat          = Vantor::Matrix4x4::mkIdentity();
  Vantor::Matrix4x4 vsmLwcMat       = Vantor::Matrix4x4::mkIdentity();
  bool inWater                      = false;
};
