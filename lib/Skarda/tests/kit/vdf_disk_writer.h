#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace skarda_kit {
/// One file of an archive written straight to disk: its '/'-separated path in the archive and
/// its size. The body is a byte pattern picked by the path, so no body is ever held whole.
struct VdfDiskFile {
  std::string path;
  std::uint32_t size = 0;
};

/// Writes a second-edition archive of these files to `out`, with the directories their paths
/// name, laid out as `VdfBuilder` lays out its images. Archives of gigabytes cost a few
/// megabytes of memory to write.
void write_vdf_file(const std::filesystem::path& out, const std::vector<VdfDiskFile>& files,
                    std::uint32_t timestamp);

/// The body `write_vdf_file` writes for a file of that path and size.
std::vector<std::byte> vdf_disk_body(const std::string& path, std::uint32_t size);
}  // namespace skarda_kit
