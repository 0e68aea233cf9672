#include <skarda/stream/memory.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace skarda::detail {
namespace {
std::size_t target_of(ssize_t offset, Whence whence, std::size_t position, std::size_t length) {
  switch (whence) {
    case Whence::BEG:
      return static_cast<std::size_t>(offset);
    case Whence::CUR:
      return position + static_cast<std::size_t>(offset);
    case Whence::END:
      return length + static_cast<std::size_t>(offset);
  }
  return position;
}
}  // namespace

std::string ReadMemory::read_line_then_ignore(std::string_view chars) {
  const char* text        = reinterpret_cast<const char*>(_m_bytes);
  const std::size_t begin = std::min(_m_position, _m_length);
  std::size_t end         = begin;
  while (end < _m_length && text[end] != '\0' && text[end] != '\r' && text[end] != '\n') ++end;
  std::string line(text + begin, end - begin);
  if (end == _m_length) {
    _m_position = _m_length;
    return line;
  }
  // The terminator is taken; only a line break is followed by skipping.
  _m_position = end + 1;
  if (text[end] == '\0' || chars.empty() || _m_position >= _m_length) return line;
  std::size_t skip = _m_position;
  while (skip < _m_length && text[skip] != '\0' && chars.find(text[skip]) != std::string_view::npos) ++skip;
  // The byte that ends the skipping stays for the next read, except a NUL that is the last byte.
  const bool to_end = skip == _m_length || (text[skip] == '\0' && skip + 1 == _m_length);
  _m_position       = to_end ? _m_length : skip;
  return line;
}

std::size_t ReadMemory::read(void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, _m_length - std::min(_m_position, _m_length));
  if (n != 0) std::memcpy(buffer, _m_bytes + _m_position, n);
  _m_position += n;
  return n;
}

void ReadMemory::seek(ssize_t offset, Whence whence) {
  // Unsigned wrap-around turns a target before the start into a huge value, refused alike.
  const std::size_t target = target_of(offset, whence, _m_position, _m_length);
  if (target <= _m_length) _m_position = target;
}

ReadVector::ReadVector(std::vector<std::byte> bytes) : ReadMemory(nullptr, 0), _m_vector(std::move(bytes)) {
  _m_bytes  = _m_vector.data();
  _m_length = _m_vector.size();
}

std::size_t WriteStatic::write(const void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, _m_length - std::min(_m_position, _m_length));
  if (n != 0) std::memcpy(_m_bytes + _m_position, buffer, n);
  _m_position += n;
  return n;
}

void WriteStatic::seek(ssize_t offset, Whence whence) {
  const std::size_t target = target_of(offset, whence, _m_position, _m_length);
  if (target <= _m_length) _m_position = target;
}

std::size_t WriteDynamic::write(const void* buffer, std::size_t count) {
  const std::size_t end = _m_position + count;
  if (_m_vector->capacity() < end) {
    const std::size_t old  = _m_vector->capacity();
    const std::size_t grow = old + count <= 1023 ? 1024 : old * 2;
    if (grow > old) _m_vector->reserve(grow);
  }
  if (_m_vector->size() < end) _m_vector->resize(end);
  if (count != 0) std::memcpy(_m_vector->data() + _m_position, buffer, count);
  _m_position = end;
  return count;
}

void WriteDynamic::seek(ssize_t offset, Whence whence) {
  // Any target ahead of the end is fine (the gap is zero-filled), but one before the start
  // would wrap to an impossible size at the next write.
  std::size_t base = 0;
  if (whence == Whence::CUR) base = _m_position;
  if (whence == Whence::END) base = _m_vector->size();
  const auto step = static_cast<std::size_t>(offset);
  if (offset < 0 && std::size_t(0) - step > base) return;
  _m_position = base + step;
}
}  // namespace skarda::detail
