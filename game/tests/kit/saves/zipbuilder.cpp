/*
 * Writes a ZIP archive into memory in one pass over the entries: each local header and its data go
 * to the output, while the matching central record collects in a second buffer that is appended
 * afterwards, followed by the end record. Values set on an entry or on the builder replace the
 * computed ones in the headers only, so the data stays as it is and the archive can contradict
 * itself.
 */
#include "zipbuilder.h"

#include <zlib.h>
#include <stdexcept>

namespace SavesKit {

namespace {
// Low byte first, as ZIP stores its numbers. Higher bits are dropped: 0x12345 goes out as 45 23.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putText(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
}
}  // namespace

std::vector<uint8_t> bytesOf(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

uint32_t crc32Of(const std::vector<uint8_t>& data) {
  return uint32_t(crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size())));
}

std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& data) {
  z_stream s{};
  // Negative window bits make zlib leave out its own header and checksum, which gives the raw
  // stream that ZIP method 8 holds.
  if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst case for this stream's settings, so the single Z_FINISH call
  // below has room to complete.
  std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 16);
  s.next_in    = const_cast<Bytef*>(data.data());
  s.avail_in   = uInt(data.size());
  s.next_out   = out.data();
  s.avail_out  = uInt(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  // Runs before rc is checked, so that the throw does not leak zlib's state.
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

ZipEntry& ZipBuilder::add(std::string name, std::vector<uint8_t> data, bool deflate) {
  ZipEntry e;
  e.name    = std::move(name);
  e.data    = std::move(data);
  e.deflate = deflate;
  entries.push_back(std::move(e));
  // Lets the caller set header fields on the stored entry. The next add can reallocate the vector,
  // so the reference must not be kept past it.
  return entries.back();
}

ZipEntry& ZipBuilder::add(std::string name, const std::string& data, bool deflate) {
  return add(std::move(name), bytesOf(data), deflate);
}

std::vector<uint8_t> ZipBuilder::build() const {
  std::vector<uint8_t> out;
  std::vector<uint8_t> dir;
  for (const ZipEntry& e : entries) {
    const std::vector<uint8_t> body = e.deflate ? rawDeflate(e.data) : e.data;
    const uint32_t crc              = e.crc.value_or(crc32Of(e.data));
    const uint32_t csize            = e.compressedSize.value_or(uint32_t(body.size()));
    const uint32_t usize            = e.size.value_or(uint32_t(e.data.size()));
    const uint16_t method           = e.deflate ? 8 : 0;
    // Taken before the local header is written, so it is that header's position.
    const uint32_t offset           = uint32_t(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    put32(out, csize);
    put32(out, usize);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);
    putText(out, e.name);
    out.insert(out.end(), body.begin(), body.end());

    put32(dir, 0x02014b50);
    put16(dir, 20);
    put16(dir, 20);
    put16(dir, e.flags);
    put16(dir, method);
    put16(dir, 0);
    put16(dir, 0x21);
    put32(dir, crc);
    put32(dir, csize);
    put32(dir, usize);
    put16(dir, uint32_t(e.name.size()));
    // Lengths of the extra field and comment, disk number, internal and external attributes.
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put32(dir, 0);
    put32(dir, e.localOffset.value_or(offset));
    putText(dir, e.name);
  }
  const uint32_t dirOffset = uint32_t(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The entry count for this disk and the total; both take the same override.
  put16(out, entryCount.value_or(uint16_t(entries.size())));
  put16(out, entryCount.value_or(uint16_t(entries.size())));
  put32(out, directorySize.value_or(uint32_t(dir.size())));
  put32(out, directoryOffset.value_or(dirOffset));
  put16(out, 0);
  return out;
}

}  // namespace SavesKit
