/*
 * Walks a tree of RIFF chunks inside one byte buffer and reads numbers and text from it, checking
 * each read against the chunk's end. DmRiff_init opens the top-level form, DmRiff_readChunk cuts
 * out one child after another, and the typed readers take values from a child. The only state is
 * the cursor, whose `pos` moves on as data or children are taken. Values are copied in host byte
 * order, which agrees with DM_FOURCC on a little-endian machine.
 */
#include "io/riff.h"

#include <cstring>

namespace {

constexpr uint32_t kRiff = DM_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = DM_FOURCC('L', 'I', 'S', 'T');

uint32_t loadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Gives %.4s four bytes without a terminator. The parameter has to stay a reference: with a copy,
// the returned pointer would outlive the number it points to.
const char* code(const uint32_t& fourcc) {
  return reinterpret_cast<const char*>(&fourcc);
}

}  // namespace

extern "C" bool DmRiff_init(DmRiff* riff, const void* buffer, size_t length) {
  if (riff == nullptr || buffer == nullptr || length < 12) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t size     = loadU32(bytes + 4);
  // A form needs its type; anything shorter is not a file at all.
  if (length - 8 < size || size < 4) return false;
  riff->id  = loadU32(bytes);
  riff->typ = loadU32(bytes + 8);
  riff->mem = bytes + 12;
  // The size field counts the type but not the 8 header bytes, so the smallest form has 12 bytes,
  // size 4 and `len` 0. Bytes after the form are ignored.
  riff->len = size - 4;
  riff->pos = 0;
  return true;
}

extern "C" bool DmRiff_is(const DmRiff* riff, uint32_t id, uint32_t type) {
  return riff != nullptr && riff->id == id && riff->typ == type;
}

extern "C" bool DmRiff_readChunk(DmRiff* parent, DmRiff* child) {
  if (parent == nullptr || child == nullptr) return false;
  // The first test keeps the unsigned subtraction from wrapping. Fewer than 8 bytes cannot hold a
  // header, so they end the walk.
  if (parent->pos > parent->len || parent->len - parent->pos < 8) return false;
  uint32_t id   = DmRiff_readDword(parent);
  uint64_t size = DmRiff_readDword(parent);
  uint64_t left = parent->len - parent->pos;
  // Chunks are padded to an even length and the pad byte is not part of the size: size 5 takes a
  // step of 6. In 64 bits even size 0xFFFFFFFF rounds up without wrapping.
  uint64_t step = size + (size & 1);
  bool cut      = size > left;
  if (cut) size = left;
  child->id  = id;
  child->typ = 0;
  child->pos = 0;
  child->mem = parent->mem + parent->pos;
  // The size has already been cut to what the parent holds, so this test keeps the load of the
  // type inside the parent.
  if ((id == kRiff || id == kList) && size >= 4) {
    child->typ = loadU32(child->mem);
    child->mem += 4;
    size -= 4;
  } else if (id == kRiff || id == kList) {
    size = 0;  // too short to hold its type: no type and no data
  }
  child->len    = uint32_t(size);
  uint64_t next = uint64_t(parent->pos) + step;
  // The last child may lack its pad byte: with a parent `len` of 13 and a first child of size 5,
  // `next` is 14 and `pos` stops at 13.
  parent->pos   = cut || next > parent->len ? parent->len : uint32_t(next);
  return true;
}

extern "C" uint32_t DmRiff_chunks(DmRiff* riff) {
  if (riff == nullptr) return 0;
  // Counting moves the caller's own cursor, so its place is saved for a walk already in progress.
  uint32_t saved = riff->pos;
  riff->pos      = 0;
  uint32_t count = 0;
  DmRiff child;
  while (DmRiff_readChunk(riff, &child)) ++count;
  riff->pos = saved;
  return count;
}

extern "C" bool DmRiff_read(DmRiff* riff, void* destination, size_t n) {
  if (riff == nullptr || destination == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmRiff: Internal error: DmRiff_read called with `NULL` pointer");
    return false;
  }
  uint64_t left = riff->pos > riff->len ? 0 : riff->len - riff->pos;
  if (n > left) {
    // The zeros let the typed readers return 0 after a short read without looking at the result.
    std::memset(destination, 0, n);
    Dm_report(DmLogLevel_ERROR,
              "DmRiff: Tried to read %d bytes from chunk %.4s:[%.4s] but only %d bytes are available", int(n),
              code(riff->id), code(riff->typ), int(left));
    return false;
  }
  std::memcpy(destination, riff->mem + riff->pos, n);
  riff->pos += uint32_t(n);
  return true;
}

