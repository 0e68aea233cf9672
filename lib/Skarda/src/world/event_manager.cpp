/*
 * Reads two flags and then a cutscene link, held weakly so it does not own the context.
 */
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/world/event_manager.h>

namespace skarda {
void EventManager::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  cleared  = r.read_bool();
  active   = r.read_bool();
  cutscene = r.read_object<CutsceneContext>(version);
}
}  // namespace skarda
