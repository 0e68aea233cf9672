#pragma once

#include <skarda/vfs.h>

#include <cstddef>
#include <string>
#include <vector>

namespace WorldKit {

// A small level file: four landscape triangles under a BSP of two rooms, "HALL" above y = 5
// and "CELLAR" below it; one root object with a spot "FP_REST" and a start point "START" as
// children, a second plain root; a way net of the points "A" (1, 2, 3) and "B" (2, 2, 3)
// joined by one way.
std::vector<std::byte> levelFile();

// The landscape of a level of about that many triangles, for timing its construction.
std::vector<std::byte> bigLevelFile(size_t triangles);

// A fire place's tree file: two root objects "FLAME" and "SMOKE", and nothing else.
std::vector<std::byte> fireTreeFile();

// Files mounted as one archive, the way a game folder's archives are.
class MountedFiles {
 public:
  MountedFiles(const std::vector<std::pair<std::string, std::vector<std::byte>>>& files);
  MountedFiles(const MountedFiles&)            = delete;
  MountedFiles& operator=(const MountedFiles&) = delete;

  const skarda::Vfs& vfs() const { return fs; }

 private:
  std::vector<std::byte> archive;
  skarda::Vfs fs;
};

}  // namespace WorldKit
