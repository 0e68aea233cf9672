/*
 * Drives a conversation from opening to close. openPipe() only records the two speakers; the next
 * tick() starts the dialogue and asks the script hooks for the top-level choices. Taking a choice
 * runs its script function and then asks for follow-up choices, falling back to the top level when
 * there are none. tick() also counts down the spoken line, and once that and the speakers' queued
 * output are done it opens a pending trade or closes an exhausted dialogue.
 */
#include "dialogmenu.h"

#include "camera.h"
#include "inventorymenu.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/ui/event.h>

#include <cmath>

DialogMenu::DialogMenu(InventoryMenu& trade) : trade(trade), pipe(*this) {
  setCursorShape(Vantor::CursorShape::Hidden);
  setFocusPolicy(Vantor::NoFocus);
  tex     = Resources::loadTexture("DLG_CHOICE.TGA", false);
  ambient = Resources::loadTexture("DLG_AMBIENT.TGA", false);
  script.choices = [](Npc& npc, Npc& player, const std::vector<uint32_t>& except, bool imp) {
    GameScript* gs = npc.world().script();
    return gs != nullptr ? gs->dialogChoices(player.hnpc, npc.hnpc, except, imp) : Choices();
  };
  script.exec = [](const GameScript::DlgChoice& c, Npc& player, Npc& npc) {
    if (Morrak* m = Morrak::inst()) m->dialogExec(c, player, npc);
  };
  script.update = [](const GameScript::DlgChoice& c, Npc& player, Npc& npc) {
    Morrak* m = Morrak::inst();
    return m != nullptr ? m->updateDialog(c, player, npc) : Choices();
  };
  script.message = [](std::string_view name) {
    Morrak* m = Morrak::inst();
    return m != nullptr ? std::string(m->messageByName(name)) : std::string();
  };
  script.messageTime = [](std::string_view name) -> uint64_t {
    Morrak* m = Morrak::inst();
    return m != nullptr ? m->messageTime(name) : 0;
  };
  if (Morrak* m = Morrak::inst()) m->onSettingsChanged.bind(this, &DialogMenu::setupSettings);
  setupSettings();
}

DialogMenu::~DialogMenu() {
  // The signal belongs to the game object and must not call into a destroyed menu.
  if (Morrak* m = Morrak::inst()) m->onSettingsChanged.ubind(this, &DialogMenu::setupSettings);
}

void DialogMenu::setupSettings() {
  dlgAnimation        = Morrak::settingsGetI("GAME", "animatedWindows") != 0;
  showSubtitles       = Morrak::settingsGetI("GAME", "subTitles") != 0;
  showSubtitlesPlayer = Morrak::settingsGetI("GAME", "subTitlesPlayer") != 0;
  soundDevice.setGlobalVolume(Morrak::settingsSoundVolume());
}

// Nothing is asked of the script yet, but the state is no longer Idle, so the pipe already reports
// the conversation as unfinished.
void DialogMenu::openPipe(Npc& player, Npc& npc, AiOuputPipe*& out) {
  out   = &pipe;
  pl    = &player;
  other = &npc;
  state = State::PreStart;
}

bool DialogMenu::isActive() const {
  return state != State::Idle || current.time != 0;
}

bool DialogMenu::hasContent() const {
  return !choice.empty() || current.time != 0;
}

// A null npc asks whether any conversation is running at all.
bool DialogMenu::isNpcInDialog(const Npc* npc) const {
  if (state == State::Idle) return false;
  return npc == nullptr || npc == pl || npc == other;
}

// The player is then both speakers, which close() and dialogCamera() treat separately.
bool DialogMenu::isMobsiDialog() const {
  return pl != nullptr && pl == other && pl->currentInteract != nullptr;
}

bool DialogMenu::tradeOpen() const {
  return trade.isOpen() != InventoryMenu::State::Closed;
}

