#include <skarda/errors.h>
#include <skarda/font.h>

#include <utility>

namespace skarda {
Font::Font(std::string name, std::uint32_t height, std::vector<FontGlyph> glyphs)
    : name(std::move(name)), height(height), glyphs(std::move(glyphs)) {}

void Font::load(Read* r) {
  const std::string version = r->read_line(true);
  if (version != "1") throw ParserError("Font", "version mismatch: expected version 1, got " + version);

  std::string new_name            = r->read_line(false);
  const std::uint32_t new_height  = r->read_uint();
  const std::uint32_t glyph_count = r->read_uint();
  const std::size_t left          = r->remaining();
  if (glyph_count > left) {
    throw ParserError("Font", "glyph count " + std::to_string(glyph_count) + " exceeds the " +
                                  std::to_string(left) + " bytes left");
  }

  // The three arrays lie one after the other: all widths, all top-left, all bottom-right corners.
  std::vector<FontGlyph> new_glyphs(glyph_count);
  for (auto& glyph : new_glyphs) glyph.width = r->read_ubyte();
  for (auto& glyph : new_glyphs) glyph.uv[0] = r->read_vec2();
  for (auto& glyph : new_glyphs) glyph.uv[1] = r->read_vec2();

  name   = std::move(new_name);
  height = new_height;
  glyphs = std::move(new_glyphs);
}
}  // namespace skarda
