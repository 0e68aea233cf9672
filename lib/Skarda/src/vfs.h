#pragma once
#include <skarda/game_version.h>
#include <skarda/stream.h>
#include <skarda/vfs/mapped_file.h>
#include <skarda/vfs/name_index.h>
#include <skarda/vfs/node.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace skarda {
/// What a mount does when an incoming node meets an existing one of the same name and at least
/// one of them is a file. Equal times never replace.
enum class VfsOverwriteBehavior : std::uint32_t {
  NONE  = 0,  ///< the existing node stays
  ALL   = 1,  ///< the incoming node replaces it
  NEWER = 2,  ///< replaced when the incoming node is older
  OLDER = 3,  ///< replaced when the incoming node is newer
};

constexpr std::uint32_t VFS_VOLUME_FLAG_NORMAL = 0x50;
constexpr std::uint32_t VFS_VOLUME_FLAG_ZIPPED = 0xA0;

constexpr std::string_view VFS_DISK_SIGNATURE_Q1{"PSVDSC_V2.00\r\n\r\n", 16};
constexpr std::string_view VFS_DISK_SIGNATURE_Q2{"PSVDSC_V2.00\n\r\n\r", 16};
constexpr std::string_view VFS_DISK_SIGNATURE_VDFSTOOL{"PSVDSC_V2.00\x1A\x1A\x1A\x1A", 16};

/// How `mount_disk` brings an archive file into memory.
enum class VfsDiskLoad : std::uint32_t {
  /// Mapped read-only; read whole instead where the file cannot be mapped.
  MAP = 0,
  /// Read whole into the heap.
  READ = 1,
};

/// DOS date and time fields, taken as local time without daylight saving.
std::time_t vfs_dos_to_unix_time(std::uint32_t dos) noexcept;
/// Packs the UTC calendar fields of `t` (seconds are kept to even values).
std::uint32_t vfs_unix_to_dos_time(std::time_t t) noexcept;

/// A case-insensitive in-memory tree of directories and files merged from node trees, host
/// folders and VDF archives. Files are found by bare name and read in place.
///
/// Mounting changes the tree and must not overlap other use; afterwards lookups and
/// `open_read` only read it.
///
/// Archives and large host files are mapped, not read: their nodes point into read-only
/// private mappings the Vfs keeps for its life. Should another process cut such a file short
/// while it is mounted, reading a lost page raises SIGBUS; the program itself never writes them.
class Vfs {
 public:
  /// Deepest directory nesting an archive may bring. The tree is torn down recursively, so a
  /// damaged catalogue that chains directories without end must be refused before it grows.
  static constexpr std::size_t max_disk_depth = 256;

  /// Host files above this size are mapped by `mount_host`; smaller ones are read.
  static constexpr std::size_t host_map_threshold = std::size_t{1} << 20;

  Vfs();
  Vfs(const Vfs&)            = delete;
  Vfs& operator=(const Vfs&) = delete;
  Vfs(Vfs&& other) noexcept;
  Vfs& operator=(Vfs&& other) noexcept;
  ~Vfs();

  [[nodiscard]] const VfsNode& root() const noexcept { return _m_root; }

  /// Creates the missing directories of a '/'-separated path; throws `VfsFileExistsError` when a
  /// component names a file.
  VfsNode& mkdir(std::string_view path);

  [[nodiscard]] VfsNode* resolve(std::string_view path);
  [[nodiscard]] const VfsNode* resolve(std::string_view path) const;

  /// The first node of that bare name: the root's own children first, then each subtree in turn,
  /// from the greatest directory name down, to its full depth. Answered from a name index kept
  /// in step with every edit the Vfs makes, in constant time.
  [[nodiscard]] VfsNode* find(std::string_view name);
  [[nodiscard]] const VfsNode* find(std::string_view name) const;

  void mount(VfsNode node, std::string_view parent, VfsOverwriteBehavior overwrite);

  /// Mirrors the contents of a host folder below `parent`. Entries are taken in bytewise name
  /// order, so of two names that differ only in case the bytewise first stays; symbolic links are
  /// followed, but never into a folder already on the current path.
  void mount_host(const std::filesystem::path& host, std::string_view parent, VfsOverwriteBehavior overwrite);

  /// Mounts a VDF archive into the root. The path form maps the file (see the class), or reads it
  /// whole where it cannot be mapped or `load` asks so. When parsing fails, a mapping is kept
  /// only if any node entered the tree; a read buffer is kept always. A path that cannot be
  /// read, or whose size changes while it is mapped, throws `std::length_error` naming it.
  void mount_disk(const std::filesystem::path& archive, VfsOverwriteBehavior overwrite,
                  VfsDiskLoad load = VfsDiskLoad::MAP);
  void mount_disk(Read* stream, VfsOverwriteBehavior overwrite);
  /// The bytes must outlive the Vfs.
  void mount_disk(const std::byte* bytes, std::size_t size, VfsOverwriteBehavior overwrite);

  bool remove(std::string_view path);

  /// Writes the tree as a VDF archive of the given edition, dated `ts` (now when 0). Empty
  /// directories are left out: the format cannot hold them.
  void save(Write* w, GameVersion version, std::time_t ts = 0) const;

 private:
  /// Parses an archive and reports whether any of its nodes entered the tree, so a caller that
  /// would drop the buffer on failure knows whether nodes still point into it.
  void mount_disk_bytes(const std::byte* bytes, std::size_t size, VfsOverwriteBehavior overwrite,
                        bool& mounted_any);
  void mount_nodes(VfsNode node, std::string_view parent, VfsOverwriteBehavior overwrite);
  detail::VfsNameIndex& index();
  /// For the directories the Vfs makes: their children's nodes come from its arena.
  [[nodiscard]] VfsNode::Children::allocator_type node_allocator() const noexcept {
    return VfsNode::Children::allocator_type(_m_nodes.get());
  }

  // Declared first so they are destroyed last: the tree's descriptors point into them.
  std::vector<detail::MappedFile> _m_maps;
  std::vector<std::unique_ptr<std::byte[]>> _m_data;
  // On the heap, so that the allocators of the tree's directories survive a move of the Vfs;
  // declared before the root, which it outlives.
  std::unique_ptr<detail::VfsNodeArena> _m_nodes;
  VfsNode _m_root;
  // On the heap, so that the hooks in the tree's directories survive a move of the Vfs.
  std::unique_ptr<detail::VfsNameIndex> _m_index;
};
}  // namespace skarda
