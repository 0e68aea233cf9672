#pragma once

#include "graphics/meshobjects.h"
#include "physics/physicmesh.h"
#include "world/triggers/abstracttrigger.h"

#include <Vantor/math/matrix.h>
#include <skarda/model_animation.h>
#include <skarda/vobs/mover.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A door, gate, lift or wheel: runs its object along the key poses of the world file when a
// message tells it to, and tells its own target when it arrives.
class MoveTrigger : public AbstractTrigger {
 public:
  enum State : int32_t {
    Idle      = 0,
    Loop      = 1,
    Open      = 2,
    OpenTimed = 3,
    Close     = 4,
    SingleKey = 5,
  };

  struct KeyLen {
    uint64_t ticks = 0;
  };

  MoveTrigger(Vob* parent, World& owner, const skarda::VMover& rec, Flags flags);

  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;
  void tick(uint64_t dt) override;
  void moveEvent() override;

  float scaleRotSpeed(float speed) const;
  // Whether the mesh is drawn as a moving one; true exactly while the mover runs.
  bool hasDynamicView() const { return viewDynamic; }
  const MeshObjects::Mesh& visualMesh() const { return view; }
  // Empty while the object has no collision, or its mesh does not load.
  const std::optional<PhysicMesh>& physicMesh() const { return physic; }

  Vantor::Matrix4x4 pos0;
  std::vector<KeyLen> keyframes;
  std::vector<skarda::AnimationSample> moverKeyFrames;
  skarda::MoverBehavior behavior   = skarda::MoverBehavior::TOGGLE;
  skarda::MoverSpeedType speedType = skarda::MoverSpeedType::CONSTANT;
  skarda::MoverLerpType lerpType   = skarda::MoverLerpType::CURVE;
  bool autoRotate                  = false;
  std::string sfxOpenStart, sfxOpenEnd, sfxCloseStart, sfxCloseEnd, sfxMoving;
  std::string visualName;
  uint64_t stayOpenTime = 0;
  State state           = Idle;
  uint64_t frameTime    = 0;
  uint32_t frame        = 0;
  uint32_t targetFrame  = 0xFFFFFFFF;

  float calcProgress(uint32_t from, uint32_t to) const;
  Vantor::Matrix4x4 calcTransform(uint32_t from, uint32_t to, float progress) const;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
  void onUntrigger(const TriggerEvent& evt) override;
  void onGotoMsg(const TriggerEvent& evt) override;

 private:
  bool canRun() const;
  void preProcessTrigger(State previous);
  void postProcessTrigger();
  void advanceAnim();
  void updateFrame();
  uint32_t nextFrame(uint32_t i) const;
  uint32_t prevFrame(uint32_t i) const;
  void emitSound(const std::string& name, bool freeSlot);
  void invalidateView();
  void setView(MeshObjects::Mesh&& m);

  bool viewDynamic = false;
  MeshObjects::Mesh view;
  std::optional<PhysicMesh> physic;
};
