/*
 * Returns the spelling found on disk; the asked one is ignored.
 */
#include "pathspelling.h"

std::u16string game_kit::spelledPath(std::u16string_view, std::u16string_view onDisk) {
  return std::u16string(onDisk);
}