bool DialogMenu::haveToWaitOutput() const {
  return (pl != nullptr && pl->haveOutput()) || (other != nullptr && other->haveOutput());
}

bool DialogMenu::isChoiceMenuActive() const {
  return !choice.empty() && current.time == 0 && !haveToWaitOutput() && !tradeOpen();
}

void DialogMenu::onStart(Npc& player, Npc& npc) {
  except.clear();
  dlgTrade = false;
  trade.close();
  pl    = &player;
  other = &npc;
  offerTopLevel(state == State::PreStart);
}

// Important entries are requested only when the conversation opens; every return from a finished
// choice passes false.
void DialogMenu::offerTopLevel(bool includeImportant) {
  choice.clear();
  if (pl != nullptr && other != nullptr && script.choices) choice = script.choices(*other, *pl, except, includeImportant);
  state          = State::Active;
  depth          = 0;
  curentIsPl     = true;
  choiceAnimTime = 0;
  // A first entry without a title gives the player nothing to pick, so it is taken at once. This
  // can lead back here through onDoneText().
  if (!choice.empty() && choice.front().title.empty() && pl != nullptr && other != nullptr) {
    const GameScript::DlgChoice first = choice.front();
    onEntry(first);
  }
  dlgSel = 0;
  update();
}

void DialogMenu::onEntry(const GameScript::DlgChoice& c) {
  if (pl == nullptr || other == nullptr) return;
  selected = c;
  depth    = 1;
  dlgTrade = c.isTrade;
  // Remembered for the whole conversation and passed with each later top-level request; onStart()
  // empties the list.
  except.push_back(c.scriptFn);
  if (script.exec) script.exec(selected, *pl, *other);
  onDoneText();
}

void DialogMenu::onDoneText() {
  choice.clear();
  if (pl != nullptr && other != nullptr && script.update) choice = script.update(selected, *pl, *other);
  dlgSel = 0;
  if (!choice.empty()) return;
  // A depth of 1 means a choice was taken, so the top level is offered again. If that is empty
  // too, the state stays Active and tick() closes the dialogue once the output has ended.
  if (depth != 0 && pl != nullptr && other != nullptr)
    offerTopLevel(false);
  else
    close();
}

void DialogMenu::onSelect() {
  if (current.time != 0 || haveToWaitOutput()) return;
  if (dlgSel < choice.size()) {
    // A copy: taking the choice rebuilds the list it lives in.
    const GameScript::DlgChoice c = choice[dlgSel];
    onEntry(c);
    // Set after onEntry(), because a return to the top level resets it to 0. The box then shrinks
    // from full size while output keeps the menu inactive.
    choiceAnimTime = dlgAnimation ? ANIM_TIME : 0;
  }
}

void DialogMenu::tick(uint64_t dt) {
  if (state == State::PreStart) {
    if (pl != nullptr && other != nullptr) onStart(*pl, *other);
    return;
  }
  if (remPrint != 0 || choiceAnimTime != 0 || current.time != 0 || !pscreen.empty()) update();

  tickPrintMessages(dt);

  if (isChoiceMenuActive())
    choiceAnimTime = std::min(ANIM_TIME, choiceAnimTime + dt);
  else
    choiceAnimTime = dt < choiceAnimTime ? choiceAnimTime - dt : 0;

  if (dt < current.time) {
    current.time -= dt;
  } else {
    current.time = 0;
    // Tested before closing, since a trade entry may leave no choices and close() would drop both
    // speakers that startTrade() needs.
    if (dlgTrade && !haveToWaitOutput()) {
      startTrade();
    } else if (choice.empty() && state != State::Idle && !haveToWaitOutput()) {
      close();
    }
  }

  tickPrintScreens(dt);
}

void DialogMenu::startTrade() {
  if (pl != nullptr && other != nullptr) trade.trade(*pl, *other);
  dlgTrade = false;
}

