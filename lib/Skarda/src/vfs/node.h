#pragma once
#include <skarda/stream.h>
#include <skarda/vfs/file_descriptor.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace skarda {
enum class VfsNodeType : std::uint32_t {
  DIRECTORY = 1,
  FILE      = 2,
};

class VfsNode;

/// Orders nodes by `icompare` on their names; also compares with bare names, so a directory can
/// be searched without building a node.
struct VfsNodeComparator {
  using is_transparent = void;

  bool operator()(const VfsNode& a, const VfsNode& b) const noexcept;
  bool operator()(const VfsNode& a, std::string_view b) const noexcept;
  bool operator()(std::string_view a, const VfsNode& b) const noexcept;
};

/// A directory or a file of the virtual file system. Copying a node copies its subtree; copied
/// file descriptors share their bytes.
class VfsNode {
 public:
  using Children = std::set<VfsNode, VfsNodeComparator>;

  VfsNode(std::string_view name, std::time_t ts);
  VfsNode(std::string_view name, VfsFileDescriptor dev, std::time_t ts);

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
  /// Adds the node as a child, replacing any child of the same name.
  VfsNode* create(VfsNode node);
  bool remove(std::string_view name);

  /// A memory stream over the file's bytes, which stay owned by their buffer. Throws
  /// `std::bad_variant_access` on a directory.
  [[nodiscard]] std::unique_ptr<Read> open_read() const;

 private:
  friend class Vfs;
  Children& mutable_children();

  std::string _m_name;
  std::time_t _m_time;
  std::variant<Children, VfsFileDescriptor> _m_data;
};
}  // namespace skarda
