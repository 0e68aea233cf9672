/*
 * Turns a tree of in-memory items into the bytes of a VDF image. The header setters only record
 * values, while the first call that needs the catalogue flattens the tree into two parallel lists,
 * entries and their data, which `build` then serialises. Items added after that first layout no
 * longer reach the catalogue, so the tree has to be complete before entries are looked up or
 * edited.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/vdf_builder.h>

#include <deque>
#include <stdexcept>

namespace skarda_kit {
VdfItem VdfItem::file(std::string name, std::string_view content) {
  return {std::move(name), false, to_bytes(content), {}};
}

VdfItem VdfItem::dir(std::string name, std::vector<VdfItem> children) {
  return {std::move(name), true, {}, std::move(children)};
}

// Packs the fields without masking them, so each must be within its calendar range or it spills
// into its neighbour. 2009-01-01 00:00:00 gives 29 << 25 | 1 << 21 | 1 << 16 = 0x3A210000.
std::uint32_t dos_time(int year, int month, int day, int hour, int minute, int second) {
  return (std::uint32_t(year - 1980) << 25) | (std::uint32_t(month) << 21) | (std::uint32_t(day) << 16) |
         (std::uint32_t(hour) << 11) | (std::uint32_t(minute) << 5) | std::uint32_t(second / 2);
}

VdfBuilder::VdfBuilder(std::vector<VdfItem> root)
    : _m_root(std::move(root)), _m_signature("PSVDSC_V2.00\n\r\n\r", 16) {
  _m_timestamp = dos_time(2009, 1, 1);
}

VdfBuilder& VdfBuilder::add(VdfItem item) {
  _m_root.push_back(std::move(item));
  return *this;
}
VdfBuilder& VdfBuilder::comment(std::string text) {
  _m_comment = std::move(text);
  return *this;
}
VdfBuilder& VdfBuilder::signature(std::string_view sig) {
  // Cut and padded to exactly 16 bytes, because the header fields that follow have fixed
  // positions.
  _m_signature = std::string(sig.substr(0, 16));
  _m_signature.resize(16, '\0');
  return *this;
}
VdfBuilder& VdfBuilder::flags(std::uint32_t flags) {
  _m_flags = flags;
  return *this;
}
VdfBuilder& VdfBuilder::timestamp(std::uint32_t dos) {
  _m_timestamp = dos;
  return *this;
}
VdfBuilder& VdfBuilder::date(int year, int month, int day, int hour, int minute, int second) {
  return timestamp(dos_time(year, month, day, hour, minute, second));
}
VdfBuilder& VdfBuilder::catalogue_offset_zero() {
  _m_offset_zero = true;
  return *this;
}
VdfBuilder& VdfBuilder::catalogue_offset(std::uint32_t offset) {
  _m_offset_set = true;
  _m_offset     = offset;
  return *this;
}

void VdfBuilder::layout() {
  // Runs once only: a second pass would append every entry again and undo edits made through
  // `entries`.
  if (_m_laid_out) return;
  _m_laid_out = true;

  // SIZE_MAX marks the root list, which has no catalogue entry of its own to receive a child
  // index.
  std::deque<std::pair<const std::vector<VdfItem>*, std::size_t>> pending{{&_m_root, SIZE_MAX}};
  while (!pending.empty()) {
    auto [items, owner] = pending.front();
    pending.pop_front();
    const std::size_t first = _m_entries.size();
    for (const auto& item : *items) {
      VdfRawEntry e;
      e.name       = item.name;
      e.type       = item.directory ? type_directory : 0;
      e.attributes = item.directory ? 0x10 : 0x20;
      e.size       = item.directory ? 0 : static_cast<std::uint32_t>(item.data.size());
      _m_entries.push_back(e);
      _m_data.push_back(item.directory ? std::vector<std::byte>{} : item.data);
      // Remembers the directory's own index, so that its offset can be filled in once its children
      // are placed. A root of directory A (holding x) and file b gives A = 0, b = 1, x = 2, and
      // A's offset becomes 2.
      if (item.directory) pending.emplace_back(&item.children, _m_entries.size() - 1);
    }
    if (owner != SIZE_MAX) _m_entries[owner].offset = static_cast<std::uint32_t>(first);
    // An empty directory adds no entry; without this check the flag would land on an entry of
    // another directory.
    if (_m_entries.size() > first) _m_entries.back().type |= type_last;
  }

  // File offsets count from the start of the image. With three entries the data starts at 296 + 3
  // * 80 = 536, and a 5-byte first file puts the second one at 541.
  std::uint32_t at = header_size + static_cast<std::uint32_t>(_m_entries.size()) * entry_size;
  for (std::size_t i = 0; i < _m_entries.size(); ++i) {
    if (_m_entries[i].type & type_directory) continue;
    _m_entries[i].offset = at;
    at += static_cast<std::uint32_t>(_m_data[i].size());
  }
}

std::vector<VdfRawEntry>& VdfBuilder::entries() {
  layout();
  return _m_entries;
}

std::size_t VdfBuilder::index_of(std::string_view name) {
  layout();
  for (std::size_t i = 0; i < _m_entries.size(); ++i)
    if (_m_entries[i].name == name) return i;
  throw std::out_of_range("no catalogue entry named " + std::string(name));
}

VdfBuilder& VdfBuilder::point_directory_at(std::size_t entry, std::uint32_t child_index) {
  entries().at(entry).offset = child_index;
  return *this;
}
VdfBuilder& VdfBuilder::clear_last(std::size_t entry) {
  entries().at(entry).type &= ~type_last;
  return *this;
}
VdfBuilder& VdfBuilder::data_beyond_end(std::size_t entry) {
  layout();
  _m_beyond_end.insert(entry);
  return *this;
}
VdfBuilder& VdfBuilder::truncate(std::size_t size) {
  _m_truncate = size;
  return *this;
}

std::vector<std::byte> VdfBuilder::build() {
  layout();
  std::size_t total   = header_size + _m_entries.size() * entry_size;
  std::uint32_t files = 0, data_size = 0;
  for (std::size_t i = 0; i < _m_entries.size(); ++i) {
    if (_m_entries[i].type & type_directory) continue;
    ++files;
    // Counts the real data, not the entry's size field, so an edited size leaves the header's
    // total alone.
    data_size += static_cast<std::uint32_t>(_m_data[i].size());
  }
  total += data_size;

  ByteWriter w;
  // Stopping at 255 characters leaves room for at least one 0x1A byte in the 256-byte field.
  std::string comment = _m_comment.substr(0, 255);
  w.text(comment).pad_to(256, 0x1A);
  w.text(_m_signature);
  w.u32(static_cast<std::uint32_t>(_m_entries.size()));
  w.u32(files);
  w.u32(_m_timestamp);
  w.u32(data_size);
  w.u32(_m_offset_zero ? 0 : _m_offset_set ? _m_offset : header_size);
  w.u32(_m_flags);

  for (std::size_t i = 0; i < _m_entries.size(); ++i) {
    const auto& e = _m_entries[i];
    w.fixed(e.name, 64, ' ');
    // `total` is the image length before any truncation, so data of one byte or more placed there
    // runs past the end.
    w.u32(_m_beyond_end.count(i) ? static_cast<std::uint32_t>(total) : e.offset);
    w.u32(e.size);
    w.u32(e.type);
    w.u32(e.attributes);
  }
  for (const auto& data : _m_data) w.bytes(data);

  auto image = w.take();
  if (image.size() > _m_truncate) image.resize(_m_truncate);
  return image;
}
}  // namespace skarda_kit
