#include <skarda/world/ai.h>

namespace skarda {
void AiHuman::load(ReadArchive& r, GameVersion version) {
  Ai::load(r, version);
}

void AiMove::load(ReadArchive& r, GameVersion version) {
  Ai::load(r, version);
}
}  // namespace skarda
