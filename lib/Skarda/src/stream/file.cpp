/*
 * Forwards the `Read` and `Write` interface to C `FILE*` handles and C++ iostreams, translating
 * `Whence` into the seek constants of each library. Position, buffering and end-of-file state stay
 * in the wrapped stream, and results come back in that library's terms, converted to `size_t`.
 */
#include <skarda/stream/file.h>

namespace skarda::detail {
namespace {
int c_whence(Whence whence) {
  switch (whence) {
    case Whence::CUR:
      return SEEK_CUR;
    case Whence::END:
      return SEEK_END;
    // Takes `BEG` and any value outside the enum.
    default:
      return SEEK_SET;
  }
}
std::ios_base::seekdir io_whence(Whence whence) {
  switch (whence) {
    case Whence::CUR:
      return std::ios_base::cur;
    case Whence::END:
      return std::ios_base::end;
    default:
      return std::ios_base::beg;
  }
}
}  // namespace

std::size_t ReadFile::read(void* buffer, std::size_t count) {
  // Returns fewer than `count` bytes at the end and leaves the rest of the buffer untouched, which
  // is why `read_any` zeroes its bytes first.
  return std::fread(buffer, 1, count, _m_stream);
}
void ReadFile::seek(ssize_t offset, Whence whence) {
  std::fseek(_m_stream, offset, c_whence(whence));
}
std::size_t ReadFile::tell() const {
  // A failure, -1, becomes the largest `size_t`, the value `Read::remaining` tests for.
  return static_cast<std::size_t>(std::ftell(_m_stream));
}
bool ReadFile::eof() const {
  // Becomes true only once a read has tried to pass the end, not when the last byte is taken.
  return std::feof(_m_stream) != 0;
}

std::size_t ReadStream::read(void* buffer, std::size_t count) {
  _m_stream->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(_m_stream->gcount());
}
void ReadStream::seek(ssize_t offset, Whence whence) {
  _m_stream->seekg(offset, io_whence(whence));
}
std::size_t ReadStream::tell() const {
  return static_cast<std::size_t>(_m_stream->tellg());
}
bool ReadStream::eof() const {
  return _m_stream->eof();
}

std::size_t WriteFile::write(const void* buffer, std::size_t count) {
  return std::fwrite(buffer, 1, count, _m_stream);
}
void WriteFile::seek(ssize_t offset, Whence whence) {
  std::fseek(_m_stream, offset, c_whence(whence));
}
std::size_t WriteFile::tell() const {
  return static_cast<std::size_t>(std::ftell(_m_stream));
}

WriteStream::~WriteStream() {
  if (_m_own) delete _m_stream;
}
std::size_t WriteStream::write(const void* buffer, std::size_t count) {
  _m_stream->write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
  return count;
}
void WriteStream::seek(ssize_t offset, Whence whence) {
  _m_stream->seekp(offset, io_whence(whence));
}
std::size_t WriteStream::tell() const {
  return static_cast<std::size_t>(_m_stream->tellp());
}
}  // namespace skarda::detail
