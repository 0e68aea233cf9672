/*
 * Produces RIFF bytes by appending to vectors: Pack writes fields low byte first, chunk() frames
 * data with id, size and padding, and list() and riff() are chunks whose data is a type followed
 * by finished children. Text and reference helpers are built on these. Size overrides affect only
 * the number written, so a malformed file can be made without disturbing the rest.
 */
#include "riffbuilder.h"

#include <cstring>

namespace sonvek_kit {

Pack& Pack::u8(uint8_t v) {
  data_.push_back(v);
  return *this;
}

Pack& Pack::u16(uint16_t v) {
  data_.push_back(uint8_t(v));
  data_.push_back(uint8_t(v >> 8));
  return *this;
}

Pack& Pack::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

// Copies the bit pattern into an integer first, so the shifts emit the low byte first whatever the
// host's byte order.
Pack& Pack::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) data_.push_back(uint8_t(bits >> (8 * i)));
  return *this;
}

Pack& Pack::raw(const Bytes& b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}

Pack& Pack::zeros(size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}

// Ids longer than four characters are cut, so the result is four bytes in any case.
Pack& Pack::fourcc(const std::string& id) {
  for (size_t i = 0; i < 4; ++i) data_.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
  return *this;
}

// The pad byte is not counted in the size and depends on the real data, not on the override: three
// data bytes give a size of 3 and 12 bytes in total.
Bytes chunk(const std::string& id, const Bytes& data, std::optional<uint32_t> size) {
  Pack p;
  p.fourcc(id).u32(size ? *size : uint32_t(data.size())).raw(data);
  if (data.size() % 2 != 0) p.u8(0);
  return p;
}

namespace {

Bytes container(const std::string& id, const std::string& type, const std::vector<Bytes>& children,
                std::optional<uint32_t> size) {
  Bytes body = Pack().fourcc(type);
  // Children are joined without padding, so each must already be padded, as those from chunk()
  // are. Without children the size is 4, for the type alone.
  for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
  return chunk(id, body, size);
}

}  // namespace

Bytes list(const std::string& type, const std::vector<Bytes>& children, std::optional<uint32_t> size) {
  return container("LIST", type, children, size);
}

Bytes riff(const std::string& type, const std::vector<Bytes>& children, std::optional<uint32_t> size) {
  return container("RIFF", type, children, size);
}

// Clamping `n` keeps the end iterator inside the data; a larger `n` returns everything.
Bytes truncate(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes utf16(const std::u16string& text) {
  Pack p;
  for (char16_t unit : text) p.u16(uint16_t(unit));
  p.u16(0);
  return p;
}

// Text beyond `units` is cut, so the fields after it keep their offsets.
Bytes utf16Fixed(const std::u16string& text, size_t units) {
  Pack p;
  for (size_t i = 0; i < units; ++i) p.u16(i < text.size() ? uint16_t(text[i]) : 0);
  return p;
}

Bytes text8(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

Bytes unfo(const std::u16string& name) {
  return list("UNFO", {chunk("UNAM", utf16(name))});
}

Bytes reference(const ReferenceSpec& spec) {
  std::vector<Bytes> children;
  // `validData` is written only together with a class id; set alone, it has no effect.
  if (spec.classId) children.push_back(chunk("refh", Pack().raw(*spec.classId).u32(spec.validData)));
  if (spec.guid) children.push_back(chunk("guid", *spec.guid));
  if (spec.name) children.push_back(chunk("name", utf16(*spec.name)));
  if (spec.file) children.push_back(chunk("file", utf16(*spec.file)));
  if (spec.version)
    children.push_back(chunk("vers", Pack().u32(spec.version->first).u32(spec.version->second)));
  return list("DMRF", children);
}

std::vector<uint8_t> guidBytes(uint8_t seed) {
  std::vector<uint8_t> g(16);
  // Bytes wrap at 256: seed 0xF8 gives 0xF8 to 0xFF, then 0 to 7. Different seeds give different
  // GUIDs.
  for (int i = 0; i < 16; ++i) g[i] = uint8_t(i + seed);
  return g;
}

}  // namespace sonvek_kit
