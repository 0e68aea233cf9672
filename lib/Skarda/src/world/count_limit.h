#pragma once
#include <cstddef>
#include <cstdint>

namespace skarda {
class ReadArchive;
}

namespace skarda::detail {
/// Room to reserve for `count` archive entries. A negative count fails as reserving it would
/// (`std::length_error` "vector::reserve"); a positive one is clamped to the bytes the archive has
/// left, since every entry takes at least one.
std::size_t reservable(ReadArchive& r, std::int32_t count);

/// True once the archive's stream has no bytes left, so that a loop over a stored count ends on a
/// truncated file.
bool at_end(ReadArchive& r);

/// Walks the entries of a stored count: ends after `count` entries, at the end of the stream, or
/// after an entry that consumed no byte, since reading on from the same place would consume none
/// again. So no count can keep a loop running on a broken file.
class EntryLoop {
 public:
  EntryLoop(ReadArchive& r, std::int32_t count);

  /// True when the next entry is to be read.
  bool next();
  /// The number of the entry `next` admitted last, from 0.
  [[nodiscard]] std::int32_t index() const noexcept { return _m_done - 1; }

 private:
  ReadArchive& _m_archive;
  std::int32_t _m_count;
  std::int32_t _m_done = 0;
  std::size_t _m_last  = 0;
};
}  // namespace skarda::detail
