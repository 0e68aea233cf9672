/*
 * Routes keys and mouse to whoever should have them. A pressed key is offered to the open screens
 * in a fixed order, and uiKeyUp remembers the one that took it, so that its release is handled
 * there first; an untaken key goes to the player control. Mouse movement is only summed up in
 * dMouse, which tickMouse() spends during the frame. The developer keys act on the window, the
 * console, the camera or runtimeMode, and two of them double as quick save and quick load.
 */
#include "mainwindow.h"

#include "morrak.h"
#include "utils/string_frm.h"
#include "world/objects/npc.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/systemapi.h>

namespace {

// Offers a key to an open screen; true when the screen took it.
template <class Screen>
bool offer(Screen& screen, Vantor::KeyEvent& e, Vantor::Widget*& taker) {
  // Accepted in advance, so a screen has to refuse the key itself before the next one is offered
  // it.
  e.accept();
  screen.keyDownEvent(e);
  if (!e.isAccepted()) return false;
  taker = &screen;
  return true;
}

}  // namespace

void MainWindow::keyDownEvent(Vantor::KeyEvent& e) {
  if (video.isActive() && offer(video, e, uiKeyUp)) return;
  if (rootMenu.isActive() && offer(rootMenu, e, uiKeyUp)) return;
  if (chapter.isActive() && offer(chapter, e, uiKeyUp)) return;
  if (document.isActive() && offer(document, e, uiKeyUp)) return;
  if (dialogs.isActive() && offer(dialogs, e, uiKeyUp)) return;
  if (inventory.isActive() && offer(inventory, e, uiKeyUp)) return;

  // No screen owns this key, so its release must go to the bindings.
  uiKeyUp = nullptr;
  player.onKeyPressed(keycodec.tr(e), e.key, keycodec.mapping(e));
  if (e.key == Vantor::Event::K_F11) writeScreenshot("dbg.png");
  e.accept();
}

void MainWindow::writeScreenshot(const char* path) {
  const Vantor::Attachment img = renderer.screenshoot(cmdId);
  const Vantor::Pixmap pm      = device.readPixels(img);
  pm.save(path);
}

void MainWindow::keyRepeatEvent(Vantor::KeyEvent& e) {
  if (uiKeyUp == &rootMenu)
    rootMenu.keyRepeatEvent(e);
  else if (uiKeyUp == &inventory)
    inventory.keyRepeatEvent(e);
}

void MainWindow::keyUpEvent(Vantor::KeyEvent& e) {
  // The release of a key the menu took ends here. Otherwise the Escape that closed the menu would
  // open it again on release.
  if (uiKeyUp == &rootMenu) return;
  if (uiKeyUp == &video)
    video.keyUpEvent(e);
  else if (uiKeyUp == &chapter)
    chapter.keyUpEvent(e);
  else if (uiKeyUp == &document)
    document.keyUpEvent(e);
  else if (uiKeyUp == &dialogs)
    dialogs.keyUpEvent(e);
  else if (uiKeyUp == &inventory)
    inventory.keyUpEvent(e);
  // A screen may take the press yet refuse the release, which then works as a binding.
  if (uiKeyUp != nullptr && e.isAccepted()) return;

  Morrak& game                  = *Morrak::inst();
  const KeyCodec::Action action = keycodec.tr(e);
  const KeyCodec::Mapping map   = keycodec.mapping(e);
  if (action == KeyCodec::Escape) {
    const std::string_view name = game.menuMain();
    if (!name.empty()) openMenu(name, action);
  } else if (action == KeyCodec::Log) {
    openMenu("MENU_LOG", action);
  } else if (action == KeyCodec::Status) {
    openMenu("MENU_STATUS", action);
  } else if (action == KeyCodec::Inventory && !dialogs.isActive()) {
    if (inventory.isActive())
      inventory.close();
    else if (Npc* pl = game.player())
      inventory.open(*pl);
    clearInput();
  }
  player.onKeyReleased(action, map);
}

void MainWindow::openMenu(std::string_view name, KeyCodec::Action closeKey) {
  rootMenu.setMenu(name, closeKey);
  rootMenu.showVersion(closeKey == KeyCodec::Escape);
  if (Npc* pl = Morrak::inst()->player()) rootMenu.setPlayer(*pl);
  // The menu may swallow the releases of keys held now, which would leave the player moving.
  clearInput();
}

void MainWindow::mouseDownEvent(Vantor::MouseEvent& e) {
  // mouseP has no entry from ButtonBack on; such buttons still reach the bindings.
  if (e.button < Vantor::Event::ButtonBack) mouseP[e.button] = true;
  player.onKeyPressed(keycodec.tr(e), Vantor::Event::K_NoKey, keycodec.mapping(e));
}

void MainWindow::mouseUpEvent(Vantor::MouseEvent& e) {
  player.onKeyReleased(keycodec.tr(e), keycodec.mapping(e));
  if (e.button < Vantor::Event::ButtonBack) mouseP[e.button] = false;
}

void MainWindow::mouseWheelEvent(Vantor::MouseEvent& e) {
  if (Camera* c = Morrak::inst()->camera()) c->changeZoom(e.delta);
}

