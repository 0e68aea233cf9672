#pragma once
#include <skarda/vfs/node.h>

#include <cstddef>
#include <cstdint>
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

  /// Starts fetching the slot of a name about to be offered, so that the mount's other work on
  /// the node hides the wait for memory.
  void expect(std::string_view name) const noexcept {
    if (!_m_slots.empty()) __builtin_prefetch(&_m_slots[folded_hash(name) & (_m_slots.size() - 1)]);
  }

  /// Room for this many more names, ahead of a mount that brings them.
  void reserve(std::size_t more);

  /// Edits of the indexed tree made by the Vfs. `dir` is an indexed directory.
  /// Adds a node that has no namesake among `dir`'s children.
  VfsNode* add(VfsNode& dir, VfsNode node);
  /// The same, where `place` is the first child of `dir` not less than the node.
  VfsNode* add_at(VfsNode& dir, VfsNode::Children::const_iterator place, VfsNode node);
  /// The same, with the node made in its place from a constructor's arguments.
  template <typename... Args>
  VfsNode* emplace_at(VfsNode& dir, VfsNode::Children::const_iterator place, Args&&... args) {
    return index_placed(dir, dir.emplace_at(place, std::forward<Args>(args)...));
  }
  /// Replaces `old`, a child of `dir`, by a node of the same name.
  VfsNode* replace(VfsNode& dir, const VfsNode& old, VfsNode node);
  /// Removes the child of exactly that name, as `VfsNode::remove` matches it.
  bool drop(VfsNode& dir, std::string_view name);

 private:
  struct Dir {
    const VfsNode* node;
    const Dir* parent;
    std::uint32_t depth;
  };
  /// One name of the open-addressed table: its folded hash, its winner and the winner's
  /// directory. The name itself is the winner's, which lives as long as the entry does: a winner
  /// that leaves the tree leaves the index stale, and a stale index is never read.
  struct Slot {
    std::uint64_t hash = 0;
    VfsNode* node      = nullptr;  ///< null for a free slot
    const Dir* dir     = nullptr;
  };

  /// The slot that holds the name, or the free slot where it would go; null while there are none.
  [[nodiscard]] Slot* slot_of(std::string_view name, std::uint64_t hash) const noexcept;
  /// Room for `count` names at a load of at most one half.
  void make_room(std::size_t count);

  /// Whether the search reaches directory `a` before directory `b`.
  static bool earlier(const Dir* a, const Dir* b) noexcept;
  [[nodiscard]] const Dir* dir_of(const VfsNode& dir);
  /// Offers the node to its name: it wins when `parent` is searched before the winner's directory.
  void offer(VfsNode& node, const Dir* parent);
  /// Offers the node and its subtree, below `parent`, to their names.
  void enter(VfsNode& node, const Dir* parent);
  /// Enters a node just attached to `dir`.
  VfsNode* index_placed(VfsNode& dir, VfsNode* placed);
  /// Takes a subtree that leaves the tree out of the index.
  void forget(const VfsNode& node);

  /// A power of two of slots, or none. Names are never erased from it: a replacement takes its
  /// namesake's slot, and whatever else would leave a gap makes the index stale.
  std::vector<Slot> _m_slots;
  std::size_t _m_used = 0;
  std::unordered_map<const VfsNode*, Dir> _m_dirs;
  const Dir* _m_last_dir = nullptr;
  Dir _m_root{nullptr, nullptr, 0};
  bool _m_stale = true;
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
