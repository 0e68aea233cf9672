#include <skarda_kit/host_folder.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace skarda_kit {
HostFolder::HostFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skarda-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  _m_path = pattern;
}

HostFolder::~HostFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(_m_path, ignored);
}

HostFolder& HostFolder::dir(std::string_view rel) {
  std::filesystem::create_directories(_m_path / rel);
  return *this;
}

HostFolder& HostFolder::file(std::string_view rel, std::string_view content) {
  const auto p = _m_path / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return *this;
}

HostFolder& HostFolder::link(std::string_view rel, const std::filesystem::path& target) {
  const auto p = _m_path / rel;
  std::filesystem::create_directories(p.parent_path());
  std::filesystem::create_symlink(target, p);
  return *this;
}
}  // namespace skarda_kit
