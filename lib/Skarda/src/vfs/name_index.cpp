#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>
#include <skarda/vfs/name_index.h>

#include <bit>
#include <utility>
#include <vector>

namespace skarda::detail {
VfsNameIndex::Slot* VfsNameIndex::slot_of(std::string_view name, std::uint64_t hash) const noexcept {
  if (_m_slots.empty()) return nullptr;
  const std::size_t mask = _m_slots.size() - 1;
  auto* slots            = const_cast<Slot*>(_m_slots.data());
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots[i];
    if (slot.node == nullptr || (slot.hash == hash && iequals(slot.node->name(), name))) return &slot;
  }
}

void VfsNameIndex::make_room(std::size_t count) {
  if (count * 2 <= _m_slots.size()) return;
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(count * 2, 16));
  if (wanted <= _m_slots.size()) return;
  std::vector<Slot> old(wanted);
  old.swap(_m_slots);
  const std::size_t mask = wanted - 1;
  for (const Slot& slot : old) {
    if (slot.node == nullptr) continue;
    std::size_t i = slot.hash & mask;
    while (_m_slots[i].node != nullptr) i = (i + 1) & mask;
    _m_slots[i] = slot;
  }
}

VfsNode* VfsNameIndex::find(std::string_view name) const {
  name             = trim_trailing(name);
  const Slot* slot = slot_of(name, folded_hash(name));
  return slot == nullptr ? nullptr : slot->node;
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
  if (!_m_stale) make_room(_m_used + more);
}

void VfsNameIndex::rebuild(VfsNode& root) {
  _m_stale = true;
  _m_slots.clear();
  _m_used = 0;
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
      auto& c             = const_cast<VfsNode&>(child);
      const auto hash     = folded_hash(c.name());
      make_room(_m_used + 1);
      Slot* slot          = slot_of(c.name(), hash);
      if (slot->node == nullptr) {
        *slot = {hash, &c, dir};
        ++_m_used;
      }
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
  const auto hash = folded_hash(node.name());
  make_room(_m_used + 1);
  Slot* slot = slot_of(node.name(), hash);
  if (slot->node == nullptr) {
    *slot = {hash, &node, parent};
    ++_m_used;
  } else if (earlier(parent, slot->dir)) {
    slot->node = &node;
    slot->dir  = parent;
  }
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
    const Slot* slot = slot_of(n->name(), folded_hash(n->name()));
    if (slot != nullptr && slot->node == n) {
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
  return index_placed(dir, dir.attach(std::move(node)));
}

VfsNode* VfsNameIndex::add_at(VfsNode& dir, VfsNode::Children::const_iterator place, VfsNode node) {
  return index_placed(dir, dir.attach_at(place, std::move(node)));
}

VfsNode* VfsNameIndex::index_placed(VfsNode& dir, VfsNode* placed) {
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
    // A file in the place of a file holds the same place in the search, and its name hashes alike.
    Slot* slot          = slot_of(old.name(), folded_hash(old.name()));
    const bool was_best = slot != nullptr && slot->node == &old;
    dir.detach(old.name());
    VfsNode* placed = nullptr;
    try {
      placed = dir.attach(std::move(node));
    } catch (...) {
      _m_stale = true;  // the slot would name the node just destroyed
      throw;
    }
    if (was_best) slot->node = placed;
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
