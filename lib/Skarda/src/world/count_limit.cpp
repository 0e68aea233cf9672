/*
 * Limits the memory and loop passes a stored count can cause, by comparing it with the stream's
 * state.
 */
#include <skarda/archive.h>
#include <skarda/world/count_limit.h>

#include <algorithm>
#include <stdexcept>

namespace skarda::detail {
std::size_t reservable(ReadArchive& r, std::int32_t count) {
  if (count < 0) throw std::length_error("vector::reserve");
  // A count of 1000 with 40 bytes left gives 40.
  return std::min<std::size_t>(static_cast<std::size_t>(count), r.get_stream()->remaining());
}

bool at_end(ReadArchive& r) {
  return r.get_stream()->eof();
}

EntryLoop::EntryLoop(ReadArchive& r, std::int32_t count) : _m_archive(r), _m_count(count) {}

bool EntryLoop::next() {
  const std::size_t here = _m_archive.get_stream()->tell();
  // The first entry has no earlier position to compare with, hence the test of _m_done.
  if (_m_done > 0 && here == _m_last) return false;
  if (_m_done >= _m_count || at_end(_m_archive)) return false;
  _m_last = here;
  ++_m_done;
  return true;
}
}  // namespace skarda::detail
