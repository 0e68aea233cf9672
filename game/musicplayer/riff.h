#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Dx8 {

// A cursor over one RIFF chunk inside a byte buffer that someone else owns. Every reader of the
// music player walks its chunk with read(fn); every bound violation throws "read err", so a broken
// file stops the reader instead of reading past its bytes.
class Riff final {
 public:
  struct ChunkHeader {
    char id[5]    = {};
    uint32_t size = 0;
  };
  using Callback = void (*)(void* ctx, Riff& chunk);

  // A cursor over the chunk at the start of a buffer of `size` bytes.
  Riff(const uint8_t* data, size_t size);

  void read(void* dest, size_t n);
  void skip(size_t n);

  // The form or list type, read once from the first 4 data bytes (a zero type is read again).
  void readListId();
  bool isListId(const char* id);
  // Throws "invalid track" when the type differs.
  void readListId(const char* id);

  // The rest of the chunk but its terminating byte / code unit.
  void read(std::string& s);
  void read(std::u16string& s);
  // Everything left.
  void read(std::vector<uint8_t>& v);

  // Calls fn with a cursor over each child chunk in turn.
  void read(void* ctx, Callback fn);
  template <class F>
  requires std::invocable<F&, Riff&>
  void read(F fn) {
    read(&fn, [](void* ctx, Riff& chunk) { (*static_cast<F*>(ctx))(chunk); });
  }

  // Whether the chunk's id is the 4 characters of id.
  bool is(const char* id) const;
  // Bytes left to read.
  size_t remaining() const { return sz - at; }

  [[noreturn]] static void onError(const char* msg);

  const uint8_t* data = nullptr;
  size_t sz           = 0;
  size_t at           = 0;
  ChunkHeader head;
  char listId[4] = {};

 private:
  Riff() = default;
  void readHeader(const uint8_t* bytes, size_t available);
};

}  // namespace Dx8
