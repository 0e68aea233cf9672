#include <skarda/compare.h>
#include <skarda/vfs/name_index.h>
#include <skarda/vfs/node.h>

#include <utility>

namespace skarda {
bool VfsNodeComparator::operator()(const VfsNode& a, const VfsNode& b) const noexcept {
  return icompare(a.name(), b.name());
}
bool VfsNodeComparator::operator()(const VfsNode& a, std::string_view b) const noexcept {
  return icompare(a.name(), b);
}
bool VfsNodeComparator::operator()(std::string_view a, const VfsNode& b) const noexcept {
  return icompare(a, b.name());
}

VfsNode::VfsNode(std::string_view name, std::time_t ts) : _m_name(name), _m_time(ts), _m_data(Children{}) {}

VfsNode::VfsNode(std::string_view name, VfsFileDescriptor dev, std::time_t ts)
    : _m_name(name), _m_time(ts), _m_data(std::move(dev)) {}

VfsNode::VfsNode(const VfsNode& other)
    : _m_name(other._m_name), _m_time(other._m_time), _m_data(other._m_data) {}

VfsNode::VfsNode(VfsNode&& other) noexcept
    : _m_name(std::move(other._m_name)), _m_time(other._m_time), _m_data(std::move(other._m_data)) {
  other.edited();
}

VfsNode& VfsNode::operator=(const VfsNode& other) {
  if (this != &other) {
    VfsNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

VfsNode& VfsNode::operator=(VfsNode&& other) noexcept {
  if (this != &other) {
    _m_name = std::move(other._m_name);
    _m_time = other._m_time;
    _m_data = std::move(other._m_data);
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
  const auto end   = name.find_last_not_of(" \t\n\v\f\r");
  name             = end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);

  const auto it = kids.lower_bound(name);
  if (it == kids.end() || !iequals(it->name(), name)) return nullptr;
  return &*it;
}

VfsNode* VfsNode::child(std::string_view name) {
  // Set elements are const only to guard their order, which hangs on the name alone.
  return const_cast<VfsNode*>(std::as_const(*this).child(name));
}

VfsNode* VfsNode::create(VfsNode node) {
  (void)std::get<Children>(_m_data);  // a file refuses before anything is told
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
  if (auto it = kids.find(std::string_view(node.name())); it != kids.end()) kids.erase(it);
  return const_cast<VfsNode*>(&*kids.insert(std::move(node)).first);
}

bool VfsNode::detach(std::string_view name) {
  auto& kids    = std::get<Children>(_m_data);
  const auto it = kids.find(name);
  if (it == kids.end()) return false;
  kids.erase(it);
  return true;
}

std::unique_ptr<Read> VfsNode::open_read() const {
  const auto& file = std::get<VfsFileDescriptor>(_m_data);
  return Read::from(file.memory, file.size);
}
}  // namespace skarda
