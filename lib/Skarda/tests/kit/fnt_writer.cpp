/*
 * Collects the parts of a font file through chained setters and lays them out in build(), which
 * leaves the writer unchanged and so can be called again after further setters.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/fnt_writer.h>

namespace skarda_kit {
FntWriter& FntWriter::version_text(std::string_view text) {
  _m_version = std::string(text);
  return *this;
}
FntWriter& FntWriter::name(std::string_view name) {
  _m_name = std::string(name);
  return *this;
}
FntWriter& FntWriter::height(std::uint32_t height) {
  _m_height = height;
  return *this;
}
FntWriter& FntWriter::glyph(const FntGlyph& glyph) {
  _m_glyphs.push_back(glyph);
  return *this;
}
FntWriter& FntWriter::count(std::uint32_t count) {
  _m_count = count;
  return *this;
}
FntWriter& FntWriter::truncate(std::size_t size) {
  _m_truncate = size;
  return *this;
}

std::size_t FntWriter::arrays_offset() const {
  // The 1 is the name's line feed, the 8 the height and count: the defaults give 2 + 16 + 1 + 8 =
  // 27. It must change together with build().
  return _m_version.size() + _m_name.size() + 1 + 8;
}

std::vector<std::byte> FntWriter::build() const {
  ByteWriter w;
  w.text(_m_version).line(_m_name).u32(_m_height);
  w.u32(_m_count.value_or(static_cast<std::uint32_t>(_m_glyphs.size())));
  for (const auto& g : _m_glyphs) w.u8(g.width);
  // Corners are stored array after array, not glyph by glyph: two glyphs take 2 + 16 + 16 bytes.
  for (const auto& g : _m_glyphs) w.f32(g.left).f32(g.top);
  for (const auto& g : _m_glyphs) w.f32(g.right).f32(g.bottom);
  std::vector<std::byte> out = w.take();
  // Only shortens: a limit beyond the end adds no padding.
  if (out.size() > _m_truncate) out.resize(_m_truncate);
  return out;
}
}  // namespace skarda_kit
