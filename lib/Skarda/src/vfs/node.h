#pragma once
#include <skarda/stream.h>
#include <skarda/vfs/file_descriptor.h>
#include <skarda/vfs/name_fold.h>
#include <skarda/vfs/node_allocator.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace skarda {
enum class VfsNodeType : std::uint32_t {
  DIRECTORY = 1,
  FILE      = 2,
};

class VfsNode;
class Vfs;
namespace detail {
class VfsNameIndex;
}

/// Orders nodes by `icompare` on their names; also compares with bare names, so a directory can
/// be searched without building a node.
struct VfsNodeComparator {
  using is_transparent = void;

  bool operator()(const VfsNode& a, const VfsNode& b) const noexcept;
  bool operator()(const VfsNode& a, std::string_view b) const noexcept;
  bool operator()(std::string_view a, const VfsNode& b) const noexcept;
  bool operator()(const VfsNode& a, const detail::VfsNameProbe& b) const noexcept;
  bool operator()(const detail::VfsNameProbe& a, const VfsNode& b) const noexcept;

 private:
  // Inline: every step of a directory search is one of these, and most end at the keys.
  static bool less(std::string_view a, const detail::VfsOrderKey& ka, std::string_view b,
                   const detail::VfsOrderKey& kb) noexcept {
    if (!(ka == kb)) return ka < kb;
    // Equal keys of two long names mean equal first sixteen characters; of a shorter one they
    // may hide a byte 0x80 against the end of the other, so its characters are compared again.
    constexpr std::size_t keyed = 16;
    return detail::folded_less(a, b, a.size() >= keyed && b.size() >= keyed ? keyed : 0);
  }
};

/// A directory or a file of the virtual file system. Copying a node copies its subtree; copied
/// file descriptors share their bytes.
class VfsNode {
 public:
  using Children = std::set<VfsNode, VfsNodeComparator, detail::VfsNodeAllocator<VfsNode>>;

  VfsNode(std::string_view name, std::time_t ts);
  /// A directory whose children's nodes come from `nodes`.
  VfsNode(std::string_view name, std::time_t ts, const Children::allocator_type& nodes);
  VfsNode(std::string_view name, VfsFileDescriptor dev, std::time_t ts);
  /// A file whose name's key a directory search has already made.
  VfsNode(const detail::VfsNameProbe& name, VfsFileDescriptor dev, std::time_t ts);

  /// Copies are free nodes, belonging to no Vfs. Moving a node out of a Vfs's tree, or assigning
  /// to one in it, counts as an edit of that tree (see `create`).
  VfsNode(const VfsNode& other);
  VfsNode(VfsNode&& other) noexcept;
  VfsNode& operator=(const VfsNode& other);
  VfsNode& operator=(VfsNode&& other) noexcept;
  ~VfsNode() = default;

  static VfsNode directory(std::string_view name) { return {name, -1}; }
  static VfsNode directory(std::string_view name, std::time_t ts) { return {name, ts}; }
  static VfsNode file(std::string_view name, VfsFileDescriptor dev) { return {name, std::move(dev), -1}; }
  static VfsNode file(std::string_view name, VfsFileDescriptor dev, std::time_t ts) {
    return {name, std::move(dev), ts};
  }

  [[nodiscard]] VfsNodeType type() const noexcept {
    return std::holds_alternative<Children>(_m_data) ? VfsNodeType::DIRECTORY : VfsNodeType::FILE;
  }
  [[nodiscard]] std::time_t time() const noexcept { return _m_time; }
  [[nodiscard]] const std::string& name() const noexcept { return _m_name; }

  /// The following throw `std::bad_variant_access` on a file node.
  [[nodiscard]] const Children& children() const;
  /// The child of that name, without regard to ASCII case or trailing whitespace of the query.
  [[nodiscard]] VfsNode* child(std::string_view name);
  [[nodiscard]] const VfsNode* child(std::string_view name) const;
  /// Adds the node as a child, replacing any child of the same name. Edit a mounted tree through
  /// the Vfs where you can: an edit made here on a directory of a Vfs is seen by its `find`, but
  /// only by walking the tree, until the Vfs next changes the tree itself.
  VfsNode* create(VfsNode node);
  bool remove(std::string_view name);

  /// A memory stream over the file's bytes, which stay owned by their buffer. Throws
  /// `std::bad_variant_access` on a directory.
  [[nodiscard]] std::unique_ptr<Read> open_read() const;

 private:
  friend class Vfs;
  friend class detail::VfsNameIndex;
  friend struct VfsNodeComparator;
  Children& mutable_children();
  /// `create` and `remove` without telling the index: the Vfs keeps it in step itself.
  VfsNode* attach(VfsNode node);
  /// `attach` of a node that has no namesake among the children, where `place` is the first
  /// child not less than it: no search at all.
  VfsNode* attach_at(Children::const_iterator place, VfsNode node);
  /// The same, with the node made in its place from a constructor's arguments.
  template <typename... Args>
  VfsNode* emplace_at(Children::const_iterator place, Args&&... args) {
    return const_cast<VfsNode*>(
        &*std::get<Children>(_m_data).emplace_hint(place, std::forward<Args>(args)...));
  }
  bool detach(std::string_view name);
  /// Turns this file into another of the same name without regard to case, in place: such a
  /// name holds the same place among its siblings and in the search, so neither the set's order
  /// nor the index changes, and no node is freed or made. Only the name's copy may throw, and
  /// then nothing has changed.
  void refill(const detail::VfsNameProbe& name, VfsFileDescriptor dev, std::time_t ts);
  /// Tells the index of the Vfs this directory belongs to, if any, that its tree changed.
  void edited() const noexcept;

  /// Most comparisons of two names are settled by their keys alone. First, so that a search's
  /// step mostly reads the key from the cache line that holds the set's links.
  detail::VfsOrderKey _m_key;
  std::string _m_name;
  std::time_t _m_time;
  std::variant<Children, VfsFileDescriptor> _m_data;
  /// Set on the directories of a Vfs's tree; null on free nodes and files.
  detail::VfsNameIndex* _m_index = nullptr;
};
inline bool VfsNodeComparator::operator()(const VfsNode& a, const VfsNode& b) const noexcept {
  return less(a._m_name, a._m_key, b._m_name, b._m_key);
}
inline bool VfsNodeComparator::operator()(const VfsNode& a, std::string_view b) const noexcept {
  return less(a._m_name, a._m_key, b, detail::VfsOrderKey::of(b));
}
inline bool VfsNodeComparator::operator()(std::string_view a, const VfsNode& b) const noexcept {
  return less(a, detail::VfsOrderKey::of(a), b._m_name, b._m_key);
}
inline bool VfsNodeComparator::operator()(const VfsNode& a, const detail::VfsNameProbe& b) const noexcept {
  return less(a._m_name, a._m_key, b.name, b.key);
}
inline bool VfsNodeComparator::operator()(const detail::VfsNameProbe& a, const VfsNode& b) const noexcept {
  return less(a.name, a.key, b._m_name, b._m_key);
}
}  // namespace skarda
