/*
 * Takes speech and on-screen text and keeps the timers that remove them. The speakers' pipe
 * forwards to aiOutput(), which runs one line at a time and returns false until the current one is
 * over. Screen texts each carry their own time, while the three short messages share one timer
 * that shifts them upwards.
 */
#include "dialogmenu.h"

#include "morrak.h"
#include "resources.h"
#include "utils/vykfont.h"
#include "world/objects/npc.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kPrintStep = 1500;

}  // namespace

bool DialogMenu::Pipe::output(Npc& npc, std::string_view text) {
  return owner.aiOutput(npc, text);
}

bool DialogMenu::Pipe::outputSvm(Npc& npc, std::string_view text) {
  return owner.aiOutput(npc, text);
}

bool DialogMenu::Pipe::outputOv(Npc& npc, std::string_view text) {
  return owner.aiOutput(npc, text);
}

bool DialogMenu::Pipe::printScr(Npc& npc, int time, std::string_view msg, int x, int y, std::string_view font) {
  return owner.aiPrintScr(npc, time, msg, x, y, font);
}

bool DialogMenu::Pipe::isFinished() {
  return owner.state == State::Idle;
}

bool DialogMenu::Pipe::close() {
  return owner.aiClose();
}

bool DialogMenu::aiOutput(Npc& npc, std::string_view text) {
  Npc* listener = nullptr;
  if (&npc == pl) {
    if (current.time != 0) return false;
    listener = other;
  } else if (&npc == other) {
    if (current.time != 0) return false;
    listener = pl;
  } else {
    // Answered with true although nothing is shown, so the call does not count as refused.
    Vantor::Log::e("unexpected aiOutput call: ", text);
    return true;
  }
  if (listener != nullptr) listener->stopDlgAnim();

  current.txt      = script.message ? script.message(text) : std::string();
  const uint64_t m = script.messageTime ? script.messageTime(text) : 0;
  current.msgTime = m;
  // The extra 400 ms cover the box opening and closing; the speaker's barrier below gets the bare
  // length of the line.
  current.time    = dlgAnimation ? m + 2 * ANIM_TIME : m;

  const std::string voice = std::string(text) + ".wav";
  currentSnd              = soundDevice.load(Resources::loadSoundBuffer(voice));
  curentIsPl              = &npc == pl;
  currentSnd.play();

  npc.setAiOutputBarrier(m, false);
  update();
  return true;
}

void DialogMenu::skipPhrase() {
  if (current.time == 0) return;
  if (pl != nullptr) pl->setAiOutputBarrier(0, false);
  if (other != nullptr) other->setAiOutputBarrier(0, false);
  currentSnd   = Vantor::SoundEffect();
  // Left at 1, the line still counts as running, so onSelect() and aiOutput() refuse until the
  // next tick ends it.
  current.time = 1;
}

bool DialogMenu::aiPrintScr(Npc& /*npc*/, int time, std::string_view msg, int x, int y, std::string_view font) {
  if (current.time != 0) return false;
  // Looked up at scale 1, since painting applies the interface scale itself.
  const VykFont& f = Resources::font(font, Resources::Normal, 1.0f);
  if (Morrak* m = Morrak::inst()) m->onPrintScreen(msg, x, y, time, f);
  return true;
}

void DialogMenu::printScreen(std::string_view msg, int x, int y, int time, const VykFont& font) {
  // Seconds from a script: the product may not overflow, and a negative time shows nothing
  // rather than wrapping to weeks on screen.
  const int64_t ms = int64_t(time) * 1000 + 1000;
  // A time of 3 gives 4000 ms, 0 gives 1000, and -5 is clamped to 0. The slot keeps a pointer to
  // the font, which must outlive the text.
  const uint64_t t = uint64_t(std::clamp<int64_t>(ms, 0, int64_t(std::numeric_limits<uint32_t>::max())));
  pscreen.insert(pscreen.begin(), PScreen{std::string(msg), &font, t, x, y});
  update();
}

void DialogMenu::print(std::string_view msg) {
  if (msg.empty()) return;
  printMsg[0] = std::move(printMsg[1]);
  printMsg[1] = std::move(printMsg[2]);
  // Each new message restarts the shared timer, so the older ones also stay longer in their slots.
  remPrint    = kPrintStep;
  printMsg[2] = PScreen{std::string(msg), &Resources::font(Morrak::interfaceScale(this)), kPrintStep, -1, -1};
  update();
}

void DialogMenu::tickPrintMessages(uint64_t dt) {
  if (remPrint < dt) {
    printMsg[0] = std::move(printMsg[1]);
    printMsg[1] = std::move(printMsg[2]);
    // Moving a slot leaves its raw font pointer behind, so without this reset the last slot would
    // still count as filled.
    printMsg[2] = PScreen();
    remPrint    = kPrintStep;
  } else {
    remPrint -= dt;
  }
}

void DialogMenu::tickPrintScreens(uint64_t dt) {
  for (size_t i = 0; i < pscreen.size();) {
    if (pscreen[i].time < dt) {
      // The next text slides into index i, so the index advances only when a text is kept.
      pscreen.erase(pscreen.begin() + ptrdiff_t(i));
    } else {
      pscreen[i].time -= dt;
      ++i;
    }
  }
}

// The player's own lines need both settings switched on; the other speaker's need only the general
// one.
bool DialogMenu::haveToShowSubtitles(bool isPl) const {
  return showSubtitles && (!isPl || showSubtitlesPlayer);
}