void MainWindow::mouseMoveEvent(Vantor::MouseEvent& e) {
  processMouse(e, isFullscreen());
}

void MainWindow::mouseDragEvent(Vantor::MouseEvent& e) {
  if (mouseP[Vantor::Event::ButtonLeft]) {
    // In a window, a left drag with a character in focus leaves the camera alone.
    if (player.focus().npc != nullptr && !isFullscreen()) return;
    processMouse(e, true);
  } else if (isFullscreen()) {
    processMouse(e, true);
  }
}

// Adds the distance from the window's centre to dMouse and puts the cursor back there. An event
// that lies on the centre, as this move may cause, is ignored. In a 1920 x 1080 window an event at
// (970, 535) adds (10, -5).
void MainWindow::processMouse(Vantor::MouseEvent& e, bool enable) {
  const Vantor::Point centre(w() / 2, h() / 2);
  if (!enable || (e.x == centre.x && e.y == centre.y) || !hasFocus()) return;
  dMouse.x += e.x - centre.x;
  dMouse.y += e.y - centre.y;
  setCursorPosition(centre);
}

bool MainWindow::isDialogClosed(bool& ret) {
  ret = !dialogs.isActive() && !document.isActive();
  return ret;
}

void MainWindow::clearInput() {
  player.clearInput();
  // A button whose release went elsewhere would otherwise count as held, and mouseDragEvent()
  // would go on turning the camera.
  for (bool& b : mouseP) b = false;
}

void MainWindow::onDevKey(uint8_t key) {
  switch (key) {
    case 2:
      return onDevKeyConsole();
    case 3:
      return onDevKeyFullscreen();
    case 4:
      return onDevKeyCameraReset();
    case 5:
      return onDevKeyFreeze();
    case 6:
      return onDevKeyFree();
    case 7:
      return onDevKeyPinned();
    case 9:
      return onDevKeyPause();
    case 10:
      return onDevKeyStep();
    default:
      return;
  }
}

void MainWindow::onDevKeyConsole() {
  if (!Morrak::isDevModeEnabled()) return;
  console.resize(w(), h());
  console.setFocus(true);
  consoleExec();
}

void MainWindow::onDevKeyFullscreen() {
  setFullscreen(!isFullscreen());
}

void MainWindow::onDevKeyCameraReset() {
  Morrak& game = *Morrak::inst();
  if (!Morrak::isDevModeEnabled()) return;
  Camera* c = game.camera();
  Npc* pl   = game.player();
  if (c == nullptr || pl == nullptr) return;
  c->setDevMode(Camera::M_Normal);
  c->reset(pl);
}

void MainWindow::onDevKeyFreeze() {
  Morrak& game         = *Morrak::inst();
  const bool quickKeys = Morrak::settingsGetI("GAME", "useQuickSaveKeys") != 0;
  // One key with two roles: it freezes the camera in developer mode, and when this branch is not
  // taken it quick saves, which needs a living player.
  if (Morrak::isDevModeEnabled() && !dialogs.isActive()) {
    if (Camera* c = game.camera()) c->setDevMode(Camera::M_Freeze);
    return;
  }
  if (game.isInGameAndAlive() && quickKeys && !game.isPause()) game.quickSave();
}

void MainWindow::onDevKeyFree() {
  Morrak& game = *Morrak::inst();
  if (!Morrak::isDevModeEnabled() || dialogs.isActive()) return;
  Camera* c     = game.camera();
  const Npc* pl = game.player();
  if (c == nullptr || (pl != nullptr && pl->currentInteract != nullptr)) return;
  c->setDevMode(Camera::M_Free);
}

void MainWindow::onDevKeyPinned() {
  if (!Morrak::isDevModeEnabled() || dialogs.isActive()) return;
  if (Camera* c = Morrak::inst()->camera()) c->setDevMode(Camera::M_Pinned);
}

// Developer mode switches between running and suspended here, and a step not yet taken goes back
// to running. Without it the key quick loads, which does not require a living player as quick
// saving does.
void MainWindow::onDevKeyPause() {
  Morrak& game         = *Morrak::inst();
  const bool quickKeys = Morrak::settingsGetI("GAME", "useQuickSaveKeys") != 0;
  if (Morrak::isDevModeEnabled()) {
    runtimeMode = runtimeMode == R_Normal ? R_Suspended : R_Normal;
    return;
  }
  if (quickKeys && !game.isPause()) game.quickLoad();
}

void MainWindow::onDevKeyStep() {
  // tick() turns R_Step into one step of 16 ms and goes back to R_Suspended.
  if (runtimeMode == R_Suspended) runtimeMode = R_Step;
}

void MainWindow::onDisplayPos() {
  if (!Morrak::isDevModeEnabled()) return;
  Morrak& game = *Morrak::inst();
  if (const Npc* pl = game.player()) {
    const Vantor::Vec3 p = pl->position();
    const string_frm<64> text("Position: ", p.x, "/", p.y, "/", p.z);
    game.onPrint(text.view());
  }
}
