#include <skarda/host_path.h>
#include <skarda_kit/host_folder.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace skarda_kit {
HostFolder::HostFolder() {
  // create_directory answers false for a name that is taken, so the first free random name gives a
  // folder of our own, as mkdtemp would, on every platform.
  const auto base = std::filesystem::temp_directory_path();
  std::mt19937_64 pick{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof(name), "skarda-%016llx", static_cast<unsigned long long>(pick()));
    if (std::filesystem::create_directory(base / name)) {
      _m_path = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a temp folder");
}

HostFolder::~HostFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(_m_path, ignored);
}

std::filesystem::path HostFolder::operator/(std::string_view rel) const {
  return _m_path / skarda::host_path(rel);
}

HostFolder& HostFolder::dir(std::string_view rel) {
  std::filesystem::create_directories(*this / rel);
  return *this;
}

HostFolder& HostFolder::file(std::string_view rel, std::string_view content) {
  const auto p = *this / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + skarda::host_path_utf8(p));
  return *this;
}

HostFolder& HostFolder::link(std::string_view rel, const std::filesystem::path& target) {
  const auto p = *this / rel;
  std::filesystem::create_directories(p.parent_path());
  std::filesystem::create_symlink(target, p);
  return *this;
}

bool HostFolder::folds_case() const {
  // A probe of a name no test writes, gone again before the answer.
  const auto probe = _m_path / "case-probe";
  std::ofstream(probe, std::ios::binary).close();
  std::error_code ec;
  const bool folded = std::filesystem::exists(_m_path / "CASE-PROBE", ec);
  std::filesystem::remove(probe, ec);
  return folded;
}
}  // namespace skarda_kit
