/*
 * Drives the game camera by hand, without a renderer, and checks where the eye, its angles and its
 * followed point end up. Most tests build a Rig, choose a mode, call reset to place the eye at
 * once, then change the spin or target and call tick with a time in ms to let the camera follow.
 * The CameraModes tests cover the choice of a definition per mode, the developer modes, free
 * flight and zoom; the CameraFollow tests cover easing, limits, walls, water, shaking and the save
 * record. The order of calls matters, because mode changes, resets and ticks all build on the
 * state left by the one before.
 */
#include "camerafixture.h"

#include <camera.h>
#include <game/globaleffects.h>
#include <game/serialize.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/objects/globalfx.h>
#include <world/objects/interactive.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Vantor::Vec3;
namespace scenes = game_kit::physics;

namespace {

// Compares axis by axis with an absolute tolerance. Angles are not wrapped, so 359 and -1 count as
// different.
void expectNear(const Vec3& a, const Vec3& b, float eps, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A camera over the fixture's definitions, in a world of its own with an optional player.
struct Rig {
  // The camera is given pointers to members of this object, so a Rig has to stay where it was
  // built. Without a player the camera is bound to a null one.
  explicit Rig(bool collision = false, bool withPlayer = false) : defs(camerafixture::definitions(collision)) {
    if (withPlayer) {
      pl = std::make_unique<Npc>(world, size_t(-1), "");
      world.setPlayer(pl.get());
    }
    cam.bindContext(&world, pl.get(), &defs);
    cam.setViewport(800, 600);
  }
  // Gives the world its collision mesh. Call it before the first reset or tick that is meant to
  // meet walls or water.
  void physics(const skarda::Mesh& mesh) { world.setPhysic(std::make_unique<DynamicWorld>(world, mesh)); }

  // The order of the members matters: they are destroyed from the last to the first, so the camera
  // goes before the player, world and definitions it points to, and the player goes before its
  // world.
  CameraDefinitions defs;
  World world{"CAM.ZEN"};
  std::unique_ptr<Npc> pl;
  Camera cam;
};

TEST(CameraModes, Defaults) {
  Camera c;
  EXPECT_EQ(c.currentState().range, 3);
  EXPECT_EQ(Camera::minLength, 0.0001f);
  EXPECT_TRUE(c.isToggleEnabled());
  EXPECT_TRUE(c.isInertiaTargetEnabled());
  EXPECT_FALSE(c.isFirstPerson());
  EXPECT_EQ(c.mode(), Camera::Normal);
  EXPECT_EQ(c.devMode(), Camera::M_Normal);
  EXPECT_FALSE(c.isInWater());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.projection().data()[i], 0) << "no projection before a viewport";
  // These two are pinned by number, so inserting or reordering modes fails here.
  EXPECT_EQ(uint32_t(Camera::FirstPerson), 12u);
  EXPECT_EQ(uint32_t(Camera::M_Pinned), 3u);
}

TEST(CameraModes, SetModePicksTheDefinition) {
  // With a player, whose heading is set to 90, the azimuth is built from that heading: melee adds
  // 10 to reach 100, and the inventory adds 180 to reach 270. Without one, melee adds its angles
  // to the spin it finds, so (30, 0) becomes (50, 10).
  struct Case {
    const char* what;
    Camera::Mode to;
    bool player;
    bool frozen;
    float range, zoom;
    Vec3 spin;
  } const cases[] = {
      // Reset in Normal gives range 3, zoom 0.5, spin (30, 0, 0); the zoom is moved to 0.54 first.
      {"the same mode", Camera::Normal, false, false, 3, 0.54f, {30, 0, 0}},
      {"melee keeps range and zoom, re-aims by adding", Camera::Melee, false, false, 3, 0.54f, {50, 10, 0}},
      {"melee re-aims from the heading", Camera::Melee, true, false, 3, 0.54f, {20, 100, 0}},
      {"swimming is fixed at its distance", Camera::Swim, false, false, 4, 0, {10, 0, 0}},
      {"death resets range and zoom", Camera::Death, false, false, 5, 0.5f, {70, 0, 0}},
      {"inventory counts with the walking modes", Camera::Inventory, true, false, 3, 0.54f, {5, 270, 0}},
      {"first person faces the heading", Camera::FirstPerson, true, false, 3, 0.54f, {0, 90, 0}},
      {"first person without a player", Camera::FirstPerson, false, false, 3, 0.54f, {30, 0, 0}},
      {"frozen: the mode only", Camera::Swim, false, true, 3, 0.54f, {30, 0, 0}},
  };
  for (const Case& c : cases) {
    Rig r(false, c.player);
    if (r.pl) r.pl->setRotation(90);
    r.cam.reset(static_cast<const Npc*>(nullptr));
    // Each call moves the zoom by 0.02, so two of them take it from 0.5 to 0.54. A mode that
    // resets the zoom can then be told from one that keeps it.
    for (int i = 0; i < 2; ++i) r.cam.changeZoom(-1);
    // The freeze has to come before setMode, since it is what keeps the new mode from touching
    // range, zoom and spin.
    if (c.frozen) r.cam.setDevMode(Camera::M_Freeze);
    r.cam.setMode(c.to);
    EXPECT_EQ(r.cam.mode(), c.to) << c.what;
    EXPECT_FLOAT_EQ(r.cam.currentState().range, c.range) << c.what;
    EXPECT_FLOAT_EQ(r.cam.zoom(), c.zoom) << c.what;
    expectNear(r.cam.currentState().spin, c.spin, 1e-4f, c.what);
    EXPECT_FALSE(std::isnan(r.cam.origin.x)) << c.what;
  }
}

// The object the player uses picks its camera by its scheme and the side he stands at, falling
// back to the scheme's own and then to the default object camera.
TEST(CameraModes, ObjectCameraByItsSchemeAndTheSideInUse) {
  // The ranges serve as labels for the definitions: 1.2 is the bench seen from the front, 1.3 the
  // bench in general and 1.1 the default object camera.
  struct Case {
    const char* what;
    const char* scheme;
    const char* position;
    bool occupied;
    float range;
  } const cases[] = {
      {"the side's own camera", "BENCH", "ZS_POS0_FRONT", true, 1.2f},
      {"a side without its own: the scheme's", "BENCH", "ZS_POS0_BACK", true, 1.3f},
      {"no side in use: the scheme's", "BENCH", "ZS_POS0_FRONT", false, 1.3f},
      {"a scheme without its own: the default", "CHAIR", "ZS_POS0_FRONT", true, 1.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(false, true);
    // The object's model names the scheme, and its attach node the side.
    const game_kit::PoseModel model({}, game_kit::namedHierarchy({"BIP01", c.position}), c.scheme);
    Interactive mob;
    mob.setVisual(model.skeleton());
    // Only the ZS_POS0 node counts as a place to stand; the root BIP01 does not.
    ASSERT_EQ(mob.positions().size(), 1u);
    mob.attPos[0].user    = c.occupied ? r.pl.get() : nullptr;
    r.pl->currentInteract = &mob;
    r.cam.setMode(Camera::Mobsi);
    EXPECT_FLOAT_EQ(r.cam.currentState().range, c.range);
    // The object is declared after the rig and so is destroyed first. Clearing the pointer keeps
    // the player from holding a dead object while the rig is torn down.
    r.pl->currentInteract = nullptr;
  }
}

TEST(CameraModes, FixedDistanceCameraStaysFinite) {
  Rig r;
  // The mode is set before the reset, so that the reset already works with the fixed-distance
  // definition. Such a definition has no span between nearest and farthest range, and the zoom, a
  // share of that span, must come out as 0.
  r.cam.setMode(Camera::Swim);
  r.cam.reset(static_cast<const Npc*>(nullptr));
  EXPECT_EQ(r.cam.zoom(), 0);
  r.cam.tick(16);
  EXPECT_FLOAT_EQ(r.cam.currentState().range, 4);
  EXPECT_TRUE(std::isfinite(r.cam.origin.x) && std::isfinite(r.cam.origin.y)) << "no 0/0 reaches the eye";
  EXPECT_TRUE(std::isfinite(r.cam.view().at(3, 0)));
}

TEST(CameraModes, LeavingACutsceneTakesTheEyeAsIs) {
  Rig r;
  r.cam.setMode(Camera::Cutscene);
  r.cam.setPosition({100, 200, 300});
  r.cam.setAngles({12, 34});
  r.cam.tick(16);
  EXPECT_EQ(r.cam.origin, (Vec3{100, 200, 300})) << "a cut-scene places the eye itself";
  // The eye's angles become the spin, and its position becomes both the wanted and the eased
  // target, so the next mode starts from the cut-scene's view and does not glide in from an older
  // point. There is no player whose heading could replace the azimuth.
  r.cam.setMode(Camera::FirstPerson);
  EXPECT_EQ(r.cam.currentState().spin, (Vec3{12, 34, 0}));
  EXPECT_EQ(r.cam.destTarget(), (Vec3{100, 200, 300}));
  EXPECT_EQ(r.cam.interpolated().target, (Vec3{100, 200, 300}));
}

TEST(CameraModes, DevModes) {
  Rig r(false, true);
  r.pl->setPosition(Vec3{100, 0, 0});
  r.pl->updateTransform();
  r.cam.reset(r.pl.get());
  const Vec3 eye = r.cam.origin;

  // Pinning keeps the offset between eye and player: when the player moves 50 along x, the eye
  // must move by the same 50.
  r.cam.setDevMode(Camera::M_Pinned);
  r.cam.tick(16);
  expectNear(r.cam.origin, eye, 1e-2f, "pinned where it stood");
  r.pl->setPosition(Vec3{150, 0, 0});
  r.pl->updateTransform();
  r.cam.tick(16);
  expectNear(r.cam.origin, eye + Vec3{50, 0, 0}, 1e-2f, "and rides along");

  // Free flight takes over the current view: the angles of the eye become the spin and its
  // position becomes the target, so the switch causes no jump.
  r.cam.setDevMode(Camera::M_Free);
  EXPECT_EQ(r.cam.currentState().spin, r.cam.eyeAngles());
  EXPECT_EQ(r.cam.destTarget(), r.cam.origin);
  const Vec3 at = r.cam.origin;
  r.cam.setTarget({0, 0, 0});
  r.cam.tick(16);
  EXPECT_EQ(r.cam.origin, at) << "free flight moves only by the moves";

  // Frozen, the eye stays; only in dialogue does the rest of the step (the shake) still run.
  std::srand(5);
  const std::string args[] = {"0", "0", "100 100 100"};
  GlobalFx quake           = r.world.globalFx()->startEffect("earthquake.eqk", 0, args, 3);
  r.cam.setDevMode(Camera::M_Freeze);
  r.cam.setTarget({1000, 0, 0});
  r.world.setTickCount(100);
  r.cam.tick(500);
  EXPECT_EQ(r.cam.origin, at) << "frozen outside dialogue";
  EXPECT_EQ(r.cam.shake, (Vec3{}));
  // The mode can still be changed while frozen. The world clock has stayed at 100, and the shake
  // arrives now because the frozen tick before it stopped short of that step.
  r.cam.setMode(Camera::Dialog);
  r.cam.setDialogDistance(200);
  r.cam.tick(16);
  EXPECT_EQ(r.cam.origin, at);
  EXPECT_NE(r.cam.shake, (Vec3{}));
}

TEST(CameraModes, FreeFlight) {
  // Moves go one unit per ms. Azimuth 0 looks along +x and 90 along +z, and a positive elevation
  // looks down, so moving forward at 90 degrees of elevation lowers y.
  struct Case {
    const char* what;
    void (Camera::*move)(uint64_t);
    Vec3 angles;
    Vec3 delta;
  } const cases[] = {
      {"forward level", &Camera::moveForward, {0, 0, 0}, {10, 0, 0}},
      {"back level", &Camera::moveBack, {0, 0, 0}, {-10, 0, 0}},
      {"forward turned", &Camera::moveForward, {0, 90, 0}, {0, 0, 10}},
      {"forward looking down", &Camera::moveForward, {90, 0, 0}, {0, -10, 0}},
      {"left", &Camera::moveLeft, {0, 0, 0}, {0, 0, 10}},
      {"right", &Camera::moveRight, {0, 90, 0}, {10, 0, 0}},
  };
  for (const Case& c : cases) {
    Camera cam;
    cam.setAngles({c.angles.x, c.angles.y});
    cam.setPosition({1, 2, 3});
    (cam.*c.move)(10);
    expectNear(cam.origin - Vec3{1, 2, 3}, c.delta, 1e-4f, c.what);
  }

  Camera cam;
  cam.rotateLeft(30);
  // Turning takes 15 ms per degree: 30 ms give 2 degrees, and 10 ms give two thirds of one.
  EXPECT_FLOAT_EQ(cam.spin().y, 2);
  cam.rotateRight(10);
  EXPECT_FLOAT_EQ(cam.spin().y, 2 - 10.f / 15.f) << "a fraction of a degree, not an integer step";
}

TEST(CameraModes, ZoomAndAzimuth) {
  Camera cam;
  // Only the sign of the delta counts: 0 and below raise the zoom by 0.02, above 0 lowers it by
  // 0.02. Sixty steps cover more than the whole span, so these loops also check that the zoom
  // stops at 1 and at 0.
  for (int i = 0; i < 60; ++i) cam.changeZoom(0);
  EXPECT_EQ(cam.zoom(), 1);
  cam.changeZoom(1);
  EXPECT_FLOAT_EQ(cam.zoom(), 0.98f);
  for (int i = 0; i < 60; ++i) cam.changeZoom(3);
  EXPECT_EQ(cam.zoom(), 0);
  cam.setFirstPerson(true);
  cam.changeZoom(-1);
  EXPECT_EQ(cam.zoom(), 0) << "first person does not zoom";

  // The azimuth is the spin minus the angle of the eye, brought into the half turn on either side
  // of 0: 190 - 0 becomes -170, and 5 + 725 = 730 becomes 10.
  struct Case {
    float spin, eye, azimuth;
  } const cases[] = {{10, 0, 10}, {190, 0, -170}, {-190, 0, 170}, {720, 0, 0}, {0, 270, 90}, {5, -725, 10}};
  for (const Case& c : cases) {
    Camera a;
    a.setSpin({0, c.spin});
    a.setAngles({0, c.eye});
    EXPECT_NEAR(a.azimuth(), c.azimuth, 1e-3f) << c.spin << " " << c.eye;
  }
}

TEST(CameraFollow, RotationsAndLookAt) {
  // The share of the way covered is dtF * speed, held at 1: 0.05 * 10 turns 30 of 60 degrees, and
  // 0.025 * 10 turns 10 of 40. A negative dtF jumps straight to the goal.
  struct Rot {
    Vec3 cur, dest;
    float dtF, speed;
    Vec3 want;
  } const rots[] = {
      {{0, 0, 0}, {20, 40, 0}, -1, 10, {20, 40, 0}},
      {{10, 20, 0}, {10, 20, 0}, 0.5f, 10, {10, 20, 0}},
      {{0, 0, 0}, {0, 60, 0}, 1, 10, {0, 60, 0}},
      {{0, 0, 5}, {0, 60, 9}, 0.05f, 10, {0, 30, 0}},  // half way; the z of both does not enter
      {{0, 0, 0}, {40, 0, 0}, 0.025f, 10, {10, 0, 0}},
  };
  for (const Rot& r : rots) expectNear(Camera::followRot(r.cur, r.dest, r.dtF, r.speed), r.want, 1e-3f);

  // The offset is subtracted from the angles found, so an azimuth of 90 with an offset of 10 gives
  // 80. Nearly overhead the direction is too short to give a steady azimuth: 3 units to the side
  // still use the 77 of the spin, while 4 units use the real direction. The elevation is computed
  // in both cases.
  struct Look {
    Vec3 origin, target, rotOffset, spin;
    Vec3 want;
  } const looks[] = {
      {{0, 100, 0}, {100, 0, 0}, {}, {}, {45, 0, 0}},
      {{0, 0, 0}, {0, 0, 100}, {}, {}, {0, 90, 0}},
      {{0, 0, 0}, {0, 0, 100}, {5, 10, 15}, {}, {-5, 80, -15}},
      {{0, 300, 0}, {3, 0, 0}, {}, {0, 77, 0}, {89.4271f, 77, 0}},    // straight above: the spin's azimuth
      {{0, 300, 0}, {4, 0, 0}, {}, {0, 77, 0}, {89.2361f, 0, 0}},
  };
  for (const Look& l : looks) expectNear(Camera::calcLookAtAngles(l.origin, l.target, l.rotOffset, l.spin), l.want, 1e-3f);
}

TEST(CameraFollow, ThirdPersonWithoutWorldUsesTheFullRange) {
  for (float azimuth : {0.f, 90.f, -135.f}) {
    Camera cam;
    CameraDefinitions defs = camerafixture::definitions();
    cam.bindContext(nullptr, nullptr, &defs);
    cam.setViewport(800, 600);
    cam.reset(static_cast<const Npc*>(nullptr));
    cam.setSpin({30, azimuth});
    cam.reset(static_cast<const Npc*>(nullptr));
    const Vec3 eye = cam.origin;
    // The followed point is the origin here, so the length of the eye vector is its distance:
    // range 3 means 300 cm, and 300 * sin 30 gives the height of 150.
    EXPECT_NEAR(eye.length(), 300, 0.01f) << azimuth;
    EXPECT_NEAR(eye.y, 150, 0.01f) << "30 degrees above the followed point";
    EXPECT_NEAR(cam.eyeAngles().x, 30, 1e-3f);
    EXPECT_NEAR(cam.azimuth(), 0, 1e-3f) << "the eye looks the way the spin asks";
    EXPECT_EQ(cam.rayCount(), 0);
  }
}

TEST(CameraFollow, TargetEasing) {
  Rig r;
  r.cam.setMode(Camera::Dialog);
  r.cam.reset(static_cast<const Npc*>(nullptr));
  r.cam.setMode(Camera::Normal);
  r.cam.reset(static_cast<const Npc*>(nullptr));
  r.cam.setTarget({100, 0, 0});
  // A tick of 100 ms is a dtF of 0.1, which is where the factor 0.2 in the working below and the
  // factor 0.3 further down come from.
  r.cam.tick(100);
  // veloTrans = 100 · 0.8 = 80, the point moves 80 · 0.2 = 16.
  EXPECT_NEAR(r.cam.interpolated().target.x, 16, 1e-3f);
  r.cam.tick(100);
  // veloTrans = 80 + (84 − 80) · 0.8 = 83.2, the point moves 16.64 more.
  EXPECT_NEAR(r.cam.interpolated().target.x, 32.64f, 1e-3f);

  Rig s;
  s.cam.setInertiaTargetEnable(false);
  s.cam.reset(static_cast<const Npc*>(nullptr));
  s.cam.setTarget({100, 0, 0});
  s.cam.tick(100);
  EXPECT_NEAR(s.cam.interpolated().target.x, 30, 1e-3f) << "without inertia: 3 · dtF of the way";
  const Vec3 eye = s.cam.origin;
  s.cam.tick(100);
  // The velocity is measured on the eye and not on the target: the distance covered in 0.1 s,
  // times 10 to make it per second.
  EXPECT_NEAR(s.cam.targetVelocity(), (s.cam.origin - eye).length() * 10, 1e-2f);
}

TEST(CameraFollow, ClampedToThePlayer) {
  Rig r(false, true);
  r.pl->setRotation(100);
  r.cam.reset(r.pl.get());
  // Elevation is held between -60 and 85, and azimuth within 180 degrees of the player's heading
  // of 100. The azimuth is clamped and not wrapped: 400 stops at 280, and -90 stops at -80.
  r.cam.setSpin({120, 400});
  r.cam.tick(16);
  EXPECT_FLOAT_EQ(r.cam.currentState().spin.x, 85);
  EXPECT_FLOAT_EQ(r.cam.currentState().spin.y, 280);
  r.cam.setSpin({-70, -90});
  r.cam.tick(16);
  EXPECT_FLOAT_EQ(r.cam.currentState().spin.x, -60);
  EXPECT_FLOAT_EQ(r.cam.currentState().spin.y, -80);
}

// A wall across the view behind the followed point, facing it.
skarda::Mesh wallBehind(float x) {
  scenes::SceneBuilder b;
  const uint32_t stone = b.material(skarda::MaterialGroup::STONE);
  // The wall reaches 2000 to each side, far more than the 300 the eye stands off, so the rays
  // cannot pass around its edge.
  b.wallX(stone, x, -2000, -2000, 2000, 2000, false);
  return b.mesh();
}

TEST(CameraFollow, WallsPullTheEyeIn) {
  // The eye keeps 25 cm from the wall: with the wall at 150 it stops at 125. With the wall at 90
  // only 65 would remain, so the eye goes up instead, to 150 cm at an elevation of 80.
  struct Case {
    float wallX;
    float range;  // cm from the followed point after the reset
    bool swung;
  } const cases[] = {{-1000, 300, false}, {-150, 125, false}, {-90, 150, true}};
  for (const Case& c : cases) {
    Rig r(true);
    r.physics(wallBehind(c.wallX));
    r.cam.reset(static_cast<const Npc*>(nullptr));
    // Level with the followed point, so every ray meets the wall at the same depth along the view.
    r.cam.setSpin({0, 0});
    r.cam.tick(1000);
    EXPECT_NEAR((r.cam.origin - r.cam.interpolated().target).length(), c.range, 0.5f) << c.wallX;
    if (c.swung)
      EXPECT_NEAR(r.cam.origin.y, 150 * std::sin(80 * std::acos(-1.f) / 180), 0.5f) << "over the target at 80";
    else
      EXPECT_NEAR(r.cam.origin.y, 0, 1e-3f) << c.wallX;
    // The count runs on from the reset to the tick: two placements of nine rays each.
    EXPECT_EQ(r.cam.rayCount(), 18) << "nine rays per placement, the offset ray not counted";
  }
}

TEST(CameraFollow, SaveRecord) {
  Rig r(false, true);
  r.pl->setPosition(Vec3{10, 20, 30});
  r.cam.reset(r.pl.get());
  r.cam.setTarget({500, 0, 0});
  // One short tick leaves the eased point between its start and the new target. Together with the
  // changed zoom this gives a state that a plain reset could not produce.
  r.cam.tick(40);
  r.cam.changeZoom(1);

  std::vector<uint8_t> bytes;
  {
    Vantor::MemWriter out(bytes);
    Serialize fout(out);
    r.cam.save(fout);
    fout.finish();
  }
  {
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("game/camera"));
    std::vector<uint8_t> record(92);
    fin.readBytes(record.data(), record.size());
    EXPECT_THROW(fin.checkLeft(1), std::exception) << "92 bytes, no more";
    // The record begins with the range and ends with the zoom, in the last four of its 92 bytes.
    // Moving a field would break saves that already exist.
    float range = 0;
    std::memcpy(&range, record.data(), 4);
    EXPECT_EQ(range, r.cam.currentState().range);
    float zoom = 0;
    std::memcpy(&zoom, record.data() + 88, 4);
    EXPECT_EQ(zoom, r.cam.zoom());
  }

  struct Case {
    uint16_t version;
    bool read;
  } const cases[] = {{55, true}, {54, false}, {36, false}};
  for (const Case& c : cases) {
    Rig s(false, true);
    s.pl->setPosition(Vec3{10, 20, 30});
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    // The version is overridden on the reader, so the same bytes stand for saves of different
    // ages. Below 55 the record is passed over and the state comes from the reset at the player.
    fin.setVersion(c.version);
    s.cam.load(fin, s.pl.get());
    if (c.read) {
      EXPECT_EQ(s.cam.origin, r.cam.origin);
      EXPECT_EQ(s.cam.eyeAngles(), r.cam.eyeAngles());
      EXPECT_EQ(s.cam.interpolated().target, r.cam.interpolated().target);
      EXPECT_EQ(s.cam.zoom(), r.cam.zoom());
      EXPECT_EQ(s.cam.destTarget(), r.cam.destTarget());
    } else {
      EXPECT_EQ(s.cam.destTarget(), (Vec3{10, 20, 30})) << "left as after the reset";
      EXPECT_FLOAT_EQ(s.cam.zoom(), 0.5f);
    }
  }

  // A save without the entry keeps the reset state.
  std::vector<uint8_t> empty;
  {
    Vantor::MemWriter out(empty);
    Serialize fout(out);
    fout.setEntry("game/session");
    fout.write(uint8_t(1));
    fout.finish();
  }
  // A missing entry is not an error, and loading without a player is allowed.
  Rig t;
  Vantor::MemReader in(empty);
  Serialize fin(in);
  t.cam.load(fin, nullptr);
  EXPECT_FLOAT_EQ(t.cam.zoom(), 0.5f);
}

// Water at y = 0 under a bridge; the followed point goes below and above it.
TEST(CameraFollow, WaterTest) {
  Rig r(false, true);
  r.physics(scenes::waterWithBridge());
  r.pl->setPosition(Vec3{500, 50, 0});
  r.cam.reset(static_cast<const Npc*>(nullptr));
  r.cam.setSpin({0, 0});
  r.cam.setTarget({500, 50, 0});
  r.cam.tick(1000);
  r.cam.tick(1000);
  EXPECT_FALSE(r.cam.isInWater());
  r.cam.setTarget({500, -100, 0});
  // The flag changes when the step from the old eye to the new one crosses the surface, and
  // otherwise keeps its value. Going below sets it and coming back up clears it.
  r.cam.tick(1000);
  EXPECT_LT(r.cam.origin.y, 0);
  EXPECT_TRUE(r.cam.isInWater()) << "the eye crossed the surface while walking";
  r.cam.tick(1000);
  EXPECT_TRUE(r.cam.isInWater()) << "no crossing, no change";
  r.cam.setTarget({500, 50, 0});
  r.cam.tick(1000);
  EXPECT_FALSE(r.cam.isInWater());

  r.pl->mvAlgo.setState(MoveAlgo::Swim);
  r.cam.setAngles({-9, 0});
  r.cam.setMode(Camera::Cutscene);  // holds the angles for the check below
  r.cam.setMode(Camera::FirstPerson);
  // For a swimmer in first person the angle decides, not a crossing. A negative elevation looks
  // up, and the limit is strict: -9 counts as in the water, -8 does not.
  r.cam.setSpin({-9, 0});
  r.cam.tick(16);
  EXPECT_TRUE(r.cam.isInWater()) << "a swimmer looking up more than 8 degrees";
  r.cam.setSpin({-8, 0});
  r.cam.tick(16);
  EXPECT_FALSE(r.cam.isInWater());
}

TEST(CameraFollow, EarthquakeShakesTheEye) {
  Rig r;
  r.cam.reset(static_cast<const Npc*>(nullptr));
  std::srand(3);
  const std::string args[] = {"0", "0", "100 100 100"};
  GlobalFx quake           = r.world.globalFx()->startEffect("earthquake.eqk", 0, args, 3);
  // The clock of the world moves only when it is set. Camera ticks do not advance it, which is why
  // the second tick below finds no time passed and the shake falls back to zero.
  r.world.setTickCount(20);
  r.cam.tick(16);
  EXPECT_EQ(r.cam.shake, r.world.globalFx()->quakes()[0]->last);
  EXPECT_NE(r.cam.shake, (Vec3{}));
  r.cam.tick(16);
  EXPECT_EQ(r.cam.shake, (Vec3{})) << "no new offset within 10 ms";
}

}  // namespace
