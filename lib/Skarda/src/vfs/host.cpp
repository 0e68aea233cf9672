#include <skarda/host_path.h>
#include <skarda/logger.h>
#include <skarda/stream/host_file.h>
#include <skarda/vfs.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>

namespace skarda {
namespace {
namespace fs = std::filesystem;

std::string utf8_name(const fs::path& path) {
  return host_path_utf8(path.filename());
}

/// Host times come from the file clock, whose epoch is not 1970; whole seconds of system time.
std::time_t host_time(const fs::path& path) {
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(path));
  return static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count());
}

class HostFill {
 public:
  HostFill(std::vector<std::unique_ptr<std::byte[]>>& buffers, std::vector<detail::MappedFile>& maps)
      : _m_buffers(buffers), _m_maps(maps) {}

  void fill(VfsNode& dir, const fs::path& folder) {
    // The folders on the current path, canonical: a link back to one of them is not entered,
    // or the walk would never end.
    const auto [place, fresh] = _m_path.insert(fs::canonical(folder));
    if (!fresh) return;

    std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    // Listings come in no fixed order; bytewise order makes the tree independent of it.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.path().filename().native() < b.path().filename().native();
    });

    for (const auto& entry : entries) {
      const std::string name = utf8_name(entry.path());
      // Names that differ only in case: the bytewise first stays.
      if (dir.child(name) != nullptr) continue;

      if (entry.is_directory()) {
        if (_m_path.count(fs::canonical(entry.path())) != 0) continue;
        VfsNode sub = VfsNode::directory(name, host_time(entry.path()));
        fill(sub, entry.path());
        dir.create(std::move(sub));
        continue;
      }

      // Anything but a regular file (a pipe, a device, a broken link) would block or fail in
      // the read; the file system's own error names it.
      if (!entry.is_regular_file()) (void)fs::file_size(entry.path());

      detail::HostFile file(entry.path());
      if (file.size() == 0) continue;
      if (file.size() > Vfs::host_map_threshold) {
        std::string why_not;
        auto mapping = detail::MappedFile::map(entry.path(), why_not);
        if (mapping.mapped()) {
          VfsFileDescriptor bytes(mapping.data(), mapping.size());
          _m_maps.push_back(std::move(mapping));
          dir.create(VfsNode::file(name, std::move(bytes), host_time(entry.path())));
          continue;
        }
        Logger::log(LogLevel::DEBUG, "Vfs", "Reading host file \"%s\" whole: %s",
                    host_path_utf8(entry.path()).c_str(), why_not.c_str());
      }
      auto buffer = std::make_unique_for_overwrite<std::byte[]>(file.size());
      file.read_into(buffer.get());
      VfsFileDescriptor bytes(buffer.get(), file.size());
      _m_buffers.push_back(std::move(buffer));
      dir.create(VfsNode::file(name, std::move(bytes), host_time(entry.path())));
    }
    _m_path.erase(place);
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>>& _m_buffers;
  std::vector<detail::MappedFile>& _m_maps;
  std::set<fs::path> _m_path;
};
}  // namespace

void Vfs::mount_host(const std::filesystem::path& host, std::string_view parent,
                     VfsOverwriteBehavior overwrite) {
  VfsNode top = VfsNode::directory(utf8_name(host));
  HostFill(_m_data, _m_maps).fill(top, host);

  auto& kids = top.mutable_children();
  while (!kids.empty()) mount(std::move(kids.extract(kids.begin()).value()), parent, overwrite);
}
}  // namespace skarda
