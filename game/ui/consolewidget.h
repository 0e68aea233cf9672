#pragma once

#include "devconsole.h"

#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/ui/widget.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {
class Texture2d;
}

// The developer console's window: the output log, one input line with a cursor, the command history
// and completion. While open it runs a nested event loop and takes all input.
class ConsoleWidget : public Vantor::Widget {
 public:
  // Takes every key and mouse event while the console is open; the keys go to the console.
  class Overlay : public Vantor::UiOverlay {
   public:
    explicit Overlay(ConsoleWidget& owner) : owner(owner) {}
    ~Overlay() override = default;

   protected:
    void paintEvent(Vantor::PaintEvent&) override {}
    void mouseDownEvent(Vantor::MouseEvent& e) override { e.accept(); }
    void mouseMoveEvent(Vantor::MouseEvent& e) override { e.accept(); }
    void mouseWheelEvent(Vantor::MouseEvent& e) override { e.accept(); }
    void keyDownEvent(Vantor::KeyEvent& e) override;
    void keyRepeatEvent(Vantor::KeyEvent& e) override;
    void keyUpEvent(Vantor::KeyEvent& e) override;
    void closeEvent(Vantor::CloseEvent& e) override;

   private:
    ConsoleWidget& owner;
  };

  static constexpr size_t NotBrowsing = size_t(-1);

  explicit ConsoleWidget(Vantor::Widget& mainWindow);
  ~ConsoleWidget() override;

  int exec();
  void close();
  void printLine(std::string_view text);
  void updateSizeHint();

  bool isOpen() const { return overlay != nullptr; }
  const std::vector<std::string>& logLines() const { return log; }
  const std::vector<std::string>& history() const { return cmdHist; }
  size_t cursor() const { return cursPos; }
  size_t historyPos() const { return histPos; }
  DevConsole& devConsole() { return console; }

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyRepeatEvent(Vantor::KeyEvent& e) override;

 private:
  void historyBack();
  void historyForward();
  void runLine();
  std::string& input() { return log.back(); }

  Vantor::Widget& mainWindow;
  Overlay* overlay                    = nullptr;
  const Vantor::Texture2d* background = nullptr;
  Vantor::Shortcut closeSk;
  std::vector<std::string> log;
  std::vector<std::string> cmdHist;
  std::string currCmd;
  size_t histPos = NotBrowsing;
  size_t cursPos = 0;
  DevConsole console;
};
