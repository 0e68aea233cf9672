#pragma once

#include "utils/keycodec.h"
#include "world/focus.h"

#include <Vantor/ui/event.h>

#include <array>
#include <cstddef>
#include <cstdint>

class Camera;
class DbgPainter;
class DialogMenu;
class Interactive;
class InventoryMenu;
class Item;
class Npc;
class World;

// The player's steering. Key events only raise held flags and requests (toggles and lock picking
// act at once); the frame tick carries the requests out through the player character's weapon,
// spell, attack and movement members. It also keeps the focus, the target, the free developer
// camera and how far the current lock has been picked.
class PlayerControl {
 public:
  enum WeaponAction : uint8_t {
    WeaponClose = 0,
    WeaponMele  = 1,
    WeaponBow   = 2,
    Weapon3,
    Weapon4,
    Weapon5,
    Weapon6,
    Weapon7,
    Weapon8,
    Weapon9,
    Weapon10,
    WeaponLast,
  };

  enum FocusAction : uint8_t {
    ActForward = 0,
    ActBack    = 1,
    ActLeft    = 2,
    ActRight   = 3,
    ActGeneric = 4,
    ActMove    = 5,
    ActKill    = 6,
    ActLast,
  };

  // One movement axis: a flag per key binding for each direction.
  struct AxisStatus {
    std::array<bool, KeyCodec::NumMappings> main{};
    std::array<bool, KeyCodec::NumMappings> reverse{};

    int value() const;
    void reset();
    bool any() const { return main[0] || main[1] || reverse[0] || reverse[1]; }
  };

  struct MovementStatus {
    AxisStatus forwardBackward;
    AxisStatus strafeRightLeft;
    AxisStatus turnRightLeft;

    void reset();
  };

  PlayerControl();
  PlayerControl(DialogMenu& dlg, InventoryMenu& inv);
  PlayerControl(const PlayerControl&)            = delete;
  PlayerControl& operator=(const PlayerControl&) = delete;
  ~PlayerControl();

  // Re-reads the control scheme; bound to the settings' change signal for the control's life.
  void setupSettings();

  void onKeyPressed(KeyCodec::Action a, Vantor::KeyEvent::KeyType key, KeyCodec::Mapping mapping);
  void onKeyReleased(KeyCodec::Action a, KeyCodec::Mapping mapping);
  void onRotateMouse(float dx, float dy);

  // Held by that binding: an axis key by its axis flag, any other by its held flag.
  bool isPressed(KeyCodec::Action a, KeyCodec::Mapping mapping) const;
  bool isPressed(KeyCodec::Action a) const;
  // Releases every held action, request, axis and the mouse sums.
  void clearInput();

  const Focus& focus() const { return currentFocus; }
  void setFocus(const Focus& f) { currentFocus = f; }
  void clearFocus() { currentFocus = Focus(); }
  bool hasActionFocus() const;
  void actionFocus(Npc& other);
  void emptyFocus();
  void setTarget(Npc* other);
  void moveFocus(FocusAction act);

  void tickFocus();
  bool tickMove(uint64_t dt);
  void drawVobRay(DbgPainter& p) const;

  bool canInteract() const;
  bool interact(Interactive& it);
  bool interact(Npc& other);
  bool interact(Item& item);
  void toggleWalkMode();
  void toggleSneakMode();

  void processPickLock(Npc& pl, Interactive& inter, KeyCodec::Action k);
  void quitPicklock(Npc& pl);
  void processLadder(Npc& pl, Interactive& inter, KeyCodec::Action k);

  // Where the control finds the running game: the global game object's world and camera unless
  // a driver without one (a check, a benchmark) puts in its own.
  void bindContext(World* w, Camera* c);

  // The requests and progress the tick works from, readable for the main window's overlays.
  bool weaponRequest(WeaponAction a) const { return wctrl[a]; }
  bool focusRequest(FocusAction a) const { return actrl[a]; }
  WeaponAction lastWeapon() const { return wctrlLast; }
  size_t lockPickProgress() const { return pickLockProgress; }
  bool isCasting() const { return casting; }
  bool isQ2Controls() const { return q2Ctrl; }
  // The turn animation last set on the player: -1 left, 1 right, 0 none.
  int turnAnimation() const { return rotationAni; }
  float runAngleGoal() const { return runAngleDest; }
  const MovementStatus& movementStatus() const { return movement; }

  // The sum of the turns asked for so far, and the last key a press named.
  float rotMouse                    = 0;
  float rotMouseY                   = 0;
  Vantor::KeyEvent::KeyType lastKey = Vantor::KeyEvent::K_NoKey;

 private:
  PlayerControl(DialogMenu* dlg, InventoryMenu* inv);
  World* world() const;
  Camera* camera() const;
  Npc* player() const;
  bool isSecondEdition() const;

  void handleMovementAction(KeyCodec::Action a, KeyCodec::Mapping mapping, bool pressed);
  bool weaponKey(Npc& pl, KeyCodec::Action a);
  bool combatKey(Npc* pl, KeyCodec::Action a);
  void raiseRequest(FocusAction act, KeyCodec::Action a);
  void plainKey(KeyCodec::Action a);
  bool canFinishTarget(Npc& pl) const;
  bool forwardHeld() const;
  bool backHeld() const;

  bool tickCameraMove(uint64_t dt);
  void implMove(uint64_t dt);
  bool implMoveWeapons(Npc& pl);
  bool implMoveCombat(Npc& pl, float& rot, uint64_t dt);
  void implMoveLocomotion(Npc& pl, float rot, int rotation, uint64_t dt);
  void implMoveMobsi(Npc& pl);
  void setAnimRotate(Npc& pl, float rotation, int anim, bool force, uint64_t dt);
  bool processAutoRotate(Npc& pl, float& rot, uint64_t dt);
  void assignRunAngle(Npc& pl, float rotation, uint64_t dt);
  void moveRunAngle(Npc& pl, uint64_t dt);

  void devF8(uint64_t dt);
  void devK(uint64_t dt);
  void devO();
  void devMove(Npc& pl, float climb, uint64_t dt);

  MovementStatus movement;
  std::array<bool, KeyCodec::Last> ctrl{};
  std::array<bool, WeaponLast> wctrl{};
  std::array<bool, ActLast> actrl{};
  WeaponAction wctrlLast = WeaponMele;
  bool cacheFocus        = false;
  Focus currentFocus;
  bool casting            = false;
  size_t pickLockProgress = 0;
  float runAngleDest      = 0;
  uint64_t turnAniSmooth  = 0;
  int rotationAni         = 0;
  bool q2Ctrl             = false;
  DialogMenu* dlg         = nullptr;
  InventoryMenu* inv      = nullptr;

  bool bound         = false;
  World* boundWorld  = nullptr;
  Camera* boundCam   = nullptr;
  bool settingsBound = false;
};
