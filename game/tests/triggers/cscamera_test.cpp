/*
 * Checks cut-scene cameras at two levels: the spline alone, built straight from key lists, and
 * whole cameras placed in a bare World. Records give times in seconds, while the spline and the
 * camera count milliseconds. The camera tests set the world's tick count, send an event or tick
 * the world, and then read currentCs() and the camera's position. The world has one current
 * camera, so starting a second one ends the first.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <world/triggers/cscamera.h>
#include <world/world.h>

#include <skarda/vobs/camera.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Motion = skarda::CameraMotion;
using Mode   = Vantor::Log::Mode;

namespace {

// The motion type matters only to tests of slow segment ends; other keys leave it UNDEFINED, which
// keeps the time parameter unbent.
std::shared_ptr<skarda::VCameraTrajectoryFrame> frame(float time, float x, float y = 0, float z = 0,
                                                      Motion m = Motion::UNDEFINED) {
  auto f                          = std::make_shared<skarda::VCameraTrajectoryFrame>();
  f->time                         = time;
  f->motion_type                  = m;
  f->original_pose.columns[3]     = {x, y, z, 1};
  return f;
}

std::shared_ptr<skarda::VCutsceneCamera> camRecord(const char* name, float duration,
                                                   std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>> pos,
                                                   std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>> tgt = {}) {
  auto r               = std::make_shared<skarda::VCutsceneCamera>();
  r->type              = skarda::VirtualObjectType::zCCSCamera;
  r->id                = 6;
  r->vob_name          = name;
  r->total_duration    = duration;
  // Both counts are taken before the vectors are moved from; read afterwards, the sizes could no
  // longer be relied on.
  r->position_count    = int32_t(pos.size());
  r->target_count      = int32_t(tgt.size());
  r->trajectory_frames = std::move(pos);
  r->target_frames     = std::move(tgt);
  return r;
}

TEST(CsCameraSpline, PassesThroughKeysAndHoldsTheLast) {
  // Keys at 0, 1 and 3 s make two segments of unequal length, 1000 and 2000 ms. The uneven spacing
  // is what gives the tangent at the middle key its factor of 1/3.
  CsCamera::KbSpline s({frame(0, 0), frame(1, 100), frame(3, 100, 200)}, 3000, "CAM");
  ASSERT_EQ(s.keyframe.size(), 3u);
  EXPECT_EQ(s.position(0), (Vantor::Vec3{0, 0, 0}));
  const Vantor::Vec3 atKey = s.position(1000);
  EXPECT_NEAR(atKey.x, 100, 1e-3);
  EXPECT_NEAR(atKey.y, 0, 1e-3);
  EXPECT_EQ(s.position(3000), (Vantor::Vec3{100, 200, 0}));
  EXPECT_EQ(s.position(99999), (Vantor::Vec3{100, 200, 0})) << "past the last key: the last point";
  // The first segment's coefficients: T0 = P1 - P0, T1 = (P2 - P0) * (1 - 0) / (3 - 0).
  const Vantor::Vec3 T0{100, 0, 0}, T1 = Vantor::Vec3{100, 200, 0} * (1.f / 3.f);
  const auto& c = s.keyframe[0].c;
  // This is the cubic coefficient, -2 * (P1 - P0) + T0 + T1. With T1 = (33.3, 66.7, 0) its y is
  // 66.7, which comes from T1 alone, so a wrong tangent weight shows there. c[2] is the linear
  // term and equals T0.
  const Vantor::Vec3 c0 = -2.f * Vantor::Vec3{100, 0, 0} + T0 + T1;
  EXPECT_NEAR(c[0].y, c0.y, 1e-3);
  EXPECT_NEAR(c[2].x, 100, 1e-5);
}

TEST(CsCameraSpline, SlowEndsBendTheParameter) {
  struct Case {
    Motion a, b;
    float exponent;
  } cases[] = {
      {Motion::SLOW, Motion::SMOOTH, 1.005f},
      {Motion::LINEAR, Motion::SLOW, 0.99502486f},
      {Motion::SLOW, Motion::SLOW, 1.f},
      {Motion::UNDEFINED, Motion::FAST, 1.f},
  };
  for (const auto& c : cases) {
    CsCamera::KbSpline s({frame(0, 0, 0, 0, c.a), frame(2, 1000, 0, 0, c.b)}, 2000, "CAM");
    // Halfway in time, 1000 of 2000 ms, the parameter is 0.5 raised to the exponent. A slow start
    // gives about 0.4983, a little behind; a slow end gives about 0.5017, a little ahead. With
    // both ends slow the two exponents cancel to 1.
    const float u = std::pow(0.5f, c.exponent);
    EXPECT_NEAR(s.position(1000).x, s.keyframe[0].position(u).x, 1e-3) << int(c.a) << "/" << int(c.b);
  }
}

TEST(CsCameraSpline, DamagedKeysGiveNoNaN) {
  game_kit::LogCapture log;
  // The key times hold three kinds of damage: a first key that is not at 0, two keys at the same
  // time, which make a segment of zero length, and a step backwards from 0.5 to -1.
  CsCamera::KbSpline s({frame(0.5f, 0), frame(0.5f, 100), frame(-1, 50), frame(0.2f, 10)}, 1000, "BAD");
  EXPECT_TRUE(log.has(Mode::Error, "CsCamera: \"BAD\" - negative frame duration"));
  EXPECT_TRUE(log.has(Mode::Error, "CsCamera: \"BAD\" - invalid first frame"));
  // The samples lie before the first key's time, on the doubled key, just after it and far past
  // the end. Only NaN is ruled out; no particular position is promised for such input.
  for (uint64_t t : {0u, 100u, 400u, 500u, 600u, 5000u}) {
    const Vantor::Vec3 p = s.position(t);
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) << t;
  }
}

TEST(CsCamera, WhichCamerasStart) {
  struct Case {
    float duration;
    bool withFrames;
    skarda::CameraCoordinateReference ref;
    bool starts;
  } cases[] = {
      {2, true, skarda::CameraCoordinateReference::WORLD, true},
      {0, true, skarda::CameraCoordinateReference::WORLD, false},
      {2, false, skarda::CameraCoordinateReference::WORLD, false},
      {std::nanf(""), true, skarda::CameraCoordinateReference::WORLD, false},
      {2, true, skarda::CameraCoordinateReference::OBJECT, false},
  };
  for (const auto& c : cases) {
    World w("CS.ZEN");
    auto r = camRecord("CAM", c.duration, c.withFrames ? std::vector{frame(0, 0), frame(2, 10)} : std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>>{});
    r->trajectory_for = c.ref;
    // Capturing begins before the camera is built, so a message is caught whether construction or
    // firing writes it.
    game_kit::LogCapture log;
    CsCamera cam(nullptr, w, *r, Vob::Static);
    cam.processEvent(TriggerEvent("CAM", "", TriggerEvent::T_Trigger));
    // A refused camera never becomes the world's current one. Zero or NaN duration, no position
    // keys and object-relative keys each prevent the start.
    EXPECT_EQ(w.currentCs() == &cam, c.starts) << c.duration << " frames " << c.withFrames;
    if (c.ref == skarda::CameraCoordinateReference::OBJECT) {
      EXPECT_TRUE(log.has(Mode::Debug, "Object camera not implemented, \"CAM\""));
    }
  }
}

TEST(CsCamera, RunsHoldsAndEnds) {
  World w("CS.ZEN");
  auto r                       = camRecord("CAM", 2, {frame(0, 0), frame(2, 100)}, {frame(0, 100, -100)});
  // With the flag off, neither the duration nor the delay of 1 s ends the camera, as the tick at
  // 9000 shows.
  r->auto_untrigger_last       = false;
  r->auto_untrigger_last_delay = 1;
  CsCamera cam(nullptr, w, *r, Vob::Static);
  EXPECT_EQ(cam.duration, 2000u);
  EXPECT_EQ(cam.delay, 1000u);
  w.setTickCount(1000);
  cam.processEvent(TriggerEvent("CAM", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(cam.timeTrigger, 1000u);
  w.setTickCount(1500);
  cam.processEvent(TriggerEvent("CAM", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(cam.timeTrigger, 1000u) << "firing a running camera does nothing";
  // 8000 ms have passed since the firing at 1000, far beyond the 2000 ms of the path.
  w.setTickCount(9000);
  EXPECT_EQ(cam.position(), (Vantor::Vec3{100, 0, 0})) << "holds the last pose";
  w.tick(1);
  EXPECT_EQ(w.currentCs(), &cam) << "without the flag it runs on";
  // The view angles toward the single target key.
  Vantor::Vec3 eye{0, 0, 0};
  // The target at (100, -100, 0) is 100 along x and 100 below the eye, so a.x is atan(100 / 100) =
  // 45 degrees. It has no z offset, so a.y is 0.
  const auto a = cam.spin(eye);
  EXPECT_NEAR(a.x, 45, 1e-3);
  EXPECT_NEAR(a.y, 0, 1e-3);

  // A second camera ends the first before it starts.
  auto r2 = camRecord("TIMEDEMO", 1, {frame(0, 5)});
  CsCamera demo(nullptr, w, *r2, Vob::Static);
  demo.processEvent(TriggerEvent("TIMEDEMO", "", TriggerEvent::T_Trigger));
  EXPECT_EQ(w.currentCs(), &demo);
  EXPECT_FALSE(cam.hasTicksEnabled());
  EXPECT_EQ(demo.position(), (Vantor::Vec3{5, 0, 0})) << "a single key is the point";
  // Fired at 9000 for 1000 ms, the camera still runs at 10000, where elapsed time equals the
  // duration, and ends at 10001.
  w.setTickCount(10000);
  w.tick(1);
  EXPECT_EQ(w.currentCs(), &demo);
  w.setTickCount(10001);
  w.tick(1);
  EXPECT_EQ(w.currentCs(), nullptr) << "the benchmark camera ends itself after its duration";
}

TEST(CsCamera, LoadedWhileRunningStaysStopped) {
  World w("CS.ZEN");
  auto r = camRecord("CAM", 2, {frame(0, 0), frame(2, 100)});
  CsCamera cam(nullptr, w, *r, Vob::Static);
  cam.processEvent(TriggerEvent("CAM", "", TriggerEvent::T_Trigger));
  ASSERT_TRUE(cam.hasTicksEnabled());
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { cam.save(s); });
  World back("CS.ZEN");
  // The same record and world name are used again, so load finds the entry that save wrote. The
  // new world has no current camera, and loading must not make this one current.
  CsCamera b(nullptr, back, *r, Vob::Static);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  b.load(fin);
  EXPECT_FALSE(b.hasTicksEnabled());
  EXPECT_EQ(back.currentCs(), nullptr);
}

}  // namespace
