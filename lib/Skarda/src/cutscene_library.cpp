#include <skarda/cutscene_library.h>

namespace skarda {
void CutsceneBlock::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void Cutscene::load(ReadArchive& r, GameVersion version) {
  CutsceneBlock::load(r, version);
}

void CutsceneContext::load(ReadArchive& r, GameVersion version) {
  Cutscene::load(r, version);
}

void ConversationMessageEvent::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void CutsceneAtomicBlock::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void CutsceneLibrary::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}

void CutsceneProps::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda
