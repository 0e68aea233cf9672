/*
 * Runs a developer console as a modal strip: exec() places the widget in an overlay and pumps
 * events in a nested loop until close() clears the overlay pointer. The overlay forwards its keys
 * here, where they edit the last log entry, which doubles as the input line. Return passes that
 * line to the interpreter, whose output comes back through printLine() and lands above the input.
 * The log must therefore never be empty.
 */
#include "consolewidget.h"

#include "morrak.h"
#include "resources.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/event.h>

namespace {

constexpr std::string_view kVersionLine = "Brisveldan v1.0.3756";
constexpr std::string_view kUnknown     = "Unknown command : ";

bool typable(uint32_t c) {
  return c == ' ' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

// Escape runs close() inside the forwarded call and so deletes this overlay; only the event may be
// touched afterwards.
void ConsoleWidget::Overlay::keyDownEvent(Vantor::KeyEvent& e) {
  owner.keyDownEvent(e);
  e.accept();
}

void ConsoleWidget::Overlay::keyRepeatEvent(Vantor::KeyEvent& e) {
  owner.keyRepeatEvent(e);
  e.accept();
}

void ConsoleWidget::Overlay::keyUpEvent(Vantor::KeyEvent& e) {
  owner.keyUpEvent(e);
  e.accept();
}

void ConsoleWidget::Overlay::closeEvent(Vantor::CloseEvent& e) {
  e.ignore();
}

ConsoleWidget::ConsoleWidget(Vantor::Widget& mainWindow)
    : mainWindow(mainWindow), closeSk(*this, Vantor::Event::M_NoModifier, Vantor::Event::K_F2) {
  setMargins(Vantor::Margin(8));
  setSizePolicy(Vantor::Fixed);
  updateSizeHint();
  log.emplace_back(kVersionLine);
  // The empty entry is the input line that input() and printLine() rely on.
  log.emplace_back();
  background = Resources::loadTexture("CONSOLE.TGA", false);
  closeSk.onActivated.bind(this, &ConsoleWidget::close);
  console.print.bind(this, &ConsoleWidget::printLine);
}

ConsoleWidget::~ConsoleWidget() {
  close();
}

void ConsoleWidget::updateSizeHint() {
  const float s = Morrak::interfaceScale(&mainWindow);
  setSizeHint(int(1024.f * s), int(256.f * s));
}

// Blocks until the console closes or the application stops; in the second case the overlay stays
// until the destructor calls close().
int ConsoleWidget::exec() {
  if (overlay == nullptr) {
    overlay = new Overlay(*this);
    Vantor::SystemApi::addOverlay(overlay);
    overlay->setLayout(Vantor::Vertical);
    overlay->addWidget(this);
    overlay->addWidget(new Vantor::Widget());
  }
  updateSizeHint();
  setVisible(true);
  while (overlay != nullptr && Vantor::Application::isRunning()) Vantor::Application::processEvents();
  return 0;
}

void ConsoleWidget::close() {
  if (overlay == nullptr) return;
  Overlay* o = overlay;
  // Cleared first, so a nested close() returns at once and exec() leaves its loop.
  overlay    = nullptr;
  setVisible(false);
  Vantor::CloseEvent ce;
  closeEvent(ce);
  // Taken out before the delete, so the console is no longer a child of the overlay being
  // destroyed.
  o->takeWidget(this);
  delete o;
}

void ConsoleWidget::printLine(std::string_view text) {
  log.insert(log.end() - 1, std::string(text));
}

void ConsoleWidget::keyRepeatEvent(Vantor::KeyEvent& e) {
  keyDownEvent(e);
}

void ConsoleWidget::keyDownEvent(Vantor::KeyEvent& e) {
  using K           = Vantor::KeyEvent;
  std::string& line = input();
  if (e.key >= K::K_F1 && e.key <= K::K_F12) {
    e.ignore();
    return;
  }
  switch (e.key) {
    case K::K_ESCAPE:
      close();
      return;
    case K::K_Right:
      if (cursPos < line.size()) ++cursPos;
      return;
    case K::K_Left:
      if (cursPos > 0) --cursPos;
      return;
    case K::K_Up:
      historyBack();
      return;
    case K::K_Down:
      historyForward();
      return;
    case K::K_Back:
      if (cursPos > 0 && cursPos <= line.size()) {
        line.erase(cursPos - 1, 1);
        --cursPos;
      }
      return;
    case K::K_Tab:
      if (!line.empty()) {
        const std::string before = line;
        if (console.autoComplete(line) && line != before) cursPos = line.size();
        // The interpreter edits in place; the cursor never stands past what is left.
        if (cursPos > line.size()) cursPos = line.size();
      }
      return;
    case K::K_Delete:
      if (cursPos < line.size()) line.erase(cursPos, 1);
      return;
    case K::K_Return:
      runLine();
      return;
    default:
      break;
  }
  if (e.key == K::K_C && (e.modifier & K::M_Command) != 0) {
    // The abandoned text stays in the log but is neither run nor put in the history. Growing the
    // log may move its strings, so line is invalid from here on.
    log.emplace_back();
    cursPos = 0;
    currCmd.clear();
    histPos = NotBrowsing;
    return;
  }
  if (typable(e.code)) {
    // Clamped to the text; after the insertion size() - 1 is the old length. With "ab" and the
    // cursor at 5, the character goes to index 2 and the cursor ends at 3.
    line.insert(line.begin() + std::ptrdiff_t(std::min(cursPos, line.size())), char(e.code));
    cursPos = std::min(cursPos, line.size() - 1) + 1;
  }
}

void ConsoleWidget::historyBack() {
  ++histPos;  // from not browsing this wraps to the newest entry
  if (histPos >= cmdHist.size()) {
    // Stays on the oldest entry; with an empty history, 0 - 1 wraps back to NotBrowsing.
    histPos = cmdHist.size() - 1;
    return;
  }
  // The unfinished line is saved on the first step back, before a history entry overwrites it.
  if (histPos == 0) currCmd = input();
  input() = cmdHist[cmdHist.size() - 1 - histPos];
  cursPos = input().size();
}

void ConsoleWidget::historyForward() {
  if (histPos == NotBrowsing) return;
  // From 0 this wraps to NotBrowsing, which lies past the history, so the saved line returns.
  --histPos;
  if (histPos < cmdHist.size())
    input() = cmdHist[cmdHist.size() - 1 - histPos];
  else
    input() = currCmd;
  cursPos = input().size();
}

void ConsoleWidget::runLine() {
  if (input().empty()) return;
  const std::string cmd = input();
  cmdHist.push_back(cmd);
  // With two log entries the command sits at index 1, the new input starts at index 2, and printed
  // lines push only the input down.
  const size_t at = log.size() - 1;
  log.emplace_back();
  // Printed lines go above the new input line, so the entered one keeps its place.
  if (!console.exec(cmd)) log[at] = std::string(kUnknown) + cmd;
  cursPos = 0;
  currCmd.clear();
  histPos = NotBrowsing;
}

void ConsoleWidget::paintEvent(Vantor::PaintEvent& e) {
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  if (background != nullptr) {
    p.setBrush(Vantor::Brush(*background, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
    p.drawRect(0, 0, w(), h(), 0.f, 0.f, float(background->w()), float(background->h()));
  }
  const VykFont& fnt = Resources::font(Morrak::interfaceScale(&mainWindow));
  const int ps       = fnt.pixelSize();
  const int x        = margins().left;
  int64_t y          = int64_t(h()) - margins().bottom;
  // Draws upwards from the input line at the bottom and stops once a line would start above the
  // window.
  for (size_t i = log.size(); i-- > 0;) {
    fnt.drawText(p, x, int(y), log[i]);
    if (i + 1 == log.size()) {
      const std::string& line = log[i];
      const size_t n          = std::min(cursPos, line.size());
      const int cx            = x + fnt.textSize(line.data(), line.data() + n).w;
      // The cursor brightens from clear to white over two seconds, then starts again: 500 ms into
      // the cycle gives 0.25.
      const float alpha       = float(Vantor::Application::tickCount() % 2000) / 2000.f;
      p.setBrush(Vantor::Brush(Vantor::Color(1, 1, 1, alpha), Vantor::Painter::Alpha));
      p.drawRect(cx, int(y) - ps, 1, ps);
    }
    y -= ps;
    if (y < 0) break;
  }
  update();
}
