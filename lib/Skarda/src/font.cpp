/*
 * Converts a bitmap font between memory and its file form: two text lines, version and name, then
 * binary height, glyph count and three per-glyph arrays. Loading collects everything in locals and
 * assigns the members last, while saving first rejects names that the reader could not restore.
 * Both must walk the arrays in the same order.
 */
#include <skarda/errors.h>
#include <skarda/font.h>

#include <string_view>
#include <utility>

namespace skarda {
Font::Font(std::string name, std::uint32_t height, std::vector<FontGlyph> glyphs)
    : name(std::move(name)), height(height), glyphs(std::move(glyphs)) {}

void Font::load(Read* r) {
  const std::string version = r->read_line(true);
  if (version != "1") throw ParserError("Font", "version mismatch: expected version 1, got " + version);

  // Whitespace must not be skipped after the name: the binary height follows at once, and a
  // leading byte of 0x0A would be swallowed as a line end.
  std::string new_name            = r->read_line(false);
  const std::uint32_t new_height  = r->read_uint();
  const std::uint32_t glyph_count = r->read_uint();
  const std::size_t left          = r->remaining();
  // Checked before the vector is allocated, so a damaged count such as 4000000000 in a small file
  // throws instead of requesting gigabytes.
  if (glyph_count > left) {
    throw ParserError("Font", "glyph count " + std::to_string(glyph_count) + " exceeds the " +
                                  std::to_string(left) + " bytes left");
  }

  // The three arrays lie one after the other: all widths, all top-left, all bottom-right corners.
  std::vector<FontGlyph> new_glyphs(glyph_count);
  for (auto& glyph : new_glyphs) glyph.width = r->read_ubyte();
  for (auto& glyph : new_glyphs) glyph.uv[0] = r->read_vec2();
  for (auto& glyph : new_glyphs) glyph.uv[1] = r->read_vec2();

  // Nothing above touches the members, so an exception from any read leaves the old font whole.
  name   = std::move(new_name);
  height = new_height;
  glyphs = std::move(new_glyphs);
}

void Font::save(Write* w) const {
  // The reader skips whitespace after the version line and ends the name at a line end or NUL.
  if (name.empty() || std::string_view(" \t\v\f").find(name.front()) != std::string_view::npos ||
      name.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
    throw Error("the font name \"" + name +
                "\" would not read back: it is empty, begins with whitespace or " +
                "holds a line end or a NUL");

  w->write_line("1");
  w->write_line(name);
  w->write_uint(height);
  w->write_uint(static_cast<std::uint32_t>(glyphs.size()));
  for (const auto& glyph : glyphs) w->write_ubyte(glyph.width);
  for (const auto& glyph : glyphs) w->write_vec2(glyph.uv[0]);
  for (const auto& glyph : glyphs) w->write_vec2(glyph.uv[1]);
}
}  // namespace skarda
