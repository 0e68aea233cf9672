#pragma once

namespace skarda {
/// The edition of the game a file belongs to.
enum class GameVersion : int {
  MORRAK_1 = 0,
  MORRAK_2 = 1,

  morrak_1 = MORRAK_1,
  morrak_2 = MORRAK_2,
};
}  // namespace skarda