// Aims midway between the two camera bones, raised by 50. For bones at (0, 0, 0) and (300, 0, 400)
// the target is (150, 50, 200) and the distance 500. The angle is taken from the listener's
// rotation, 45 degrees to one side or the other. With a single speaker only the target is set.
void DialogMenu::dialogCamera(Camera& camera) {
  if (pl == nullptr || other == nullptr) return;
  const Vantor::Vec3 a = pl->cameraBone(false);
  const Vantor::Vec3 b = other->cameraBone(false);
  camera.setTarget(Vantor::Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + 50.f, (a.z + b.z) * 0.5f));
  if (pl == other) return;
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  camera.setDialogDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
  const float angle = curentIsPl ? other->rotation() - 45.f : pl->rotation() + 45.f;
  camera.setSpin(Vantor::PointF(0, angle));
}

void DialogMenu::close() {
  // Kept aside so that the menu is already Idle and empty when the characters are called below,
  // and a query from there sees no dialogue.
  Npc* const wasPl    = pl;
  Npc* const wasOther = other;
  depth        = 0;
  dlgTrade     = false;
  current.time = 0;
  pl           = nullptr;
  other        = nullptr;
  choice.clear();
  state      = State::Idle;
  currentSnd = Vantor::SoundEffect();
  update();
  if (wasPl != nullptr) {
    if (wasPl == wasOther && wasPl->currentInteract != nullptr) wasPl->setInteraction(nullptr, false);
    wasPl->stopDlgAnim();
  }
  if (wasOther != nullptr && wasOther != wasPl) wasOther->stopDlgAnim();
}

// Refuses while a line is running; the caller has to ask again later.
bool DialogMenu::aiClose() {
  if (current.time != 0) return false;
  choice.clear();
  close();
  return true;
}

void DialogMenu::onWorldChanged() {
  // Calls into both speakers, so they must still exist at this point.
  close();
  clear();
}

void DialogMenu::clear() {
  for (PScreen& s : printMsg) s = PScreen();
  pscreen.clear();
}

// Going down from the last of three choices gives (3 + 3) % 3 = 0. A step of 0 keeps the selection
// and only requests a repaint.
void DialogMenu::moveSelection(int step) {
  if (step < 0) --dlgSel;
  if (step > 0) ++dlgSel;
  // Unsigned wrap: one step up from the first choice reaches the last.
  dlgSel = choice.empty() ? 0 : (choice.size() + dlgSel) % choice.size();
  update();
}

void DialogMenu::keyDownEvent(Vantor::KeyEvent& e) {
  if (state == State::Idle || tradeOpen()) {
    e.ignore();
    return;
  }
  switch (e.key) {
    case Vantor::Event::K_Return:
      onSelect();
      return;
    case Vantor::Event::K_ESCAPE:
      skipPhrase();
      // Requests the repaint that skipPhrase() does not.
      moveSelection(0);
      return;
    case Vantor::Event::K_Up:
    case Vantor::Event::K_W:
      moveSelection(-1);
      return;
    case Vantor::Event::K_Down:
    case Vantor::Event::K_S:
      moveSelection(1);
      return;
    default:
      e.ignore();
      return;
  }
}

void DialogMenu::keyUpEvent(Vantor::KeyEvent& e) {
  if (state == State::Idle && current.time != 0)
    e.ignore();
  else
    e.accept();
}

void DialogMenu::mouseDownEvent(Vantor::MouseEvent& e) {
  if (state == State::Idle || tradeOpen()) {
    e.ignore();
    return;
  }
  if (e.button == Vantor::Event::ButtonLeft) onSelect();
  if (e.button == Vantor::Event::ButtonRight) skipPhrase();
}

void DialogMenu::mouseWheelEvent(Vantor::MouseEvent& e) {
  if (state == State::Idle || tradeOpen()) {
    e.ignore();
    return;
  }
  moveSelection(e.delta > 0 ? -1 : e.delta < 0 ? 1 : 0);
}
