/*
 * Answers a name lookup over a whole directory tree from one hash table, without walking it. For
 * each case-folded name the table keeps the node that a depth-first walk would meet first.
 * Directories are numbered in a list with their parent and depth, which lets a node added later be
 * ranked against the current holder of its name. Removing a holder, or failing halfway, marks the
 * index stale; find does not check this, so settle has to run before lookups are relied on again.
 */
#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>
#include <skarda/vfs/name_index.h>

#include <bit>
#include <utility>
#include <vector>

namespace skarda::detail {
// Linear probing from the tag's low bits; returns the slot holding the name or the empty one where
// it would go, and null only when there is no table. The loop ends because make_room keeps at
// least half the slots empty.
VfsNameIndex::Slot* VfsNameIndex::slot_of(std::string_view name, std::uint64_t hash) const noexcept {
  if (_m_slots.empty()) return nullptr;
  const std::size_t mask  = _m_slots.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  auto* slots             = const_cast<Slot*>(_m_slots.data());
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    Slot& slot = slots[i];
    if (slot.node == nullptr || (slot.tag == tag && folded_equal(slot.node->name(), name))) return &slot;
  }
}

// Sizes are powers of two, so that a mask can replace the remainder. The first entry gives 16
// slots; a ninth needs 18, which rounds up to 32.
void VfsNameIndex::make_room(std::size_t count) {
  if (count * 2 <= _m_slots.size()) return;
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(count * 2, 16));
  if (wanted <= _m_slots.size()) return;
  // Allocated before the swap, so a failed allocation leaves the table as it was.
  std::vector<Slot> old(wanted);
  old.swap(_m_slots);
  const std::size_t mask = wanted - 1;
  for (const Slot& slot : old) {
    if (slot.node == nullptr) continue;
    // The stored tag is enough to place an entry again, and names in the table are already
    // distinct, so none are compared.
    std::size_t i = slot.tag & mask;
    while (_m_slots[i].node != nullptr) i = (i + 1) & mask;
    _m_slots[i] = slot;
  }
}

VfsNode* VfsNameIndex::find(std::string_view name) const {
  name             = trim_trailing(name);
  const Slot* slot = slot_of(name, folded_hash(name));
  return slot == nullptr ? nullptr : slot->node;
}

// Whether directory a comes before b in the walk. The deeper one climbs to the other's depth, then
// both climb until they share a parent: depths 3 and 1 mean two steps up for the first.
bool VfsNameIndex::earlier(std::uint32_t a, std::uint32_t b) const noexcept {
  if (a == b) return false;
  const Dir* dirs = _m_dir_list.data();
  std::uint32_t x = a;
  std::uint32_t y = b;
  while (dirs[x].depth > dirs[y].depth) x = dirs[x].parent;
  while (dirs[y].depth > dirs[x].depth) y = dirs[y].parent;
  if (x == y) return dirs[a].depth < dirs[b].depth;  // an ancestor is searched before its descendants
  while (dirs[x].parent != dirs[y].parent) {
    x = dirs[x].parent;
    y = dirs[y].parent;
  }
  return icompare(dirs[y].node->name(), dirs[x].node->name());  // siblings: the greater name first
}

std::uint32_t VfsNameIndex::dir_of(const VfsNode& dir) {
  // The root is entry 0 of the list and has no key in the map, so it is tested apart.
  if (!_m_dir_list.empty() && &dir == _m_dir_list[0].node) return 0;
  // Mounts add a directory's children one after another.
  if (&dir == _m_last_node) return _m_last_dir;
  const auto it = _m_dirs.find(&dir);
  if (it == _m_dirs.end()) return no_dir;
  _m_last_node = &dir;
  _m_last_dir  = it->second;
  return _m_last_dir;
}

std::uint32_t VfsNameIndex::new_dir(const VfsNode& dir, std::uint32_t parent) {
  const auto [it, added] = _m_dirs.try_emplace(&dir, std::uint32_t(_m_dir_list.size()));
  if (added) {
    try {
      _m_dir_list.push_back({&dir, parent, _m_dir_list[parent].depth + 1});
    } catch (...) {
      // Takes the number back, or the map would name a list entry that was never made.
      _m_dirs.erase(it);
      throw;
    }
  }
  return it->second;
}

// Skipped while stale, as a rebuild clears the table anyway.
void VfsNameIndex::reserve(std::size_t more) {
  if (!_m_stale) make_room(_m_used + more);
}

