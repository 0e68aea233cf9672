#pragma once

#include "bink/video.h"
#include "ui/videowidget.h"

#include <cstddef>

namespace skarda {
class Read;
}

// The decoder's byte source over a file of the game's archives. The archive readers never fail at
// the end of a file, so a short read is what tells a truncated video.
class VideoWidget::Input : public Bink::Video::Input {
 public:
  explicit Input(skarda::Read& fin) : fin(fin) {}

  // Throws the runtime error "i/o error" unless exactly count bytes arrive.
  void read(void* dest, size_t count) override;
  void seek(size_t pos) override;
  void skip(size_t count) override;

  size_t position() const { return at; }

 private:
  skarda::Read& fin;
  size_t at = 0;
};
