/*
 * Mounts VDF archives into the tree and converts between DOS and Unix times. The `mount_disk`
 * overloads differ in where the bytes come from and who keeps them; `mount_disk_bytes` then reads
 * the header and `CatalogueWalk` adds the entries. File nodes point into the archive's bytes
 * instead of copying them, so those bytes must outlive the nodes. That is why `mounted_any`
 * travels through the calls: it tells a caller, even after an exception, whether its buffer must
 * be kept.
 */
#include <skarda/compare.h>
#include <skarda/errors.h>
#include <skarda/host_path.h>
#include <skarda/logger.h>
#include <skarda/stream/host_file.h>
#include <skarda/vfs.h>
#include <skarda/vfs/name_fold.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace skarda {
namespace {
constexpr std::size_t header_size     = 296;
constexpr std::size_t entry_size      = 80;
constexpr std::size_t entry_name_size = 64;

// Two independent bits of the type field: 0xC0000000 is a directory that is also the last entry of
// its parent.
constexpr std::uint32_t type_directory = 0x80000000u;
constexpr std::uint32_t type_last      = 0x40000000u;

// Copied rather than cast because `p` need not be aligned; the value is taken in the machine's own
// byte order.
std::uint32_t u32_at(const std::byte* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The result is a view into the archive's bytes, not a copy, and does not rely on a terminating
// zero: a name may fill all 64 bytes.
std::string_view trimmed_name(const std::byte* p) {
  return detail::trim_trailing(std::string_view(reinterpret_cast<const char*>(p), entry_name_size));
}

/// The first child of `dir` not less than `name`. Archives list a directory's entries in order
/// as a rule, so a name past the last child is tried first and costs one comparison.
VfsNode::Children::const_iterator place_of(const VfsNode::Children& kids, const detail::VfsNameProbe& name) {
  // The empty test has to come first, as `rbegin` of an empty set must not be read.
  if (kids.empty() || kids.key_comp()(*kids.rbegin(), name)) return kids.end();
  return kids.lower_bound(name);
}

// `incoming` is here the time in the archive's header, shared by all of its entries, so within one
// mount the answer varies just with `existing`.
bool replaces(VfsOverwriteBehavior overwrite, std::time_t incoming, std::time_t existing) {
  switch (overwrite) {
    case VfsOverwriteBehavior::NONE:
      return false;
    case VfsOverwriteBehavior::ALL:
      return true;
    case VfsOverwriteBehavior::NEWER:
      return incoming < existing;
    case VfsOverwriteBehavior::OLDER:
      return incoming > existing;
  }
  return false;
}

[[noreturn]] void refuse(const std::string& damage) {
  throw VfsBrokenDiskError::damaged_catalogue(damage);
}

/// Walks the catalogue with an explicit stack. Every entry must lie wholly inside the archive
/// and is handled at most once, so a damaged catalogue ends in a refusal, never a loop.
class CatalogueWalk {
 public:
  CatalogueWalk(const std::byte* bytes, std::size_t size, std::uint64_t catalogue, std::time_t time,
                VfsOverwriteBehavior overwrite, bool& mounted_any, detail::VfsNameIndex& names,
                VfsNode::Children::allocator_type nodes)
      : _m_names(names),
        _m_nodes(nodes),
        _m_bytes(bytes),
        _m_size(size),
        _m_catalogue(catalogue),
        _m_time(time),
        _m_overwrite(overwrite),
        _m_mounted_any(mounted_any) {
    // One flag for each whole entry that fits behind the catalogue's start: 1000 bytes with the
    // catalogue at 296 give 704 / 80 = 8. With the catalogue outside the archive it stays empty
    // and `run` refuses before using it.
    if (_m_catalogue < _m_size) _m_seen.resize((_m_size - _m_catalogue) / entry_size, false);
  }

  void run(VfsNode& root) {
    if (_m_catalogue + entry_size > _m_size)
      refuse("catalogue at offset " + std::to_string(_m_catalogue) + " lies outside the archive of " +
             std::to_string(_m_size) + " bytes");

    // The root's entries begin at index 0. A subdirectory pushed by `step` lies on top, so it is
    // read to its end before its parent goes on.
    _m_stack.push_back({&root, 0, "/", 0});
    while (!_m_stack.empty()) {
      Frame& frame = _m_stack.back();
      // Checked here rather than popped inside `step`, because the last entry of a directory may
      // itself have pushed a subdirectory on top.
      if (frame.done) {
        _m_stack.pop_back();
        continue;
      }
      step(frame);
    }
  }

 private:
  // One directory being read. Its entries lie one after another in the catalogue, and `index` is
  // the next to read; `first` holds until one has been read and picks the wording of a refusal.
  // The root has depth 0.
  struct Frame {
    VfsNode* dir;
    std::uint64_t index;
    std::string name;
    std::size_t depth;
    bool first = true;
    bool done  = false;
  };

  void step(Frame& frame) {
    const std::uint64_t index = frame.index++;
    const std::uint64_t at    = _m_catalogue + index * entry_size;
    // In 64 bits neither the product nor the sum can wrap, as a start index comes from a 32-bit
    // field. Passing this test also keeps `index` within `_m_seen`: in the 1000-byte example,
    // entry 7 ends at 936 and entry 8 would end at 1016.
    if (at + entry_size > _m_size) {
      if (frame.first)
        refuse("directory '" + frame.name + "' points at entry " + std::to_string(index) +
               " outside the archive");
      refuse("directory '" + frame.name + "' runs off the end of the archive without a last entry");
    }
    // This catches more than loops: two directories that share an entry are refused as well.
    if (_m_seen[index])
      refuse("catalogue entry " + std::to_string(index) + " is reached twice (directory '" + frame.name +
             "' loops)");
    _m_seen[index] = true;
    frame.first    = false;

    const std::byte* entry      = _m_bytes + at;
    const std::string_view name = trimmed_name(entry);
    // For a file this is a byte offset into the archive, for a directory the index of its first
    // catalogue entry.
    const std::uint32_t where   = u32_at(entry + 64);
    const std::uint32_t size    = u32_at(entry + 68);
    const std::uint32_t type    = u32_at(entry + 72);
    const bool is_dir           = (type & type_directory) != 0;
    const bool is_last          = (type & type_last) != 0;
    // Set before the entry is handled, because the code below returns early in places and `frame`
    // cannot be used after the stack grows.
    if (is_last) frame.done = true;

    const std::uint64_t hash = _m_names.expect(name);
    const detail::VfsNameProbe probe(name);
    VfsNode* dir     = frame.dir;
    const auto& kids = dir->children();
    // `place` serves twice: to look for an existing node of this name and, if there is none, as
    // the position handed to the insertion. Nothing may change `kids` in between.
    const auto place = place_of(kids, probe);
    VfsNode* existing =
        place != kids.end() && iequals(place->name(), name) ? const_cast<VfsNode*>(&*place) : nullptr;
    if (Logger::level() >= LogLevel::TRACE)
      Logger::log(LogLevel::TRACE, "Vfs",
                  "Parsing node name='%.*s' offset=%x size=%x dir=%d last=%d existing='%s'", int(name.size()),
                  name.data(), where, size, is_dir ? 1 : 0, is_last ? 1 : 0,
                  existing != nullptr ? existing->name().c_str() : "(NIL)");

    if (is_dir) {
      VfsNode* target = existing;
      if (existing != nullptr && existing->type() != VfsNodeType::DIRECTORY) {
        // Returning before the push is what skips the subtree: the entries it points to are not
        // visited from here.
        if (!replaces(_m_overwrite, _m_time, existing->time())) return;  // the file stays, subtree skipped
        // No frame on the stack refers to `existing` or anything below it, since the current frame
        // is the top one and stands for its parent. Replacing it therefore leaves no frame with a
        // dangling `dir`.
        target         = _m_names.replace(*dir, *existing, VfsNode(name, _m_time, _m_nodes));
        _m_mounted_any = true;
      }
      if (target == nullptr) {
        target         = _m_names.add_at(*dir, place, hash, VfsNode(name, _m_time, _m_nodes));
        _m_mounted_any = true;
      }
      // With the root at depth 0, a directory at depth 256 is still entered and one at 257 is
      // refused.
      if (frame.depth + 1 > Vfs::max_disk_depth)
        refuse("directory '" + std::string(name) + "' nests deeper than " +
               std::to_string(Vfs::max_disk_depth) + " levels");
      // `frame` may move when the stack grows; nothing of it is used after this.
      _m_stack.push_back({target, where, std::string(name), frame.depth + 1});
      return;
    }

    // The offset is widened before the addition: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits
    // and pass. As this comes before the overwrite rule, such an entry leaves an existing node
    // untouched.
    if (std::uint64_t(where) + size > _m_size) return;  // data beyond the end: skipped silently
    if (existing == nullptr) {
      _m_names.emplace_at(*dir, place, hash, probe, VfsFileDescriptor(_m_bytes + where, size), _m_time);
    } else {
      if (!replaces(_m_overwrite, _m_time, existing->time())) return;
      // A file standing in the way is given new contents in place, whereas a directory gives up
      // its node and with it everything below.
      if (existing->type() == VfsNodeType::FILE)
        _m_names.refill(*existing, probe, VfsFileDescriptor(_m_bytes + where, size), _m_time);
      else
        _m_names.replace(*dir, *existing,
                         VfsNode::file(name, VfsFileDescriptor(_m_bytes + where, size), _m_time));
    }
    _m_mounted_any = true;
  }

  detail::VfsNameIndex& _m_names;
  VfsNode::Children::allocator_type _m_nodes;
  const std::byte* _m_bytes;
  std::size_t _m_size;
  std::uint64_t _m_catalogue;
  std::time_t _m_time;
  VfsOverwriteBehavior _m_overwrite;
  // Refers to the caller's variable, so what was recorded is still there after a refusal has
  // unwound the walk.
  bool& _m_mounted_any;
  std::vector<bool> _m_seen;
  std::vector<Frame> _m_stack;
};
}  // namespace

// From the low bits up: 5 bits of seconds halved, 6 of minutes, 5 of hours, 5 of day, 4 of month
// and 7 of years since 1980. 0x28216000 gives 1 January 2000, 12:00:00 local time. `mktime`
// normalises fields out of range, so 0 becomes 30 November 1979.
std::time_t vfs_dos_to_unix_time(std::uint32_t dos) noexcept {
  std::tm t{};
  t.tm_sec   = static_cast<int>((dos & 0x1F) * 2);
  t.tm_min   = static_cast<int>((dos >> 5) & 0x3F);
  t.tm_hour  = static_cast<int>((dos >> 11) & 0x1F);
  t.tm_mday  = static_cast<int>((dos >> 16) & 0x1F);
  t.tm_mon   = static_cast<int>((dos >> 21) & 0x0F) - 1;
  t.tm_year  = static_cast<int>(dos >> 25) + 80;
  t.tm_isdst = 0;
  return std::mktime(&t);
}

std::uint32_t vfs_unix_to_dos_time(std::time_t ts) noexcept {
  // The inverse of the reader's mktime with daylight saving off: the fields are local standard
  // time, so shift by the zone's standard offset and split the result as if it were UTC.
  tzset();
  const std::time_t local_standard = ts - timezone;
  // Split by the standard calendar, which every platform has (gmtime_r is POSIX only).
  const std::chrono::sys_seconds at{std::chrono::seconds(local_standard)};
  // Rounding down, not towards zero, keeps the time of day between 0 and 24 hours for dates before
  // 1970 too.
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{at - day};
  const int full_year = int(date.year());
  // Years before 1980 do not fit the field and are stored as 1980, with month and day kept.
  // Halving the seconds below turns 13 into 6, which reads back as 12.
  const auto year     = static_cast<std::uint32_t>(full_year < 1980 ? 0 : full_year - 1980);
  return (year << 25) | (std::uint32_t(unsigned(date.month())) << 21) |
         (std::uint32_t(unsigned(date.day())) << 16) | (std::uint32_t(time.hours().count()) << 11) |
         (std::uint32_t(time.minutes().count()) << 5) | (std::uint32_t(time.seconds().count()) / 2);
}

void Vfs::mount_disk(const std::filesystem::path& archive, VfsOverwriteBehavior overwrite, VfsDiskLoad load) {
  if (load == VfsDiskLoad::MAP) {
    std::string why_not;
    auto mapping = detail::MappedFile::map(archive, why_not);
    if (mapping.mapped()) {
      _m_maps.reserve(_m_maps.size() + 1);  // so that keeping it cannot fail once nodes point into it
      bool mounted_any = false;
      try {
        mount_disk_bytes(mapping.data(), mapping.size(), overwrite, mounted_any);
      } catch (...) {
        // Without a mounted node the mapping is left to the local object and goes away with it as
        // the exception leaves.
        if (mounted_any) _m_maps.push_back(std::move(mapping));
        throw;
      }
      _m_maps.push_back(std::move(mapping));
      return;
    }
    Logger::log(LogLevel::DEBUG, "Vfs", "Reading archive \"%s\" whole: %s", host_path_utf8(archive).c_str(),
                why_not.c_str());
  }

  detail::HostFile file(archive);
  const std::size_t size = file.size();
  // The buffer joins `_m_data` before parsing, so nodes mounted ahead of a failure keep valid
  // bytes without a handler here, and `mounted_any` can be ignored. Its contents are uninitialised
  // until `read_into` fills them.
  _m_data.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
  const std::byte* bytes = _m_data.back().get();
  file.read_into(_m_data.back().get());

  bool mounted_any = false;
  mount_disk_bytes(bytes, size, overwrite, mounted_any);
}

void Vfs::mount_disk(Read* stream, VfsOverwriteBehavior overwrite) {
  // The stream is measured and read from its beginning, wherever it stood before.
  stream->seek(0, Whence::END);
  const std::size_t size = stream->tell();
  stream->seek(0, Whence::BEG);
  // This form zeroes the buffer, so a tail that a short read leaves unfilled holds zeros.
  auto buffer = std::make_unique<std::byte[]>(size);
  stream->read(buffer.get(), size);

  bool mounted_any = false;
  try {
    mount_disk_bytes(buffer.get(), size, overwrite, mounted_any);
  } catch (...) {
    // Nodes mounted before the failure point into the buffer: it must then stay.
    if (mounted_any) _m_data.push_back(std::move(buffer));
    throw;
  }
  _m_data.push_back(std::move(buffer));
}

void Vfs::mount_disk(const std::byte* bytes, std::size_t size, VfsOverwriteBehavior overwrite) {
  bool mounted_any = false;
  mount_disk_bytes(bytes, size, overwrite, mounted_any);
}

// Reads the header, which starts with 256 bytes that are skipped, and refuses a zipped volume or
// an unknown signature before the tree is touched. Unknown flags merely log a warning.
void Vfs::mount_disk_bytes(const std::byte* bytes, std::size_t size, VfsOverwriteBehavior overwrite,
                           bool& mounted_any) {
  auto r = Read::from(bytes, size);
  r->seek(256, Whence::BEG);
  char signature[16]{};
  r->read(signature, sizeof signature);
  const std::uint32_t entries = r->read_uint();
  (void)r->read_uint();  // files
  const std::time_t time = vfs_dos_to_unix_time(r->read_uint());
  (void)r->read_uint();  // data size
  std::uint64_t catalogue   = r->read_uint();
  const std::uint32_t flags = r->read_uint();

  if (flags == VFS_VOLUME_FLAG_ZIPPED)
    throw VfsBrokenDiskError(
        "Detected compressed VDF (build Skarda with SR_ENABLE_ZIPPED_VDF=ON to enable support)");
  if (flags != VFS_VOLUME_FLAG_NORMAL)
    Logger::log(LogLevel::WARNING, "Vfs", "Unknown volume flags: 0x%X (%u), assuming uncompressed", flags,
                flags);

  const std::string_view sig(signature, sizeof signature);
  if (sig == VFS_DISK_SIGNATURE_VDFSTOOL) {
    Logger::log(LogLevel::INFO, "Vfs", "VDFS tool disk detected");
  } else if (sig == VFS_DISK_SIGNATURE_Q1) {
    Logger::log(LogLevel::DEBUG, "Vfs", "Morrak 1 disk detected");
  } else if (sig == VFS_DISK_SIGNATURE_Q2) {
    Logger::log(LogLevel::DEBUG, "Vfs", "Morrak 2 disk detected");
  } else {
    throw VfsBrokenDiskError(std::string(sig));
  }

  // An offset of 0 stands for a catalogue right behind the header: 256 skipped bytes, 16 of
  // signature and six 4-byte fields make 296.
  if (catalogue == 0) catalogue = header_size;
  auto& names = index();
  // The header's count, but never more than the catalogue's room: a damaged header reserves nothing.
  if (catalogue < size) names.reserve(std::min<std::uint64_t>(entries, (size - catalogue) / entry_size));
  // The guard outlives the walk on the next line, including one cut short by a refusal, when the
  // nodes added so far remain in the tree.
  const detail::VfsIndexSettle settle(names, _m_root);
  CatalogueWalk(bytes, size, catalogue, time, overwrite, mounted_any, names, node_allocator()).run(_m_root);
}
}  // namespace skarda
