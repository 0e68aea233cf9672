/*
 * Returns the asked spelling; the one on disk is ignored.
 */
#include "pathspelling.h"

std::u16string game_kit::spelledPath(std::u16string_view asked, std::u16string_view) {
  return std::u16string(asked);
}
