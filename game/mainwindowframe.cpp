/*
 * Drives the game's frame. render() asks tick() how much game time passes, moves animation and
 * camera by that amount, repaints the interface when needed, then records, submits and presents.
 * Two frame slots alternate through cmdId, and render() writes to a slot's meshes and commands
 * only after its fence reports the GPU done. paceFrame() then fixes the moment the frame ended,
 * from which the frame rate and the benchmark are counted.
 */
#include "mainwindow.h"

#include "game/gamesession.h"
#include "gamemusic.h"
#include "morrak.h"
#include "resources.h"
#include "utils/mouseutil.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/application.h>
#include <Vantor/utility/log.h>

#include <sched.h>

#include <algorithm>
#include <chrono>

void MainWindow::render() {
  Morrak& game = *Morrak::inst();
  try {
    if (!frameTimeSet) {
      frameTime    = Vantor::Application::tickCount();
      frameTimeSet = true;
    }
    if (firstFrame) {
      game.emitGlobalSoundWav("GAMESTART.WAV");
      firstFrame = false;
    }
    if (game.isBenchmarkModeCi() && game.checkLoading() == Morrak::Loading) return;

    using Clock        = std::chrono::steady_clock;
    const auto nsSince = [](Clock::time_point from) {
      return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count());
    };
    World* measured  = game.isBenchmarkMode() ? game.world() : nullptr;
    const bool timed = measured != nullptr && measured->currentCs() != nullptr;
    FrameProfile& profile = benchmark.profile;

    auto stage        = Clock::now();
    const uint64_t dt = tick();
    game.updateAnimation(dt);
    // Runs after the animation, because the camera aims at a bone of the player that the animation
    // may have moved.
    tickCamera(dt);
    if (timed) profile.addCpu("animation and camera", nsSince(stage));

    // While the GPU still uses this slot the frame is given up, though the game time above has
    // already advanced. cmdId and frameTime stay as they are, so the next call tries the same slot
    // and the lost time counts towards the frame finally shown.
    if (!fence[cmdId].wait(0)) {
      sched_yield();
      return;
    }
    // The frame this slot held last has finished on the GPU.
    if (timed) profile.addGpuFrame(frameTimer[cmdId].spans());
    Resources::resetRecycled(cmdId);
    stage = Clock::now();

    if (video.isActive()) {
      video.paint(device, cmdId);
      uiLayer.clear();
      Vantor::PaintEvent e(uiLayer, atlas, uint32_t(w()), uint32_t(h()));
      video.paintEvent(e);
    } else if (needToUpdate() || game.checkLoading() != Morrak::Idle) {
      dispatchPaintEvent(uiLayer, atlas);
      ++uiRepaints;
      numOverlay.clear();
      Vantor::PaintEvent e(numOverlay, atlas, uint32_t(w()), uint32_t(h()));
      inventory.paintNumOverlay(e);
    }

    // Both meshes are filled even without a repaint: this slot's own pair may still hold the
    // interface from before the other slot's frame.
    uiMesh[cmdId].update(device, uiLayer, Vantor::BufferHeap::Upload);
    numMesh[cmdId].update(device, numOverlay, Vantor::BufferHeap::Upload);
    if (timed) profile.addCpu("interface", nsSince(stage));

    stage = Clock::now();
    {
      auto enc = commands[cmdId].startEncoding(device);
      enc.setTimer(frameTimer[cmdId]);
      renderer.draw(enc, cmdId, swapchain.currentImage(), uiMesh[cmdId], numMesh[cmdId], inventory, video);
    }
    if (timed) profile.addCpu("recording", nsSince(stage));
    stage        = Clock::now();
    fence[cmdId] = device.submit(commands[cmdId]);
    device.present(swapchain);
    if (timed) {
      profile.addCpu("submission and present", nsSince(stage));
      profile.endCpuFrame();
    }
    cmdId = uint8_t((cmdId + 1) % 2);

    const uint64_t t = paceFrame(frameTime, Vantor::Application::tickCount());
    fps.push(t - frameTime);
    if (game.isBenchmarkMode())
      if (World* wrld = game.world(); wrld != nullptr && wrld->currentCs() != nullptr) {
        benchmark.push(t - frameTime);
        if (Camera* cam = game.camera(); cam != nullptr && !benchmarkPicture.empty()) {
          pathCamera = *cam;
          pathCs     = wrld->currentCs();
        }
      }
    frameTime = t;
  } catch (const Vantor::SwapchainSuboptimal&) {
    Vantor::Log::e("swapchain is outdated - reset renderer");
    // Frames in flight may still use the old images, so the GPU must be idle before the swapchain
    // is reset.
    device.waitIdle();
    swapchain.reset();
    renderer.resetSwapchain();
  }
}