void VfsNameIndex::rebuild(VfsNode& root) {
  // Set first and cleared last, so an exception anywhere between leaves the index marked for
  // another rebuild.
  _m_stale = true;
  _m_slots.clear();
  _m_used = 0;
  _m_dirs.clear();
  _m_dir_list.clear();
  _m_last_node = nullptr;
  _m_last_dir  = no_dir;
  _m_dir_list.push_back({&root, no_dir, 0});

  // The walk's own order: a directory's children are offered when it is reached, so the first
  // offer for a name is the walk's answer.
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t dir = stack.back();
    stack.pop_back();
    auto& node    = const_cast<VfsNode&>(*_m_dir_list[dir].node);
    node._m_index = this;
    for (const auto& child : node.children()) {
      auto& c         = const_cast<VfsNode&>(child);
      const auto hash = folded_hash(c.name());
      // Must come before the slot is looked up: growing moves the slots, and an empty table would
      // give null.
      make_room(_m_used + 1);
      Slot* slot = slot_of(c.name(), hash);
      if (slot->node == nullptr) {
        *slot = {tag_of(hash), dir, &c};
        ++_m_used;
      }
      if (c.type() == VfsNodeType::DIRECTORY) stack.push_back(new_dir(c, dir));
    }
  }
  _m_stale = false;
}

// A failed rebuild is swallowed here; the index stays stale and the next call tries again.
void VfsNameIndex::settle(VfsNode& root) noexcept {
  if (!_m_stale) return;
  try {
    rebuild(root);
  } catch (...) {
    _m_stale = true;
  }
}

// Only entry 0 holds the root's address, so changing it is enough for the directory numbers to
// stay valid.
void VfsNameIndex::rehome(VfsNode& root) noexcept {
  if (!_m_dir_list.empty()) _m_dir_list[0].node = &root;
  root._m_index = this;
}

void VfsNameIndex::offer(VfsNode& node, std::uint32_t parent, std::uint64_t hash) {
  make_room(_m_used + 1);
  Slot* slot = slot_of(node.name(), hash);
  if (slot->node == nullptr) {
    *slot = {tag_of(hash), parent, &node};
    ++_m_used;
  } else if (earlier(parent, slot->dir)) {
    slot->node = &node;
    slot->dir  = parent;
  }
}

// Indexes a node and everything below it. The order of the work list does not matter, since offer
// ranks each node by its directory.
void VfsNameIndex::enter(VfsNode& node, std::uint32_t parent, std::uint64_t hash) {
  offer(node, parent, hash);
  if (node.type() != VfsNodeType::DIRECTORY) return;  // the common case: no work list

  std::vector<std::pair<VfsNode*, std::uint32_t>> work{{&node, parent}};
  while (!work.empty()) {
    auto [n, in] = work.back();
    work.pop_back();
    if (n != &node) offer(*n, in, folded_hash(n->name()));
    if (n->type() != VfsNodeType::DIRECTORY) continue;
    n->_m_index           = this;
    // Numbered before its children are queued, because ranking them follows the parent chain
    // through this entry.
    const std::uint32_t d = new_dir(*n, in);
    for (const auto& child : n->children()) work.emplace_back(&const_cast<VfsNode&>(child), d);
  }
}

// Needs the subtree still attached, as it reads names and children. If no node in it holds a slot,
// the table stays valid and only the directory keys go.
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
    if (_m_last_node == n) {
      _m_last_node = nullptr;
      _m_last_dir  = no_dir;
    }
    // The list entry remains, so the numbers of other directories do not shift.
    _m_dirs.erase(n);
    for (const auto& child : n->children()) work.push_back(&child);
  }
}

VfsNode* VfsNameIndex::add(VfsNode& dir, VfsNode node) {
  // Hashed before the move takes the name away.
  const std::uint64_t hash = folded_hash(node.name());
  return index_placed(dir, dir.attach(std::move(node)), hash);
}

VfsNode* VfsNameIndex::add_at(VfsNode& dir, VfsNode::Children::const_iterator place, std::uint64_t hash,
                              VfsNode node) {
  return index_placed(dir, dir.attach_at(place, std::move(node)), hash);
}

VfsNode* VfsNameIndex::index_placed(VfsNode& dir, VfsNode* placed, std::uint64_t hash) {
  if (!_m_stale) {
    const std::uint32_t d = dir_of(dir);
    if (d == no_dir) {
      _m_stale = true;
    } else {
      try {
        enter(*placed, d, hash);
      } catch (...) {
        // The node is already in the tree but perhaps only partly indexed, so a rebuild has to
        // finish the work.
        _m_stale = true;
        throw;
      }
    }
  }
  return placed;
}

VfsNode* VfsNameIndex::replace(VfsNode& dir, const VfsNode& old, VfsNode node) {
  // A file replacing a file is refilled in place: its address stays the same, so a slot pointing
  // to it remains good and no rebuild is needed.
  if (old.type() == VfsNodeType::FILE && node.type() == VfsNodeType::FILE) {
    auto& target = const_cast<VfsNode&>(old);
    target.refill(VfsNameProbe(node.name()), std::move(std::get<VfsFileDescriptor>(node._m_data)),
                  node.time());
    return &target;
  }
  forget(old);
  dir.detach(old.name());
  return add(dir, std::move(node));
}

bool VfsNameIndex::drop(VfsNode& dir, std::string_view name) {
  const auto& kids = dir.children();
  const auto it    = kids.find(name);
  if (it == kids.end()) return false;
  // Before detach, while the node can still be read.
  forget(*it);
  return dir.detach(name);
}
}  // namespace skarda::detail