template <typename T>
static T readValue(DmRiff* riff) {
  T value;
  DmRiff_read(riff, &value, sizeof value);
  return value;
}

extern "C" uint8_t DmRiff_readByte(DmRiff* riff) {
  return readValue<uint8_t>(riff);
}
extern "C" uint16_t DmRiff_readWord(DmRiff* riff) {
  return readValue<uint16_t>(riff);
}
extern "C" int16_t DmRiff_readShort(DmRiff* riff) {
  return readValue<int16_t>(riff);
}
extern "C" int32_t DmRiff_readInt(DmRiff* riff) {
  return readValue<int32_t>(riff);
}
extern "C" uint32_t DmRiff_readDword(DmRiff* riff) {
  return readValue<uint32_t>(riff);
}
extern "C" double DmRiff_readDouble(DmRiff* riff) {
  return readValue<double>(riff);
}

extern "C" const char* DmRiff_readString(DmRiff* riff) {
  if (riff == nullptr || riff->pos >= riff->len) {
    if (riff != nullptr)
      Dm_report(DmLogLevel_ERROR, "DmRiff: Text in chunk %.4s:[%.4s] has no terminator", code(riff->id),
                code(riff->typ));
    return "";
  }
  const auto* start = reinterpret_cast<const char*>(riff->mem + riff->pos);
  const void* end   = std::memchr(start, 0, riff->len - riff->pos);
  if (end == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmRiff: Text in chunk %.4s:[%.4s] has no terminator", code(riff->id),
              code(riff->typ));
    // Marks the chunk as used up, so a later DmRiff_reportDone adds no second message.
    riff->pos = riff->len;
    return "";
  }
  riff->pos += uint32_t(static_cast<const char*>(end) - start) + 1;
  return start;
}

extern "C" const uint16_t* DmRiff_readStringUtf(DmRiff* riff) {
  if (riff == nullptr) return nullptr;
  // Starts at the first data byte whatever `pos` is. Stepping by two means only a whole zero unit
  // ends the text: in 41 00 00 01 the two zeros belong to different units.
  for (uint32_t at = 0; uint64_t(at) + 2 <= riff->len; at += 2)
    if (riff->mem[at] == 0 && riff->mem[at + 1] == 0) return reinterpret_cast<const uint16_t*>(riff->mem);
  Dm_report(DmLogLevel_ERROR, "DmRiff: Text in chunk %.4s:[%.4s] has no terminator", code(riff->id),
            code(riff->typ));
  return nullptr;
}

extern "C" void DmRiff_reportDone(DmRiff* riff) {
  if (riff == nullptr || riff->pos == riff->len) return;
  Dm_report(DmLogLevel_WARN, "DmRiff: Chunk %.4s:[%.4s] not fully parsed, %d bytes remaining", code(riff->id),
            code(riff->typ), int(riff->len) - int(riff->pos));
}

extern "C" char* Dm_utf16ToUtf8Inline(char* out, const uint16_t* text) {
  if (out == nullptr) return out;
  if (text == nullptr) {
    out[0] = 0;
    return out;
  }
  // Units are loaded bytewise: file names need not sit on even addresses, and `out` may overlay them.
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  size_t written = 0;
  // The zero unit is the only end of this loop, so the text must be known to have one;
  // DmRiff_readStringUtf checks that.
  for (size_t i = 0;; i += 2) {
    uint16_t unit = uint16_t(in[i] | (in[i + 1] << 8));
    if (unit == 0) break;
    if (unit < 0x80) {
      out[written++] = char(unit);
    } else if (unit < 0x800) {
      // U+00E9 becomes C3 A9. A unit gives at most two bytes, so the writing never overtakes the
      // reading when both share storage.
      out[written++] = char(0xC0 | (unit >> 6));
      out[written++] = char(0x80 | (unit & 0x3F));
    } else {
      // Three UTF-8 bytes would not fit in the unit's own two. A surrogate pair comes out as two
      // question marks.
      out[written++] = '?';
    }
  }
  out[written] = 0;
  return out;
}
