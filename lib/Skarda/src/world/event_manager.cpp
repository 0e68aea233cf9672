#include <skarda/world/event_manager.h>

namespace skarda {
void EventManager::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
