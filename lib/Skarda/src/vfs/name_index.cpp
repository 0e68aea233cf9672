#include <skarda/compare.h>
#include <skarda/vfs/name_index.h>

#include <utility>
#include <vector>

namespace skarda::detail {
namespace {
std::string_view trimmed(std::string_view name) {
  const auto end = name.find_last_not_of(" \t\n\v\f\r");
  return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

unsigned char lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}
}  // namespace

std::size_t VfsNameIndex::NameHash::operator()(std::string_view name) const {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : name) h = (h ^ lower(c)) * 0x100000001b3u;
  return static_cast<std::size_t>(h);
}

bool VfsNameIndex::NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return iequals(a, b);
}

VfsNode* VfsNameIndex::find(std::string_view name) const {
  const auto it = _m_names.find(trimmed(name));
  return it == _m_names.end() ? nullptr : it->second.node;
}

bool VfsNameIndex::earlier(const Dir* a, const Dir* b) noexcept {
  if (a == b) return false;
  const Dir* x = a;
  const Dir* y = b;
  while (x->depth > y->depth) x = x->parent;
  while (y->depth > x->depth) y = y->parent;
  if (x == y) return a->depth < b->depth;  // an ancestor is searched before its descendants
  while (x->parent != y->parent) {
    x = x->parent;
    y = y->parent;
  }
  return icompare(y->node->name(), x->node->name());  // siblings: the greater name first
}

const VfsNameIndex::Dir* VfsNameIndex::dir_of(const VfsNode& dir) {
  if (&dir == _m_root.node) return &_m_root;
  // Mounts add a directory's children one after another.
  if (_m_last_dir != nullptr && _m_last_dir->node == &dir) return _m_last_dir;
  const auto it = _m_dirs.find(&dir);
  _m_last_dir   = it == _m_dirs.end() ? nullptr : &it->second;
  return _m_last_dir;
}

void VfsNameIndex::reserve(std::size_t more) {
  if (!_m_stale) _m_names.reserve(_m_names.size() + more);
}

void VfsNameIndex::rebuild(VfsNode& root) {
  _m_stale = true;
  _m_names.clear();
  _m_dirs.clear();
  _m_last_dir = nullptr;
  _m_root     = {&root, nullptr, 0};

  // The walk's own order: a directory's children are offered when it is reached, so the first
  // offer for a name is the walk's answer.
  std::vector<const Dir*> stack{&_m_root};
  while (!stack.empty()) {
    const Dir* dir = stack.back();
    stack.pop_back();
    auto& node    = const_cast<VfsNode&>(*dir->node);
    node._m_index = this;
    for (const auto& child : node.children()) {
      auto& c = const_cast<VfsNode&>(child);
      _m_names.try_emplace(c.name(), Entry{&c, dir});
      if (c.type() == VfsNodeType::DIRECTORY)
        stack.push_back(&_m_dirs.try_emplace(&c, Dir{&c, dir, dir->depth + 1}).first->second);
    }
  }
  _m_stale = false;
}

void VfsNameIndex::settle(VfsNode& root) noexcept {
  if (!_m_stale) return;
  try {
    rebuild(root);
  } catch (...) {
    _m_stale = true;
  }
}

void VfsNameIndex::rehome(VfsNode& root) noexcept {
  _m_root.node  = &root;
  root._m_index = this;
}

void VfsNameIndex::offer(VfsNode& node, const Dir* parent) {
  const auto [it, fresh] = _m_names.try_emplace(node.name(), Entry{&node, parent});
  if (!fresh && earlier(parent, it->second.dir)) it->second = {&node, parent};
}

void VfsNameIndex::enter(VfsNode& node, const Dir* parent) {
  offer(node, parent);
  if (node.type() != VfsNodeType::DIRECTORY) return;  // the common case: no work list

  std::vector<std::pair<VfsNode*, const Dir*>> work{{&node, parent}};
  while (!work.empty()) {
    auto [n, in] = work.back();
    work.pop_back();
    if (n != &node) offer(*n, in);
    if (n->type() != VfsNodeType::DIRECTORY) continue;
    n->_m_index  = this;
    const Dir* d = &_m_dirs.try_emplace(n, Dir{n, in, in->depth + 1}).first->second;
    for (const auto& child : n->children()) work.emplace_back(&const_cast<VfsNode&>(child), d);
  }
}

void VfsNameIndex::forget(const VfsNode& node) {
  std::vector<const VfsNode*> work{&node};
  while (!work.empty() && !_m_stale) {
    const VfsNode* n = work.back();
    work.pop_back();
    const auto it = _m_names.find(std::string_view(n->name()));
    if (it != _m_names.end() && it->second.node == n) {
      _m_stale = true;  // the next in line is unknown
      return;
    }
    if (n->type() != VfsNodeType::DIRECTORY) continue;
    if (_m_last_dir != nullptr && _m_last_dir->node == n) _m_last_dir = nullptr;
    _m_dirs.erase(n);
    for (const auto& child : n->children()) work.push_back(&child);
  }
}

VfsNode* VfsNameIndex::add(VfsNode& dir, VfsNode node) {
  VfsNode* placed = dir.attach(std::move(node));
  if (!_m_stale) {
    const Dir* d = dir_of(dir);
    if (d == nullptr) {
      _m_stale = true;
    } else {
      try {
        enter(*placed, d);
      } catch (...) {
        _m_stale = true;
        throw;
      }
    }
  }
  return placed;
}

VfsNode* VfsNameIndex::replace(VfsNode& dir, const VfsNode& old, VfsNode node) {
  if (!_m_stale && old.type() == VfsNodeType::FILE && node.type() == VfsNodeType::FILE) {
    // A file in the place of a file holds the same place in the search.
    const auto it       = _m_names.find(std::string_view(old.name()));
    const bool was_best = it != _m_names.end() && it->second.node == &old;
    const Dir* d        = was_best ? it->second.dir : nullptr;
    if (was_best) _m_names.erase(it);
    dir.detach(old.name());
    VfsNode* placed = dir.attach(std::move(node));
    if (was_best) {
      try {
        _m_names.emplace(placed->name(), Entry{placed, d});
      } catch (...) {
        _m_stale = true;
        throw;
      }
    }
    return placed;
  }
  forget(old);
  dir.detach(old.name());
  return add(dir, std::move(node));
}

bool VfsNameIndex::drop(VfsNode& dir, std::string_view name) {
  const auto& kids = dir.children();
  const auto it    = kids.find(name);
  if (it == kids.end()) return false;
  forget(*it);
  return dir.detach(name);
}
}  // namespace skarda::detail
