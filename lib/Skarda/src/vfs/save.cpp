/*
 * Writes the tree as one archive: a header, a catalogue of fixed-size entries, then the files'
 * bytes. All positions are worked out beforehand on one list of entries, so the output is written
 * straight through, and the later loops must keep that list's order.
 */
#include <skarda/vfs.h>

#include <cstring>
#include <deque>
#include <string>

namespace skarda {
namespace {
// 256 bytes of comment and six 32-bit values take 280, which leaves 16 for the signature.
constexpr std::uint32_t header_size = 296;
// A name of 64 bytes and four 32-bit values: 64 + 4 * 4 = 80.
constexpr std::uint32_t entry_size  = 80;

// An empty file counts as content; a directory with no file at any depth does not, and is left out
// of the archive.
bool has_content(const VfsNode& node) {
  if (node.type() == VfsNodeType::FILE) return true;
  for (const auto& child : node.children())
    if (has_content(child)) return true;
  return false;
}

struct Entry {
  const VfsNode* node;
  std::uint32_t offset = 0;  // first child index, or the data position
};
}  // namespace

void Vfs::save(Write* w, GameVersion version, std::time_t ts) const {
  if (ts == 0) ts = std::time(nullptr);

  // Each directory's entries must be consecutive: lay the catalogue out breadth first.
  std::vector<Entry> entries;
  std::vector<std::size_t> last_of;  // index of the last entry of each group
  // The root has no entry of its own, which `SIZE_MAX` stands for.
  std::deque<std::pair<const VfsNode*, std::size_t>> pending{{&_m_root, SIZE_MAX}};
  while (!pending.empty()) {
    auto [dir, owner] = pending.front();
    pending.pop_front();
    const std::size_t first = entries.size();
    for (const auto& child : dir->children()) {
      if (!has_content(child)) continue;
      entries.push_back({&child});
      if (child.type() == VfsNodeType::DIRECTORY) pending.emplace_back(&child, entries.size() - 1);
    }
    // If the root holds two directories, with two files and one file, they become entries 0 and 1,
    // their files 2 to 4; the offsets are 2 and 4, and `last_of` is 1, 3, 4.
    if (owner != SIZE_MAX) entries[owner].offset = static_cast<std::uint32_t>(first);
    // Only an empty root adds nothing here, and it has no last entry to record.
    if (entries.size() > first) last_of.push_back(entries.size() - 1);
  }

  std::uint32_t files            = 0;
  // Data follows the catalogue: with 5 entries it starts at 296 + 5 * 80 = 696.
  std::uint64_t data             = header_size + std::uint64_t(entries.size()) * entry_size;
  const std::uint64_t data_start = data;
  for (auto& e : entries) {
    if (e.node->type() != VfsNodeType::FILE) continue;
    ++files;
    e.offset = static_cast<std::uint32_t>(data);
    data += e.node->open_read()->remaining();
  }

  std::string comment = "Archive written by the asset library";
  comment.resize(256, '\x1A');
  w->write_string(comment);
  w->write_string(version == GameVersion::MORRAK_1 ? VFS_DISK_SIGNATURE_Q1 : VFS_DISK_SIGNATURE_Q2);
  w->write_uint(static_cast<std::uint32_t>(entries.size()));
  w->write_uint(files);
  w->write_uint(vfs_unix_to_dos_time(ts));
  w->write_uint(static_cast<std::uint32_t>(data - data_start));
  w->write_uint(header_size);
  w->write_uint(VFS_VOLUME_FLAG_NORMAL);

  std::size_t group = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e    = entries[i];
    std::string name = e.node->name().substr(0, 64);
    name.resize(64, ' ');
    w->write_string(name);
    w->write_uint(e.offset);
    const bool is_dir = e.node->type() == VfsNodeType::DIRECTORY;
    w->write_uint(is_dir ? 0 : static_cast<std::uint32_t>(e.node->open_read()->remaining()));
    std::uint32_t type = is_dir ? 0x80000000u : 0;
    // `last_of` ascends, so one cursor finds the entry that closes each group.
    if (group < last_of.size() && last_of[group] == i) {
      type |= 0x40000000u;
      ++group;
    }
    w->write_uint(type);
    w->write_uint(is_dir ? 0x10 : 0x20);  // the attribute bits a DOS directory and file carry
  }

  for (const auto& e : entries) {
    if (e.node->type() != VfsNodeType::FILE) continue;
    auto r = e.node->open_read();
    std::vector<char> bytes(r->remaining());
    r->read(bytes.data(), bytes.size());
    w->write(bytes.data(), bytes.size());
  }
}
}  // namespace skarda
