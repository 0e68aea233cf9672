/*
 * Builds, copies, searches and edits the nodes of a tree, each holding either a sorted set of
 * children or a file's descriptor. A name's order key is stored beside it, so whatever sets the
 * name must set the key too. `create` and `remove` mark the index stale and then use `attach` and
 * `detach`, which leave telling the index to their caller.
 */
#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>
#include <skarda/vfs/name_index.h>
#include <skarda/vfs/node.h>

#include <utility>

namespace skarda {
VfsNode::VfsNode(std::string_view name, std::time_t ts)
    : _m_key(detail::VfsOrderKey::of(name)), _m_name(name), _m_time(ts), _m_data(Children{}) {}

VfsNode::VfsNode(std::string_view name, std::time_t ts, const Children::allocator_type& nodes)
    : _m_key(detail::VfsOrderKey::of(name)), _m_name(name), _m_time(ts), _m_data(Children(nodes)) {}

VfsNode::VfsNode(std::string_view name, VfsFileDescriptor dev, std::time_t ts)
    : _m_key(detail::VfsOrderKey::of(name)), _m_name(name), _m_time(ts), _m_data(std::move(dev)) {}

VfsNode::VfsNode(const detail::VfsNameProbe& name, VfsFileDescriptor dev, std::time_t ts)
    : _m_key(name.key), _m_name(name.name), _m_time(ts), _m_data(std::move(dev)) {}

// The index pointer is left out, so the copy starts with null, and the set's copy picks the heap
// through its allocator.
VfsNode::VfsNode(const VfsNode& other)
    : _m_key(other._m_key), _m_name(other._m_name), _m_time(other._m_time), _m_data(other._m_data) {}

VfsNode::VfsNode(VfsNode&& other) noexcept
    : _m_key(other._m_key),
      _m_name(std::move(other._m_name)),
      _m_time(other._m_time),
      _m_data(std::move(other._m_data)) {
  // A moved-from string holds an unspecified value, so the key is made again from whatever is
  // left, to keep the two in agreement.
  other._m_key = detail::VfsOrderKey::of(other._m_name);
  other.edited();
}

VfsNode& VfsNode::operator=(const VfsNode& other) {
  if (this != &other) {
    // The copy is complete before anything here changes: if it throws, this node is untouched, and
    // `other` may even lie below this node.
    VfsNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

VfsNode& VfsNode::operator=(VfsNode&& other) noexcept {
  if (this != &other) {
    _m_name      = std::move(other._m_name);
    _m_key       = other._m_key;
    _m_time      = other._m_time;
    _m_data      = std::move(other._m_data);
    other._m_key = detail::VfsOrderKey::of(other._m_name);
    other.edited();
    edited();
  }
  return *this;
}

void VfsNode::edited() const noexcept {
  if (_m_index != nullptr) _m_index->mark_stale();
}

const VfsNode::Children& VfsNode::children() const {
  return std::get<Children>(_m_data);
}

VfsNode::Children& VfsNode::mutable_children() {
  return std::get<Children>(_m_data);
}

const VfsNode* VfsNode::child(std::string_view name) const {
  const auto& kids = std::get<Children>(_m_data);
  const detail::VfsNameProbe probe(detail::trim_trailing(name));

  const auto it = kids.lower_bound(probe);
  // `lower_bound` gives the first child not less than the name, which need not match: among "a"
  // and "c", a search for "b" lands on "c".
  if (it == kids.end() || !iequals(it->name(), probe.name)) return nullptr;
  return &*it;
}

VfsNode* VfsNode::child(std::string_view name) {
  // Set elements are const only to guard their order, which hangs on the name alone.
  return const_cast<VfsNode*>(std::as_const(*this).child(name));
}

VfsNode* VfsNode::create(VfsNode node) {
  (void)std::get<Children>(_m_data);  // a file refuses before anything is told
  // Told before the edit, since `attach` may free a namesake and then throw; the index must not go
  // on pointing at it.
  edited();
  return attach(std::move(node));
}

bool VfsNode::remove(std::string_view name) {
  (void)std::get<Children>(_m_data);
  edited();
  return detach(name);
}

VfsNode* VfsNode::attach(VfsNode node) {
  auto& kids = std::get<Children>(_m_data);
  // A set's insert keeps an equal element and drops the new one, so the namesake has to go first.
  if (auto it = kids.find(std::string_view(node.name())); it != kids.end()) kids.erase(it);
  return const_cast<VfsNode*>(&*kids.insert(std::move(node)).first);
}

VfsNode* VfsNode::attach_at(Children::const_iterator place, VfsNode node) {
  return const_cast<VfsNode*>(&*std::get<Children>(_m_data).insert(place, std::move(node)));
}

bool VfsNode::detach(std::string_view name) {
  auto& kids    = std::get<Children>(_m_data);
  const auto it = kids.find(name);
  if (it == kids.end()) return false;
  kids.erase(it);
  return true;
}

void VfsNode::refill(const detail::VfsNameProbe& name, VfsFileDescriptor dev, std::time_t ts) {
  _m_name = name.name;  // a namesake mostly has the same length, and reuses the string's bytes
  _m_key  = name.key;
  _m_time = ts;
  std::get<VfsFileDescriptor>(_m_data) = std::move(dev);
}

std::unique_ptr<Read> VfsNode::open_read() const {
  const auto& file = std::get<VfsFileDescriptor>(_m_data);
  return Read::from(file.memory, file.size);
}
}  // namespace skarda
