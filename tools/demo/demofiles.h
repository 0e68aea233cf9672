#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace demo {

// The files of a demo installation by their path below its root ('/'-separated). Kept sorted, so
// the folder is written in the same order on every run.
using Files = std::map<std::string, std::vector<std::byte>>;

std::vector<std::byte> bytesOf(const std::string& text);
std::vector<std::byte> bytesOf(const std::vector<std::uint8_t>& data);

// Writes every file below `root`, making the folders they need; existing files of the same name
// are replaced, others are left alone. Returns the number of bytes written.
std::size_t writeFiles(const std::filesystem::path& root, const Files& files);

}  // namespace demo
