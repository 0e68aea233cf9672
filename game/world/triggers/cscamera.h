#pragma once

#include "world/triggers/abstracttrigger.h"

#include <Vantor/math/basicpoint.h>
#include <skarda/vobs/camera.h>

#include <memory>
#include <string_view>
#include <vector>

class DbgPainter;

// A cut-scene camera: when fired it flies the game camera along a spline of key points for its
// duration, looking along a second spline, then holds the last pose until it ends.
class CsCamera : public AbstractTrigger {
 public:
  struct KeyFrame {
    float time = 0;
    Vantor::Vec3 c[4];
    skarda::CameraMotion motionType = skarda::CameraMotion::UNDEFINED;
    Vantor::Vec3 position(float u) const { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; }
  };

  struct KbSpline {
    KbSpline() = default;
    KbSpline(const std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>>& frames, uint64_t duration,
             std::string_view name);
    Vantor::Vec3 position(uint64_t t) const;
    std::vector<KeyFrame> keyframe;
  };

  CsCamera(Vob* parent, World& owner, const skarda::VirtualObject& rec, Flags flags);

  void tick(uint64_t dt) override;
  void load(Serialize& fin) override;
  bool isPlayerMovable() const { return playerMovable; }
  Vantor::Vec3 position() const;
  // The view angles (x, y) in degrees for an eye point; eye becomes the view direction.
  Vantor::PointF spin(Vantor::Vec3& eye) const;
  void debugDraw(DbgPainter&) const {}

  KbSpline posSpline;
  KbSpline targetSpline;
  uint64_t duration    = 0;
  uint64_t delay       = 0;
  uint64_t timeTrigger = 0;
  bool playerMovable   = false;
  bool autoUntrigger   = false;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
  void onUntrigger(const TriggerEvent& evt) override;

 private:
  uint64_t elapsed() const;
  void applyPose();
};
