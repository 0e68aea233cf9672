/*
 * Builds, merges, searches and prunes the in-memory file tree. Edits go through the name index,
 * obtained from `index()`, so that `find` can answer from it; an index that is not current makes
 * `find` walk the tree instead. Public edits hold a `VfsIndexSettle` guard for their whole
 * duration, also when they end in an exception. Moving a Vfs passes on the tree together with the
 * arena, buffers and index it depends on.
 */
#include <skarda/errors.h>
#include <skarda/vfs.h>

#include <utility>

namespace skarda {
namespace {
/// Calls `fn` for each non-empty component of a '/'-separated path; stops when it returns false.
template <typename Fn>
void for_each_component(std::string_view path, Fn&& fn) {
  while (!path.empty()) {
    const auto slash           = path.find('/');
    const std::string_view cur = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (cur.empty()) continue;
    if (!fn(cur)) return;
  }
}

bool replaces(VfsOverwriteBehavior overwrite, std::time_t incoming, std::time_t existing) {
  switch (overwrite) {
    case VfsOverwriteBehavior::NONE:
      return false;
    case VfsOverwriteBehavior::ALL:
      return true;
    case VfsOverwriteBehavior::NEWER:
      // The setting speaks of the existing node: with incoming 100 and existing 200 the existing
      // one is newer and gives way. Equal times keep it.
      return incoming < existing;
    case VfsOverwriteBehavior::OLDER:
      return incoming > existing;
  }
  return false;
}

}  // namespace

// `_m_nodes` has to be built before `_m_root`, whose allocator points at the arena; the
// declaration order in the class ensures it.
Vfs::Vfs()
    : _m_nodes(std::make_unique<detail::VfsNodeArena>()),
      _m_root("/", -1, node_allocator()),
      _m_index(std::make_unique<detail::VfsNameIndex>()) {
  _m_index->rebuild(_m_root);
}

// The root's subtree changes hands by swapping, so no node of it moves and every pointer into
// it, the index's included, stays good; only the root itself has a new address.
Vfs::Vfs(Vfs&& other) noexcept
    : _m_maps(std::move(other._m_maps)),
      _m_data(std::move(other._m_data)),
      _m_nodes(std::move(other._m_nodes)),
      _m_root(VfsNode::directory("/")),
      _m_index(std::move(other._m_index)) {
  std::swap(_m_root._m_data, other._m_root._m_data);
  _m_root._m_time        = other._m_root._m_time;
  other._m_root._m_index = nullptr;
  if (_m_index != nullptr) _m_index->rehome(_m_root);
}

Vfs& Vfs::operator=(Vfs&& other) noexcept {
  if (this == &other) return *this;
  // The old tree goes before the buffers it points into and the arena it lives in.
  _m_root._m_data = VfsNode::Children{};
  _m_nodes        = std::move(other._m_nodes);
  _m_index        = std::move(other._m_index);
  _m_maps         = std::move(other._m_maps);
  _m_data         = std::move(other._m_data);
  std::swap(_m_root._m_data, other._m_root._m_data);
  _m_root._m_time        = other._m_root._m_time;
  // The index this pointed to was destroyed when `_m_index` was assigned, and `rehome` below is
  // skipped if the other Vfs had none.
  _m_root._m_index       = nullptr;
  other._m_root._m_index = nullptr;
  if (_m_index != nullptr) _m_index->rehome(_m_root);
  return *this;
}

Vfs::~Vfs() = default;

detail::VfsNameIndex& Vfs::index() {
  if (_m_index == nullptr) {  // a moved-from Vfs in use again
    _m_index = std::make_unique<detail::VfsNameIndex>();
    _m_index->rebuild(_m_root);
  }
  return *_m_index;
}

// Once one directory is missing, everything below it is new, so a file in the way is met before
// anything has been created. An empty path returns the root.
VfsNode& Vfs::mkdir(std::string_view path) {
  auto& names = index();
  const detail::VfsIndexSettle settle(names, _m_root);
  VfsNode* node = &_m_root;
  for_each_component(path, [&](std::string_view component) {
    VfsNode* next = node->child(component);
    if (next == nullptr) {
      next = names.add(*node, VfsNode(component, std::time(nullptr), node_allocator()));
    } else if (next->type() != VfsNodeType::DIRECTORY) {
      throw VfsFileExistsError(std::string(component));
    }
    node = next;
    return true;
  });
  return *node;
}

// Gives nullptr when a component is missing or when the path goes on below a file; an empty path
// gives the root.
const VfsNode* Vfs::resolve(std::string_view path) const {
  const VfsNode* node = &_m_root;
  for_each_component(path, [&](std::string_view component) {
    node = node->type() == VfsNodeType::DIRECTORY ? node->child(component) : nullptr;
    return node != nullptr;
  });
  return node;
}

VfsNode* Vfs::resolve(std::string_view path) {
  return const_cast<VfsNode*>(std::as_const(*this).resolve(path));
}

const VfsNode* Vfs::find(std::string_view name) const {
  if (_m_index != nullptr && _m_index->current()) return _m_index->find(name);

  // The tree was edited behind the Vfs's back: the index catches up with its next edit.
  std::vector<const VfsNode*> stack{&_m_root};
  while (!stack.empty()) {
    // A directory's own children are checked before its subdirectories are entered. Those are
    // pushed in order and popped from the back, so of A and B the whole of B is searched before A.
    const VfsNode* dir = stack.back();
    stack.pop_back();
    if (const VfsNode* hit = dir->child(name)) return hit;
    for (const auto& child : dir->children())
      if (child.type() == VfsNodeType::DIRECTORY) stack.push_back(&child);
  }
  return nullptr;
}

VfsNode* Vfs::find(std::string_view name) {
  return const_cast<VfsNode*>(std::as_const(*this).find(name));
}

void Vfs::mount(VfsNode node, std::string_view parent, VfsOverwriteBehavior overwrite) {
  const detail::VfsIndexSettle settle(index(), _m_root);
  mount_nodes(std::move(node), parent, overwrite);
}

// Merges with a work list instead of recursion; each item is a node still to be placed and the
// directory it belongs in. `parent` must already exist as a directory, as it is not created here.
void Vfs::mount_nodes(VfsNode node, std::string_view parent, VfsOverwriteBehavior overwrite) {
  auto& names     = index();
  VfsNode* target = resolve(parent);
  if (target == nullptr) throw VfsNotFoundError(std::string(parent));
  if (target->type() != VfsNodeType::DIRECTORY) throw VfsFileExistsError(std::string(parent));

  std::vector<std::pair<VfsNode, VfsNode*>> work;
  work.emplace_back(std::move(node), target);
  while (!work.empty()) {
    // Moved out before the pop, since the entry is gone afterwards and `emplace_back` below may
    // move the list's storage.
    auto [incoming, dir] = std::move(work.back());
    work.pop_back();

    VfsNode* existing = dir->child(incoming.name());
    if (existing == nullptr) {
      names.add(*dir, std::move(incoming));
    } else if (existing->type() == VfsNodeType::DIRECTORY && incoming.type() == VfsNodeType::DIRECTORY) {
      // Two directories merge whatever `overwrite` says: the existing one keeps its own time, and
      // the incoming children are queued against it one by one. `extract` hands over ownership of
      // elements that a set otherwise exposes as const.
      auto& kids = incoming.mutable_children();
      while (!kids.empty()) work.emplace_back(std::move(kids.extract(kids.begin()).value()), existing);
    } else if (replaces(overwrite, incoming.time(), existing->time())) {
      names.replace(*dir, *existing, std::move(incoming));
    }
  }
}

bool Vfs::remove(std::string_view path) {
  const auto slash = path.rfind('/');
  // For "/x" the parent path is empty and resolves to the root, just as for "x" without a slash.
  VfsNode* parent  = slash == std::string_view::npos ? &_m_root : resolve(path.substr(0, slash));
  if (parent == nullptr || parent->type() != VfsNodeType::DIRECTORY) return false;
  auto& names = index();
  const detail::VfsIndexSettle settle(names, _m_root);
  return names.drop(*parent, slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace skarda
