#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace skarda_kit {
/// A fresh folder under the system's temp folder, removed with everything in it on destruction
/// (links are removed, never followed). Paths given to the methods are relative to it, in UTF-8.
class HostFolder {
 public:
  HostFolder();
  ~HostFolder();
  HostFolder(const HostFolder&)            = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return _m_path; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view rel) const;

  /// Creates the folder and its missing parents.
  HostFolder& dir(std::string_view rel);
  /// Writes a file (parents created); an empty `content` makes an empty file.
  HostFolder& file(std::string_view rel, std::string_view content);
  /// A symbolic link at `rel` pointing at `target` as given (relative targets resolve from the
  /// link's folder, as for any link).
  HostFolder& link(std::string_view rel, const std::filesystem::path& target);
  /// Whether the folder's file system takes two names that differ in case only for one (as Windows'
  /// does), so that a test cannot lay both side by side.
  [[nodiscard]] bool folds_case() const;

 private:
  std::filesystem::path _m_path;
};
}  // namespace skarda_kit
