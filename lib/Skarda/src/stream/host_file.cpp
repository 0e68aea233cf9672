#include <skarda/stream/host_file.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace skarda::detail {
namespace {
[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
  std::string text = "cannot read file \"" + path.string() + "\": " + what;
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  throw std::length_error(text);
}
}  // namespace

HostFile::HostFile(const std::filesystem::path& path) : _m_path(path) {
  _m_file = std::fopen(path.c_str(), "rb");
  if (_m_file == nullptr) fail(path, "it cannot be opened", errno);

  struct stat info {};
  if (::fstat(::fileno(_m_file), &info) != 0) {
    const int error = errno;
    std::fclose(_m_file);
    fail(path, "its size cannot be read", error);
  }
  if (!S_ISREG(info.st_mode)) {
    std::fclose(_m_file);
    fail(path, S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file", 0);
  }
  _m_size = static_cast<std::size_t>(info.st_size);
}

HostFile::~HostFile() {
  if (_m_file != nullptr) std::fclose(_m_file);
}

void HostFile::read_into(std::byte* buffer) {
  if (_m_size != 0 && std::fread(buffer, 1, _m_size, _m_file) != _m_size)
    fail(_m_path, "it ended early", errno);
}
}  // namespace skarda::detail
