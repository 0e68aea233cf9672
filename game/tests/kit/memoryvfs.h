#pragma once

#include <skarda/vfs.h>

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

namespace game_kit {

// A skarda::Vfs of in-memory files, for code that looks files up in the game archives. It keeps
// the bytes of every file it mounts.
class MemoryVfs {
 public:
  // Mounts the bytes under that bare name in the root; a second file of the same name replaces it.
  void add(std::string_view name, std::vector<std::byte> bytes);
  const skarda::Vfs& vfs() const { return files; }

 private:
  std::deque<std::vector<std::byte>> buffers;
  skarda::Vfs files;
};

}  // namespace game_kit
