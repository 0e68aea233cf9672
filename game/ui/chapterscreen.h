#pragma once

#include <string>

// The chapter announcement screen. Only the request record is in place so far; the screen itself
// comes with the bitmap-font text and screens.
class ChapterScreen {
 public:
  struct Show {
    std::string title;
    std::string subtitle;
    std::string img;
    std::string sound;
    int time = 0;
  };
};
