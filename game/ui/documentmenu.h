#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>
#include <Vantor/ui/widget.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KeyCodec;

namespace Vantor {
class Texture2d;
}

// The document and map window: the pages a script put together, side by side in the middle of the
// screen, with the player marked on a map of the world the player is in.
class DocumentMenu : public Vantor::Widget {
 public:
  // Which of a page's own values replace the document's.
  enum Flags : uint8_t {
    F_None   = 0,
    F_Margin = 1,
    F_Backgr = 2,
    F_Font   = 4,
  };

  struct Page {
    std::string img;
    std::string text;
    std::string font;
    Vantor::Margin margins;
    Flags flg = F_None;
  };

  struct Show {
    std::vector<Page> pages;
    std::string font;
    Vantor::Margin margins;
    std::string img;
    bool showPlayer = false;
    Vantor::Rect wbounds;
  };

  explicit DocumentMenu(const KeyCodec& keys);

  void show(const Show& doc);
  void close();
  bool isActive() const { return active; }
  const Show& shown() const { return document; }

  // Where the marker of a player at world (x, z) goes on a page drawn at (px, py) of pw x ph:
  // nothing for a rectangle without area or a place off any int pixel.
  static std::optional<Vantor::Point> markerPlace(const Vantor::Rect& wbounds, float x, float z, int px,
                                                  int py, int pw, int ph);

  // The main window routes keys to the open screen itself.
  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;

 private:
  Show document;
  const KeyCodec& keycodec;
  const Vantor::Texture2d* cursor = nullptr;
  bool active                     = false;
};