// Returns the planned end, not a fresh clock reading, so a sleep that runs over shortens the next
// wait. Outside a game and without a video a frame lasts at least 16 ms: start 100 and t 106 sleep
// 10 and return 116. Otherwise maxFpsInv sets the shortest frame, and 0 never waits.
uint64_t MainWindow::paceFrame(uint64_t start, uint64_t t) {
  Morrak& game = *Morrak::inst();
  if (t - start < 16 && !game.isInGame() && !video.isActive()) {
    const uint32_t wait = uint32_t(start + 16 - t);
    sleeper(wait);
    return t + wait;
  }
  if (t - start < maxFpsInv) {
    const uint32_t wait = uint32_t(start + maxFpsInv - t);
    sleeper(wait);
    return t + wait;
  }
  return t;
}

// Gives the game time to advance in milliseconds, or 0 when the world stands still. Spans of 4 ms
// or less leave lastTick alone and so add up: calls 2 ms apart give 0, 0 and then 6.
uint64_t MainWindow::tick() {
  Morrak& game      = *Morrak::inst();
  const uint64_t at = Vantor::Application::tickCount();
  const uint64_t dt = at - lastTick;
  if (dt <= 4) return 0;
  lastTick = at;

  switch (game.checkLoading()) {
    case Morrak::Finalize:
    case Morrak::FailedLoad:
    case Morrak::FailedSave: {
      const Morrak::LoadState st = game.checkLoading();
      game.finishLoading();
      if (st == Morrak::FailedLoad) rootMenu.setMainMenu();
      if (st == Morrak::FailedSave) game.onPrint("unable to write savegame file");
      return 0;
    }
    case Morrak::Loading:
      GameMusic::inst().setMusic(GameMusic::SysLoading);
      return 0;
    case Morrak::Saving:
      rootMenu.processMusicTheme();
      return 0;
    case Morrak::Idle:
      break;
  }

  video.tick();
  if (video.isActive() || game.isPause()) return 0;

  uint64_t a = 0;
  if (runtimeMode == R_Step) {
    runtimeMode = R_Suspended;
    a           = 16;
  } else {
    // A hitch is cut short: after 200 ms the game moves on by 50, which slows it down instead of
    // making it jump.
    a = std::min<uint64_t>(dt, 50);
    if (runtimeMode == R_Suspended) {
      // While suspended, only a free camera can still be turned; the 0 returned below keeps
      // animation and camera movement still.
      if (Camera* c = game.camera(); c != nullptr && c->isFree()) tickMouse(a);
      update();
      return 0;
    }
  }

  dialogs.tick(a);
  inventory.tick(a);
  game.tick(a);
  player.tickFocus();
  // An open document drops held keys before tickMove(), or the player would walk on while reading.
  if (document.isActive()) clearInput();
  tickMouse(a);
  player.tickMove(a);
  update();
  return a;
}

// Aims the camera at the player, or lets a dialog aim it, and then advances it by dt. The branches
// below stand in order of priority. The aim is set even when dt is 0; only mode and movement wait
// for game time.
void MainWindow::tickCamera(uint64_t dt) {
  Morrak& game   = *Morrak::inst();
  Camera* camera = game.camera();
  if (camera == nullptr) return;
  Npc* pl = game.player();

  bool melee = false;
  Vantor::Vec3 target;
  if (pl != nullptr) {
    const WeaponState ws = pl->weaponState();
    melee                = ws == WeaponState::Fist || ws == WeaponState::W1H || ws == WeaponState::W2H;
    target               = pl->cameraBone(camera->isFirstPerson());
  }

  if (!camera->isCutscene() && !camera->isFree()) {
    if (!isFullscreen() && mouseP[Vantor::Event::ButtonLeft]) {
      camera->setSpin(camera->spin());
      camera->setTarget(target);
    } else if (dialogs.isActive() && !dialogs.isMobsiDialog()) {
      dialogs.dialogCamera(*camera);
    } else if (inventory.isActive()) {
      camera->setTarget(target);
    } else if (player.focus().npc != nullptr && pl != nullptr && melee) {
      Vantor::PointF spin = camera->spin();
      spin.y              = pl->rotation();
      camera->setSpin(spin);
      camera->setTarget(target);
    } else if (pl != nullptr) {
      Vantor::PointF spin = camera->spin();
      if (pl->currentInteract == nullptr && !pl->isDown()) spin.y = pl->rotation();
      if (pl->isDive() && !camera->isDevMode()) spin.x = -pl->rotationY();
      camera->setSpin(spin);
      camera->setTarget(target);
    }
  }

  if (dt != 0) {
    if (camera->isToggleEnabled() && !camera->isCutscene()) camera->setMode(solveCameraMode());
    camera->tick(dt);
  }
}

