#pragma once

// The demo's glyphs: the printable ASCII letters of a real typeface, drawn once into one sheet
// that every demo font samples, so the menus, the console and the subtitles are readable.
#include <skarda_kit/ztex_writer.h>

#include <array>
#include <cstdint>
#include <vector>

namespace demo {

struct GlyphSheet {
  // Cells of `cell` pixels, 16 to a row, from the space (code 32) to code 127.
  static constexpr std::uint32_t kCell    = 16;
  static constexpr std::uint32_t kColumns = 16;
  static constexpr std::uint32_t kRows    = 8;
  static constexpr std::uint32_t kFirst   = 32;
  static constexpr std::uint32_t kLast    = 127;

  std::uint32_t width  = kColumns * kCell;
  std::uint32_t height = kRows * kCell;
  // White, the letter's coverage in alpha.
  std::vector<skarda_kit::Rgba> pixels;
  // Each code's advance in cell pixels; zero outside the sheet.
  std::array<std::uint8_t, 256> advance{};
};

// Draws the sheet from the typeface file the build names; throws std::runtime_error when the file
// cannot be read or is no typeface.
GlyphSheet drawGlyphSheet();

}  // namespace demo
