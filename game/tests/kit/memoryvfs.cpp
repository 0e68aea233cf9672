/*
 * Mounts in-memory files over bytes kept in a deque, because growing a deque at its end leaves
 * earlier buffers in place.
 */
#include "memoryvfs.h"

namespace game_kit {

void MemoryVfs::add(std::string_view name, std::vector<std::byte> bytes) {
  const auto& b = buffers.emplace_back(std::move(bytes));
  files.mount(skarda::VfsNode::file(name, skarda::VfsFileDescriptor(b.data(), b.size())), "/",
              skarda::VfsOverwriteBehavior::ALL);
}

}  // namespace game_kit
