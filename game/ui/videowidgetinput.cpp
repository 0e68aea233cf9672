/*
 * Forwards the decoder's requests to the archive reader and tracks the position in `at`, which a
 * short read leaves unchanged by throwing first.
 */
#include "ui/videowidgetinput.h"

#include <skarda/stream.h>

#include <stdexcept>

void VideoWidget::Input::read(void* dest, size_t count) {
  if (fin.read(dest, count) != count) throw std::runtime_error("i/o error");
  at += count;
}

void VideoWidget::Input::seek(size_t pos) {
  fin.seek(ssize_t(pos), skarda::Whence::BEG);
  at = pos;
}

void VideoWidget::Input::skip(size_t count) {
  fin.seek(ssize_t(count), skarda::Whence::CUR);
  at += count;
}
