#include "musicplayer/hugepages.h"

// Large pages on Windows need the "Lock pages in memory" privilege, which a game's user seldom
// holds, and such memory comes from VirtualAlloc, not the C heap; plain pages do.
void* HugePages::allocate(size_t) {
  return nullptr;
}