// The first match wins, so the order is the rule: a free camera beats a dialog, a dialog beats
// first person, and a dead player still at an interactive gets Mobsi, not Death.
Camera::Mode MainWindow::solveCameraMode() const {
  Morrak& game         = *Morrak::inst();
  const Camera* camera = game.camera();
  const Npc* pl        = game.player();

  if (camera != nullptr && camera->isFree()) return Camera::Normal;
  if (dialogs.isActive()) return Camera::Dialog;
  if (camera != nullptr && camera->isFirstPerson()) return Camera::FirstPerson;
  const InventoryMenu::State inv = inventory.isOpen();
  if (inv == InventoryMenu::State::Equip || inv == InventoryMenu::State::Ransack) return Camera::Inventory;
  if (pl != nullptr && pl->currentInteract != nullptr) return Camera::Mobsi;
  if (pl == nullptr) return Camera::Normal;
  if (pl->isDead()) return Camera::Death;
  if (pl->isDive()) return Camera::Dive;
  if (pl->isSwim()) return Camera::Swim;
  if (pl->isFallingDeep()) return Camera::Fall;

  const bool second = game.version().game == 2;
  switch (pl->weaponState()) {
    case WeaponState::NoWeapon:
      return Camera::Normal;
    case WeaponState::Fist:
    case WeaponState::W1H:
    case WeaponState::W2H:
      return Camera::Melee;
    case WeaponState::Bow:
    case WeaponState::CBow:
      return second ? Camera::Ranged : Camera::Normal;
    case WeaponState::Mage:
      return second ? Camera::Ranged : Camera::Melee;
  }
  return Camera::Normal;
}

// Turns the movement summed up by processMouse() into rotation and empties the sum. During a
// dialog, pause or cutscene the sum is thrown away, so the view does not jump afterwards.
void MainWindow::tickMouse(uint64_t dt) {
  Morrak& game   = *Morrak::inst();
  Camera* camera = game.camera();
  if (dialogs.hasContent() || camera == nullptr || game.isPause() || camera->isCutscene() ||
      Morrak::settingsGetI("GAME", "enableMouse") == 0) {
    dMouse = Vantor::Point();
    return;
  }
  if (dMouse == Vantor::Point()) return;

  const bool inverse      = Morrak::settingsGetI("GAME", "camLookaroundInverse") != 0;
  const float sensitivity = Morrak::settingsGetF("GAME", "mouseSensitivity");
  const float sysSpeed    = MouseUtil::mouseSysSpeed();
  // A system speed of 0 would turn any movement into an infinite turn.
  const float k = sysSpeed > 0 ? sensitivity / sysSpeed : 0.f;

  float dx = w() > 0 ? float(dMouse.x) * k / float(w()) * 270.f : 0.f;
  float dy = h() > 0 ? float(dMouse.y) * k / float(h()) * 270.f : 0.f;
  if (inverse) dy = -dy;

  // The turn is held to 720 a second, which is 11.52 for 16 ms. With k at 1, 192 pixels in a
  // window 1920 wide ask for 27 and get 11.52; the rest is dropped.
  const float lim = float(dt) / 1000.f * 720.f;
  dx              = std::clamp(dx, -lim, lim);
  dy              = std::clamp(dy, -lim, lim);

  camera->onRotateMouse(Vantor::PointF(dy, -dx));
  if (!inventory.isActive()) player.onRotateMouse(-dx, -dy);
  dMouse = Vantor::Point();
}

void MainWindow::updateAnimation(uint64_t dt) {
  Morrak::inst()->updateAnimation(dt);
}

void MainWindow::Fps::push(uint64_t t) {
  for (size_t i = std::size(dt) - 1; i > 0; --i) dt[i] = dt[i - 1];
  dt[0] = t;
}

double MainWindow::Fps::get() const {
  uint64_t n = 0, s = 0;
  for (uint64_t v : dt) {
    if (v == 0) continue;
    ++n;
    s += v;
  }
  if (n == 0 || s == 0) return 60.0;
  // Cut to two decimals by the integer division: ten frames of 16 ms give 1000000 / 160 = 6250,
  // returned as 62.5.
  return double((n * 100000) / s) / 100.0;
}
