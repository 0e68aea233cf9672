/*
 * Rebuilds an object tree from its depth-first listing with an explicit stack of objects whose
 * children are still due. Each turn looks at the top of the stack and either closes it or reads
 * one child, which is then pushed with its own child count. Kept and skipped subtrees go through
 * the same stack, so both consume their entries in the same way. A set of the open objects mirrors
 * the non-null stack entries and serves to detect rings.
 */
#include <skarda/archive.h>
#include <skarda/logger.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/vob_tree.h>

#include <cstdint>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace skarda {
namespace {
constexpr const char* logger_name = "VobTree";

// Relies on the world-object classes having the lowest `ObjectType` values, with this one the
// last; the cast in `read_kept` depends on it.
bool is_world_object(const Object& obj) {
  return static_cast<int>(obj.get_object_type()) <= static_cast<int>(ObjectType::zCZoneVobFarPlaneDefault);
}

/// One object of the walk whose children are still to come; `object` is null in a skipped subtree.
/// A child that consumed no byte ends its parent's list: the next would consume none either.
struct Pending {
  std::shared_ptr<VirtualObject> object;
  std::int32_t children_left;
  std::size_t last_child_at = SIZE_MAX;
};

class TreeWalk {
 public:
  TreeWalk(ReadArchive& r, GameVersion version) : _m_archive(r), _m_version(version) {}

  std::shared_ptr<VirtualObject> run() {
    auto root = read_kept();
    enter(root, read_count(root));

    while (!_m_stack.empty()) {
      Pending& top           = _m_stack.back();
      const std::size_t here = _m_archive.get_stream()->tell();
      // If a child began at offset 500 and the stream is still at 500 when its parent is on top
      // again, the list ends, whatever count remains.
      if (top.children_left <= 0 || detail::at_end(_m_archive) || here == top.last_child_at) {
        leave();
        continue;
      }
      --top.children_left;
      top.last_child_at = here;

      if (top.object == nullptr) {
        // Pushing null again passes the skipped state down to every descendant.
        _m_archive.skip_object(false);
        enter(nullptr, read_count(nullptr));
        continue;
      }

      auto parent = top.object;  // `top` dies with the next push
      auto child  = read_kept();
      // Only open ancestors are refused. With A holding B, a reference to A below B is dropped,
      // while a second reference to a finished object is attached like any other child.
      if (child != nullptr && _m_open.contains(child.get())) {
        Logger::log(LogLevel::WARNING, logger_name,
                    "Object %u refers to an object whose subtree is still being read; dropped",
                    static_cast<unsigned>(child->id));
        child = nullptr;
      }
      const std::int32_t count = read_count(child);
      // Attached before its own children are read, and before `enter` moves the pointer away.
      if (child != nullptr) parent->children.push_back(child);
      enter(std::move(child), count);
    }
    return root;
  }

 private:
  std::shared_ptr<VirtualObject> read_kept() {
    auto obj = _m_archive.read_object(_m_version);
    if (obj == nullptr || !is_world_object(*obj)) return nullptr;
    return std::static_pointer_cast<VirtualObject>(std::move(obj));
  }

  std::int32_t read_count(const std::shared_ptr<VirtualObject>& object) {
    const std::int32_t count = _m_archive.read_int();
    if (count < 0) throw std::length_error("vector::reserve");
    if (object != nullptr) {
      auto& children = object->children;
      // The current size is added because an object met a second time may already have children.
      children.reserve(children.size() + detail::reservable(_m_archive, count));
    }
    return count;
  }

  void enter(std::shared_ptr<VirtualObject> object, std::int32_t count) {
    if (object != nullptr) _m_open.insert(object.get());
    _m_stack.push_back({std::move(object), count});
  }

  void leave() {
    if (_m_stack.back().object != nullptr) _m_open.erase(_m_stack.back().object.get());
    _m_stack.pop_back();
  }

  ReadArchive& _m_archive;
  GameVersion _m_version;
  std::vector<Pending> _m_stack;
  std::unordered_set<const VirtualObject*> _m_open;
};
}  // namespace

std::shared_ptr<VirtualObject> parse_vob_tree(ReadArchive& r, GameVersion version) {
  return TreeWalk(r, version).run();
}
}  // namespace skarda
