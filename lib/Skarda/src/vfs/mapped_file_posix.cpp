/*
 * Maps a file by opening it, checking through the open descriptor that it is a regular file with
 * bytes in it, mapping it and measuring it again. A failed check throws, while an empty or
 * unmappable file gives back an empty mapping and a reason.
 */
#include <skarda/stream/host_file_error.h>
#include <skarda/vfs/mapped_file.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skarda::detail {
namespace {
/// Closes the descriptor on every way out; the mapping does not need it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&)            = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  const int fd;
};
}  // namespace

void MappedFile::release() noexcept {
  if (_m_bytes != nullptr) ::munmap(const_cast<std::byte*>(_m_bytes), _m_size);
  _m_bytes = nullptr;
  _m_size  = 0;
}

MappedFile MappedFile::map(const std::filesystem::path& path, std::string& why_not) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) fail_host_file(path, "it cannot be opened", std::strerror(errno));

  struct stat before {};
  if (::fstat(file.fd, &before) != 0) fail_host_file(path, "its size cannot be read", std::strerror(errno));
  if (!S_ISREG(before.st_mode))
    fail_host_file(path, S_ISDIR(before.st_mode) ? "it is a directory" : "it is not a regular file");

  const auto size = static_cast<std::size_t>(before.st_size);
  // mmap refuses a length of zero, so the empty file gets its own reason here.
  if (size == 0) {
    why_not = "it is empty";
    return {};
  }
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (at == MAP_FAILED) {
    why_not = std::string("it cannot be mapped (") + std::strerror(errno) + ")";
    return {};
  }
  // Owned before the second measurement, so that a throw below unmaps the pages on its way out.
  MappedFile mapping(static_cast<const std::byte*>(at), size);

  struct stat after {};
  if (::fstat(file.fd, &after) != 0) fail_host_file(path, "its size cannot be read", std::strerror(errno));
  if (after.st_size != before.st_size) fail_host_file(path, "its size changed while it was mapped");
  return mapping;
}
}  // namespace skarda::detail
