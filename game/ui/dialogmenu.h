#pragma once

#include "game/aiouputpipe.h"
#include "game/gamescript.h"
#include "sound/soundoutput.h"

#include <Vantor/math/size.h>
#include <Vantor/sound/soundeffect.h>
#include <Vantor/ui/widget.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {
class Painter;
class Texture2d;
}  // namespace Vantor

class Camera;
class InventoryMenu;
class Npc;
class VykFont;

// The conversation window: the choices a character's dialogue entries offer, the spoken line with
// its voice and subtitle, the script's timed screen texts and the short messages under the status
// bars. The main window hands it events and ticks; the speakers reach it through its pipe.
class DialogMenu : public Vantor::Widget {
 public:
  static constexpr size_t MAX_PRINT   = 3;
  static constexpr uint64_t ANIM_TIME = 200;

  enum class State : uint8_t {
    Idle     = 0,
    PreStart = 1,
    Active   = 2,
  };

  // The line being spoken; time is what is left of it, 0 when none runs.
  struct Entry {
    std::string txt;
    uint64_t msgTime = 0;
    uint64_t time    = 0;
  };

  // One timed screen text; a slot without a font is empty. x and y of -1 centre the text.
  struct PScreen {
    std::string txt;
    const VykFont* font = nullptr;
    uint64_t time       = 0;
    int32_t x           = -1;
    int32_t y           = -1;
  };

  // What the two speakers of a conversation talk through.
  class Pipe : public AiOuputPipe {
   public:
    explicit Pipe(DialogMenu& owner) : owner(owner) {}
    bool output(Npc& npc, std::string_view text) override;
    bool outputSvm(Npc& npc, std::string_view text) override;
    bool outputOv(Npc& npc, std::string_view text) override;
    bool printScr(Npc& npc, int time, std::string_view msg, int x, int y, std::string_view font) override;
    bool isFinished() override;
    bool close() override;

   private:
    DialogMenu& owner;
  };

  using Choices = std::vector<GameScript::DlgChoice>;
  // Where choices come from and where a taken one runs: the characters and the game object reach
  // the script binding; a test may hand in lists of its own.
  struct Script {
    std::function<Choices(Npc& npc, Npc& player, const std::vector<uint32_t>& except, bool includeImportant)>
        choices;
    std::function<void(const GameScript::DlgChoice& c, Npc& player, Npc& npc)> exec;
    std::function<Choices(const GameScript::DlgChoice& c, Npc& player, Npc& npc)> update;
    // A line's subtitle and its length in milliseconds, by the line's name.
    std::function<std::string(std::string_view name)> message;
    std::function<uint64_t(std::string_view name)> messageTime;
  };

  explicit DialogMenu(InventoryMenu& trade);
  ~DialogMenu() override;

  void openPipe(Npc& player, Npc& npc, AiOuputPipe*& out);
  void tick(uint64_t dt);

  bool isActive() const;
  bool hasContent() const;
  bool isNpcInDialog(const Npc* npc) const;
  bool isMobsiDialog() const;
  bool isChoiceMenuActive() const;
  bool haveToWaitOutput() const;

  void dialogCamera(Camera& camera);
  void close();
  bool aiClose();
  void onWorldChanged();
  void clear();
  void startTrade();
  void setupSettings();

  // Speech and screen texts.
  bool aiOutput(Npc& npc, std::string_view text);
  void skipPhrase();
  bool aiPrintScr(Npc& npc, int time, std::string_view msg, int x, int y, std::string_view font);
  void printScreen(std::string_view msg, int x, int y, int time, const VykFont& font);
  void print(std::string_view msg);
  void drawMsg(Vantor::Painter& p, int offsetY);
  bool haveToShowSubtitles(bool isPl) const;
  void drawTextMultiline(Vantor::Painter& p, int x, int y, int w, int h, std::string_view txt, bool isPl) const;
  Vantor::Size processTextMultiline(Vantor::Painter* p, int x, int y, int w, int h, std::string_view txt,
                                    bool isPl) const;

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseWheelEvent(Vantor::MouseEvent& e) override;
  void paintEvent(Vantor::PaintEvent& e) override;

  // Read-only views for the main window and tests.
  State dialogState() const { return state; }
  const Choices& choices() const { return choice; }
  size_t selection() const { return dlgSel; }
  uint32_t choiceDepth() const { return depth; }
  const std::vector<uint32_t>& told() const { return except; }
  const Entry& currentLine() const { return current; }
  bool currentIsPlayer() const { return curentIsPl; }
  uint64_t choiceAnimation() const { return choiceAnimTime; }
  const std::vector<PScreen>& printScreens() const { return pscreen; }
  const std::array<PScreen, MAX_PRINT>& printMessages() const { return printMsg; }
  const Vantor::SoundEffect& voice() const { return currentSnd; }
  bool tradePending() const { return dlgTrade; }

  Script script;

 private:
  void onStart(Npc& player, Npc& npc);
  void offerTopLevel(bool includeImportant);
  void onEntry(const GameScript::DlgChoice& c);
  void onDoneText();
  void onSelect();
  void moveSelection(int step);
  void tickPrintMessages(uint64_t dt);
  void tickPrintScreens(uint64_t dt);
  void paintSubtitles(Vantor::Painter& p);
  void paintChoice(Vantor::Painter& p);
  void paintPrintScreens(Vantor::Painter& p);
  bool tradeOpen() const;

  const Vantor::Texture2d* tex     = nullptr;
  const Vantor::Texture2d* ambient = nullptr;
  InventoryMenu& trade;
  Pipe pipe;
  SoundOutput soundDevice;
  Choices choice;
  GameScript::DlgChoice selected;
  Npc* pl       = nullptr;
  Npc* other    = nullptr;
  size_t dlgSel = 0;
  uint32_t depth = 0;
  std::vector<uint32_t> except;
  State state = State::Idle;
  Entry current;
  Vantor::SoundEffect currentSnd;
  bool curentIsPl = false;
  bool dlgTrade   = false;
  std::vector<PScreen> pscreen;
  std::array<PScreen, MAX_PRINT> printMsg;
  uint64_t remPrint         = 0;
  bool dlgAnimation         = true;
  bool showSubtitles        = true;
  bool showSubtitlesPlayer  = true;
  uint64_t choiceAnimTime   = 0;
};
