#include <skarda/vobs/mover.h>

namespace skarda {
void VMover::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
}
}  // namespace skarda
