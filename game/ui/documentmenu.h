#pragma once

#include <Vantor/math/margin.h>
#include <Vantor/math/rect.h>

#include <cstdint>
#include <string>
#include <vector>

// The document and map window. Only the records the scripts build are in place so far; the window
// comes with the bitmap-font text and screens.
class DocumentMenu {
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
};
