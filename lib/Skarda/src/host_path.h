#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace skarda {
/// The host path of a UTF-8 name, alike on every platform: its bytes as they are on POSIX systems,
/// UTF-16 on Windows. A path made from a narrow string reads it in Windows' local code page
/// instead, which mangles every name beyond ASCII. On Windows, text that is no UTF-8 names no file
/// and throws `std::filesystem::filesystem_error`.
[[nodiscard]] std::filesystem::path host_path(std::string_view utf8);

/// The UTF-8 form of a host path: the bytes as stored on POSIX systems, whatever they are; Windows'
/// UTF-16 names converted. A Windows name holding an unpaired surrogate has no UTF-8 form and
/// throws `std::filesystem::filesystem_error`.
[[nodiscard]] std::string host_path_utf8(const std::filesystem::path& path);
}  // namespace skarda
