#include "interactive.h"

void Interactive::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  soundRequests.push_back({std::string(name), range, freeSlot});
}
