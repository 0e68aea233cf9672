#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarda {
class ICamera;
}

class CameraDefinitions;
class DbgPainter;
class Npc;
class Serialize;
class World;

// The game camera of a running session. It follows the player in third or first person by the
// script definition of its mode, pulls its eye in front of walls with physics rays, knows when
// the eye is under water, and offers developer modes that freeze it, fly it or pin it to the
// player. It hands the renderer its view, projection and shadow matrices and the sound its
// listener.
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

  // What the caller asks for: range in metres, spin in degrees (x elevation, y azimuth, z roll).
  struct State {
    float range = 3;
    Vantor::Vec3 spin;
    Vantor::Vec3 target;
  };

  // The eased followed point and rotation offset.
  struct Interpolated {
    Vantor::Vec3 target;
    Vantor::Vec3 rotOffset;
  };

  // The eye in the frame of the player's camera matrix, and its angles while pinned.
  struct Pin {
    Vantor::Vec3 origin;
    Vantor::Vec3 spin;
  };

  // Sound listener: where the ears stand and which way they face.
  struct ListenerPos {
    Vantor::Vec3 up;
    Vantor::Vec3 front;
    Vantor::Vec3 pos;
  };

  static constexpr float minLength = 0.0001f;

  Camera();

  // Snaps the camera to its mode's definition around npc (the running game's player by default).
  void reset();
  void reset(const Npc* npc);
  void save(Serialize& fout) const;
  // Resets first; reads the record only from a save new enough to hold one, when it does.
  void load(Serialize& fin, Npc* player);

  void changeZoom(int delta);
  void rotateLeft(uint64_t dt);
  void rotateRight(uint64_t dt);
  void moveForward(uint64_t dt);
  void moveBack(uint64_t dt);
  void moveLeft(uint64_t dt);
  void moveRight(uint64_t dt);

  void setMode(Mode m);
  Mode mode() const { return camMod; }
  void setDevMode(DevMode m);
  DevMode devMode() const { return camDevMode; }

  bool isDevMode() const { return camDevMode != M_Normal; }
  bool isFree() const { return camDevMode == M_Free; }
  bool isCutscene() const { return camMod == Cutscene; }
  bool isInWater() const { return inWater; }
  void setToggleEnable(bool e) { tgEnable = e; }
  bool isToggleEnabled() const { return tgEnable; }
  void setInertiaTargetEnable(bool e) { inertiaTarget = e; }
  bool isInertiaTargetEnabled() const { return inertiaTarget; }
  void setFirstPerson(bool e) { fpEnable = e; }
  bool isFirstPerson() const { return fpEnable; }
  void setLookBack(bool lb);
  void toggleDebug() { dbg = !dbg; }

  void setSpin(const Vantor::PointF& s) { state.spin = Vantor::Vec3(s.x, s.y, 0); }
  Vantor::PointF spin() const { return {state.spin.x, state.spin.y}; }
  void onRotateMouse(const Vantor::PointF& d);
  void setTarget(const Vantor::Vec3& t) { state.target = t; }
  const Vantor::Vec3& destTarget() const { return state.target; }
  // Used by cut-scene cameras, which place the eye themselves.
  void setAngles(const Vantor::PointF& a) { angles = Vantor::Vec3(a.x, a.y, 0); }
  void setPosition(const Vantor::Vec3& p) { origin = p; }
  // Eye distance in the dialogue mode, centimetres.
  void setDialogDistance(float d) { dlgRange = d; }
  // The spin's azimuth relative to the eye's, in -180..180.
  float azimuth() const;

  // One frame step of dt milliseconds.
  void tick(uint64_t dt);

  void setViewport(uint32_t w, uint32_t h);
  uint32_t viewportWidth() const { return vpWidth; }
  uint32_t viewportHeight() const { return vpHeight; }
  float zoom() const { return userRange; }

  float zNear() const { return 10.f; }
  float zFar() const { return 100000.f; }
  Vantor::Matrix4x4 projective() const;
  Vantor::Matrix4x4 view() const;
  Vantor::Matrix4x4 viewProj() const;
  Vantor::Matrix4x4 viewLwc() const;
  Vantor::Matrix4x4 viewProjLwc() const;
  // Cascades 0 and 1 only.
  Vantor::Matrix4x4 viewShadow(const Vantor::Vec3& lightDir, size_t layer) const;
  Vantor::Matrix4x4 viewShadowLwc(const Vantor::Vec3& lightDir, size_t layer) const;
  Vantor::Matrix4x4 viewShadowVsm(const Vantor::Vec3& lightDir) const;
  Vantor::Matrix4x4 viewShadowVsmLwc(const Vantor::Vec3& lightDir) const;
  ListenerPos listenerPosition() const;
  void debugDraw(DbgPainter& p) const;
  // The text lines of the developer overlay, top down.
  std::vector<std::string> debugLines() const;

  static Vantor::Matrix4x4 mkView(const Vantor::Vec3& pos, const Vantor::Vec3& spin);
  static Vantor::Matrix4x4 mkViewShadow(const Vantor::Vec3& center, float rotation, const Vantor::Matrix4x4& viewProj,
                                        const Vantor::Vec3& lightDir, size_t layer);
  static Vantor::Matrix4x4 mkViewShadowVsm(const Vantor::Vec3& center, const Vantor::Vec3& lightDir);

  // Where the running game comes from: by default the global game object's world, player and
  // camera definitions; a driver without one (a tool, a check) puts in its own.
  void bindContext(World* w, Npc* player, const CameraDefinitions* defs);

  // Fixed matrices and water flag put in by a driver that does not move the camera (renderer
  // checks); each takes the place of the computed one.
  void setViewProj(const Vantor::Matrix4x4& m) { fixedViewProj = m; }
  void setView(const Vantor::Matrix4x4& v, const Vantor::Matrix4x4& lwc) {
    fixedView    = v;
    fixedViewLwc = lwc;
  }
  void setProjective(const Vantor::Matrix4x4& p) { fixedProj = p; }
  void setViewShadow(size_t layer, const Vantor::Matrix4x4& m, const Vantor::Matrix4x4& lwc);
  void setViewShadowVsm(const Vantor::Matrix4x4& m, const Vantor::Matrix4x4& lwc) {
    fixedVsm    = m;
    fixedVsmLwc = lwc;
  }
  void setInWater(bool w) { inWater = w; }

  const State& currentState() const { return state; }
  const Interpolated& interpolated() const { return inter; }
  const Vantor::Vec3& eyeAngles() const { return angles; }
  const Vantor::Matrix4x4& projection() const { return proj; }
  float dialogDistance() const { return dlgRange; }
  float targetVelocity() const { return targetVelo; }
  int32_t rayCount() const { return raysCasted; }

  // Where the eye stands, and the offset an earthquake adds to it.
  Vantor::Vec3 origin;
  Vantor::Vec3 shake;

  // Rotations as degrees (x roll, y yaw); the result's z is the pitch of the eased rotation.
  static Vantor::Vec3 followRot(const Vantor::Vec3& cur, const Vantor::Vec3& dest, float dtF, float speed);
  static Vantor::Vec3 calcLookAtAngles(const Vantor::Vec3& origin, const Vantor::Vec3& target,
                                       const Vantor::Vec3& rotOffset, const Vantor::Vec3& spin);

 private:
  World* world() const;
  Npc* player() const;
  const skarda::ICamera& cameraDef() const;

  void tickFirstPerson();
  void tickThirdPerson(float dtF);
  void reAim(const skarda::ICamera& def);
  Vantor::Vec3 clampRotation(Vantor::Vec3 s) const;
  Vantor::Vec3 followTarget(const Vantor::Vec3& pos, const Vantor::Vec3& dest, float dtF);
  Vantor::Vec3 calcCameraColision(const Vantor::Vec3& from, const Vantor::Vec3& offset) const;
  float calcCameraColision(const Vantor::Vec3& target, const Vantor::Vec3& dir, const Vantor::Vec3& angles,
                           float range);
  void waterTest(const Vantor::Vec3& prevOrigin);
  Vantor::Matrix4x4 computedProjective() const;

  State state;
  Interpolated inter;
  Pin pin;
  Vantor::Vec3 angles;
  Vantor::Vec3 veloTrans;
  float userRange  = 0;
  float targetVelo = 0;
  float dlgRange   = 0;
  Vantor::Matrix4x4 proj;
  uint32_t vpWidth   = 0;
  uint32_t vpHeight  = 0;
  float depthNear    = 0;
  bool dbg           = false;
  bool tgEnable      = true;
  bool fpEnable      = false;
  bool lbEnable      = false;
  bool inertiaTarget = true;
  Mode camMod        = Normal;
  DevMode camDevMode = M_Normal;
  bool inWater       = false;
  int32_t raysCasted = 0;

  bool bound                     = false;
  World* boundWorld              = nullptr;
  Npc* boundPlayer               = nullptr;
  const CameraDefinitions* defs  = nullptr;
  std::optional<Vantor::Matrix4x4> fixedViewProj, fixedView, fixedViewLwc, fixedProj, fixedVsm, fixedVsmLwc;
  std::optional<Vantor::Matrix4x4> fixedShadow[2], fixedShadowLwc[2];
};
