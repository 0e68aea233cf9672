// Mounts arbitrary bytes as a VDF archive, into an empty tree and into one that already holds
// files and directories, then finds every node by name and reads every file to its end.
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/vfs.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {
const std::byte small_bytes[] = {std::byte{1}, std::byte{2}, std::byte{3}};

void fill_small_tree(skarda::Vfs& vfs) {
  vfs.mkdir("_work/data");
  vfs.mkdir("textures");
  using skarda::VfsFileDescriptor;
  using skarda::VfsNode;
  vfs.mount(VfsNode::file("A.TGA", VfsFileDescriptor(small_bytes, 3), 0x7FFFFFFF), "textures",
            skarda::VfsOverwriteBehavior::ALL);
  vfs.mount(VfsNode::file("DATA", VfsFileDescriptor(small_bytes, 1), 0), "/",
            skarda::VfsOverwriteBehavior::ALL);
  vfs.mount(VfsNode::file("x", VfsFileDescriptor(small_bytes, 2), 100), "_work/data",
            skarda::VfsOverwriteBehavior::ALL);
}

/// The search `find` answers from its index, done the long way.
const skarda::VfsNode* walk_find(const skarda::VfsNode& root, std::string_view name) {
  std::vector<const skarda::VfsNode*> stack{&root};
  while (!stack.empty()) {
    const skarda::VfsNode* dir = stack.back();
    stack.pop_back();
    if (const skarda::VfsNode* hit = dir->child(name)) return hit;
    for (const auto& child : dir->children())
      if (child.type() == skarda::VfsNodeType::DIRECTORY) stack.push_back(&child);
  }
  return nullptr;
}

void visit(const skarda::Vfs& vfs, const skarda::VfsNode& dir) {
  std::vector<unsigned char> sink(4096);
  for (const auto& node : dir.children()) {
    const skarda::VfsNode* found = vfs.find(node.name());
    if (found == nullptr) std::abort();                             // every node is reachable by its name
    if (found != walk_find(vfs.root(), node.name())) std::abort();  // and it is the walk's answer
    if (node.type() == skarda::VfsNodeType::DIRECTORY) {
      visit(vfs, node);
      continue;
    }
    auto r = node.open_read();
    while (r->read(sink.data(), sink.size()) != 0) {
    }
    if (!r->eof()) std::abort();
  }
}

void mount_and_walk(skarda::Vfs& vfs, const std::uint8_t* data, std::size_t size) {
  try {
    vfs.mount_disk(reinterpret_cast<const std::byte*>(data), size, skarda::VfsOverwriteBehavior::OLDER);
  } catch (const skarda::Error&) {
    // Refused archives may leave what they mounted before the refusal: walk it all the same.
  }
  visit(vfs, vfs.root());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool sink_installed = [] {
    // A sink at the most verbose level, so every message is formatted as well.
    skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
    return true;
  }();
  (void)sink_installed;

  skarda::Vfs empty;
  mount_and_walk(empty, data, size);

  skarda::Vfs filled;
  fill_small_tree(filled);
  mount_and_walk(filled, data, size);
  return 0;
}
