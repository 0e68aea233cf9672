#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// One directory or file of a VDF image to build.
struct VdfItem {
  std::string name;
  bool directory = false;
  std::vector<std::byte> data;
  std::vector<VdfItem> children;

  static VdfItem file(std::string name, std::string_view content);
  static VdfItem dir(std::string name, std::vector<VdfItem> children);
};

/// One 80-byte catalogue entry as it will be written; the name is padded with spaces to 64 bytes.
struct VdfRawEntry {
  std::string name;
  std::uint32_t offset     = 0;
  std::uint32_t size       = 0;
  std::uint32_t type       = 0;
  std::uint32_t attributes = 0;
};

/// DOS date and time word from calendar fields (year from 1980, seconds in steps of two).
std::uint32_t dos_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/// Builds VDF archive images: header, catalogue laid out breadth first (each directory's entries
/// consecutive, the last one flagged) and the file data after it. The catalogue can be edited
/// between layout and build to make damaged images.
class VdfBuilder {
 public:
  static constexpr std::uint32_t header_size    = 296;
  static constexpr std::uint32_t entry_size     = 80;
  static constexpr std::uint32_t type_directory = 0x80000000u;
  static constexpr std::uint32_t type_last      = 0x40000000u;

  explicit VdfBuilder(std::vector<VdfItem> root = {});

  VdfBuilder& add(VdfItem item);
  VdfBuilder& comment(std::string text);
  /// 16 bytes; shorter text is padded with NULs.
  VdfBuilder& signature(std::string_view sig);
  VdfBuilder& flags(std::uint32_t flags);
  VdfBuilder& timestamp(std::uint32_t dos);
  VdfBuilder& date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  /// Writes 0 as the catalogue offset (read as "right after the header").
  VdfBuilder& catalogue_offset_zero();
  /// Writes this raw catalogue offset into the header, wherever the catalogue really lies.
  VdfBuilder& catalogue_offset(std::uint32_t offset);

  /// The catalogue, laid out on first use; edits made here are written by `build`.
  std::vector<VdfRawEntry>& entries();
  /// Index of the first entry with that (unpadded) name.
  std::size_t index_of(std::string_view name);

  VdfBuilder& point_directory_at(std::size_t entry, std::uint32_t child_index);
  VdfBuilder& clear_last(std::size_t entry);
  /// Moves the entry's data so that offset + size passes the end of the image.
  VdfBuilder& data_beyond_end(std::size_t entry);
  /// Cuts the finished image to this many bytes.
  VdfBuilder& truncate(std::size_t size);

  [[nodiscard]] std::vector<std::byte> build();

 private:
  void layout();

  std::vector<VdfItem> _m_root;
  std::string _m_comment = "Made for tests";
  std::string _m_signature;
  std::uint32_t _m_flags     = 0x50;
  std::uint32_t _m_timestamp = 0;
  bool _m_offset_zero        = false;
  bool _m_offset_set         = false;
  std::uint32_t _m_offset    = header_size;
  std::size_t _m_truncate    = SIZE_MAX;

  bool _m_laid_out = false;
  std::vector<VdfRawEntry> _m_entries;
  std::vector<std::vector<std::byte>> _m_data;  // per entry; empty for directories
  std::set<std::size_t> _m_beyond_end;
};
}  // namespace skarda_kit
