#pragma once
#include <filesystem>
#include <string>

namespace skarda::detail {
/// Throws `std::length_error` "cannot read file "<path>": <what>", with the system's `reason` in
/// parentheses when there is one: the single failure of a host file that does not open, map or
/// read whole, on every platform alike.
[[noreturn]] void fail_host_file(const std::filesystem::path& path, const char* what,
                                 const std::string& reason = {});
}  // namespace skarda::detail
