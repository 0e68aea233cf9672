#pragma once
#include <skarda/vfs/node.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skarda::detail {
/// Answers `Vfs::find` in constant time with the node its walk would return: the first node of
/// that name in a depth-first search that checks a directory's own children before descending,
/// and descends into the greatest directory name first.
///
/// Each name maps to its winner and the directory that holds it. Nodes the Vfs adds are offered
/// to their names: a newcomer wins when its directory comes earlier in the search, which is
/// decided by the two directories' paths alone, so adding never disturbs other names. Removing
/// a winner leaves no cheap answer for its name; the index then goes stale and is rebuilt from
/// the tree when the Vfs's edit ends. So does any edit made through a node's own `create` or
/// `remove`, which reaches the index through the hook every indexed directory carries; while
/// stale, the Vfs falls back to its walk.
class VfsNameIndex {
 public:
  VfsNameIndex()                               = default;
  VfsNameIndex(const VfsNameIndex&)            = delete;
  VfsNameIndex& operator=(const VfsNameIndex&) = delete;

  [[nodiscard]] bool current() const noexcept { return !_m_stale; }
  void mark_stale() noexcept { _m_stale = true; }

  /// The winner for a name (trailing whitespace of the query ignored, as `VfsNode::child` does);
  /// only meaningful while `current()`.
  [[nodiscard]] VfsNode* find(std::string_view name) const;

  /// Indexes the whole tree below `root` afresh and hooks every directory.
  void rebuild(VfsNode& root);
  /// Rebuilds when an edit left the index stale. Never throws: without memory the index stays
  /// stale and lookups walk.
  void settle(VfsNode& root) noexcept;
  /// The root node moved to `root` (its subtree did not).
  void rehome(VfsNode& root) noexcept;

  /// The folded hash of a name about to be offered, for the edits below that take one; starts
  /// fetching its slot, so that the mount's other work on the node hides the wait for memory.
  std::uint64_t expect(std::string_view name) const noexcept {
    const std::uint64_t hash = folded_hash(name);
    if (!_m_slots.empty()) __builtin_prefetch(&_m_slots[hash & (_m_slots.size() - 1)]);
    return hash;
  }

  /// Room for this many more names, ahead of a mount that brings them.
  void reserve(std::size_t more);

  /// Edits of the indexed tree made by the Vfs. `dir` is an indexed directory.
  /// Adds a node that has no namesake among `dir`'s children.
  VfsNode* add(VfsNode& dir, VfsNode node);
  /// The same, where `place` is the first child of `dir` not less than the node and `hash` the
  /// node name's folded hash.
  VfsNode* add_at(VfsNode& dir, VfsNode::Children::const_iterator place, std::uint64_t hash, VfsNode node);
  /// The same, with the node made in its place from a constructor's arguments.
  template <typename... Args>
  VfsNode* emplace_at(VfsNode& dir, VfsNode::Children::const_iterator place, std::uint64_t hash,
                      Args&&... args) {
    return index_placed(dir, dir.emplace_at(place, std::forward<Args>(args)...), hash);
  }
  /// Replaces the file `old` by a file of the same name without regard to case, in place: it
  /// keeps its place in the search, so the index stays as it is.
  static void refill(VfsNode& old, const VfsNameProbe& name, VfsFileDescriptor dev, std::time_t ts) {
    old.refill(name, std::move(dev), ts);
  }
  /// Replaces `old`, a child of `dir`, by a node of the same name.
  VfsNode* replace(VfsNode& dir, const VfsNode& old, VfsNode node);
  /// Removes the child of exactly that name, as `VfsNode::remove` matches it.
  bool drop(VfsNode& dir, std::string_view name);

 private:
  /// A directory of the tree by its number: the root is 0, and a parent's number is smaller
  /// than its children's.
  struct Dir {
    const VfsNode* node;
    std::uint32_t parent;
    std::uint32_t depth;
  };
  /// One name of the open-addressed table, in sixteen bytes so that four share a cache line:
  /// the low half of its folded hash, which also places it (tables stay far below 2^32 slots),
  /// its winner's directory and the winner. The name itself is
  /// the winner's, which lives as long as the entry does: a winner that leaves the tree leaves
  /// the index stale, and a stale index is never read.
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t dir = 0;
    VfsNode* node     = nullptr;  ///< null for a free slot
  };
  static constexpr std::uint32_t no_dir = 0xFFFFFFFFu;

  static constexpr std::uint32_t tag_of(std::uint64_t hash) noexcept { return std::uint32_t(hash); }
  /// The slot that holds the name, or the free slot where it would go; null while there are none.
  [[nodiscard]] Slot* slot_of(std::string_view name, std::uint64_t hash) const noexcept;
  /// Room for `count` names at a load of at most one half: a name that is missing, as lookups of
  /// optional assets often are, probes until a free slot, and at higher loads the runs grow long.
  void make_room(std::size_t count);

  /// Whether the search reaches directory `a` before directory `b`.
  [[nodiscard]] bool earlier(std::uint32_t a, std::uint32_t b) const noexcept;
  /// The number of an indexed directory, or `no_dir`.
  [[nodiscard]] std::uint32_t dir_of(const VfsNode& dir);
  /// Numbers a directory below `parent`.
  std::uint32_t new_dir(const VfsNode& dir, std::uint32_t parent);
  /// Offers the node to its name: it wins when `parent` is searched before the winner's directory.
  void offer(VfsNode& node, std::uint32_t parent, std::uint64_t hash);
  /// Offers the node and its subtree, below `parent`, to their names.
  void enter(VfsNode& node, std::uint32_t parent, std::uint64_t hash);
  /// Enters a node just attached to `dir`.
  VfsNode* index_placed(VfsNode& dir, VfsNode* placed, std::uint64_t hash);
  /// Takes a subtree that leaves the tree out of the index.
  void forget(const VfsNode& node);

  /// A power of two of slots, or none. Names are never erased from it: a replacement takes its
  /// namesake's slot, and whatever else would leave a gap makes the index stale.
  std::vector<Slot> _m_slots;
  std::size_t _m_used = 0;
  /// Every directory numbered since the last rebuild; those that left the tree stay, unreferenced.
  std::vector<Dir> _m_dir_list;
  std::unordered_map<const VfsNode*, std::uint32_t> _m_dirs;
  const VfsNode* _m_last_node = nullptr;
  std::uint32_t _m_last_dir   = no_dir;
  bool _m_stale               = true;
};

/// Settles the index when an edit of the Vfs's tree ends, however it ends.
class VfsIndexSettle {
 public:
  VfsIndexSettle(VfsNameIndex& index, VfsNode& root) : _m_index(index), _m_root(root) {}
  ~VfsIndexSettle() { _m_index.settle(_m_root); }
  VfsIndexSettle(const VfsIndexSettle&)            = delete;
  VfsIndexSettle& operator=(const VfsIndexSettle&) = delete;

 private:
  VfsNameIndex& _m_index;
  VfsNode& _m_root;
};
}  // namespace skarda::detail
