#pragma once

#include <Vantor/graphics/sprite.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace Vantor {

class TextureAtlas;

// One TrueType face. Copies share the face: its bytes and its glyph cache; the face dies with its
// last copy. An empty face holds no bytes. Glyphs are cached per pixel size for the life of the face,
// so a returned letter reference stays valid as long as any copy of the face lives.
class VANTOR_API FontElement {
 public:
  struct Metrics {
    int ascent  = 0;
    int descent = 0;  // negative below the baseline
  };

  // The measures of one glyph at one pixel size, in whole pixels.
  struct LetterGeometry {
    Size size;      // the bitmap box
    Point dpos;     // top-left of the box from the pen position on the baseline (y down)
    Point advance;  // x: horizontal advance; y: the face's line gap at this size
  };

  // A cached glyph; it starts with the three fields of LetterGeometry so it is read as one.
  struct Letter {
    Size size;
    Point dpos;
    Point advance;
    Sprite view;           // the glyph in an atlas; empty when none was made
    bool hasView = false;  // made with an atlas at hand
  };

  FontElement();
  FontElement(std::nullptr_t);
  // Load the whole file; a missing file throws std::system_error with SystemErrc::UnableToOpenFile,
  // a short read or bytes that are not a usable face SystemErrc::UnableToLoadAsset. A null path gives
  // an empty face of its own.
  explicit FontElement(const char* path);
  explicit FontElement(const std::string& path);
  explicit FontElement(const char16_t* path);
  explicit FontElement(const std::u16string& path);
  // Copies the bytes; the caller's block is not kept. Data that is not a usable face throws
  // std::system_error with SystemErrc::UnableToLoadAsset.
  FontElement(const void* data, std::size_t size);

  bool isEmpty() const;

  Metrics metrics(float size) const;
  const LetterGeometry& letterGeometry(char32_t ch, float size) const;
  const Letter& letter(char32_t ch, float size, TextureAtlas& atlas) const;
  // One line: (sum of advances, rise above the baseline plus the lowest bottom).
  Size textSize(const char* text, float size) const;
  // The pixel-size keys cached so far; each costs about half a megabyte for the life of the face, so
  // callers keep their sizes to a small set.
  std::size_t pixelSizeKeys() const;

  // The face that glyphs missing from a face are taken from: a "georgia.ttf" found in the user's and
  // the system's font folders, else the path set here (by default DejaVu Serif).
  static std::filesystem::path fallbackPath();
  static void setFallbackPath(const std::filesystem::path& path);
  // The font folders searched for the fallback face, in order.
  static std::filesystem::path findFontFile(const std::string& fileName);

  struct LetterTable;

 private:
  struct Impl;

  explicit FontElement(std::shared_ptr<Impl> impl);

  std::shared_ptr<Impl> ptr;

  static const std::shared_ptr<Impl>& emptyImpl();

  friend struct FontElementTestAccess;
};

static_assert(offsetof(FontElement::Letter, size) == offsetof(FontElement::LetterGeometry, size) &&
                  offsetof(FontElement::Letter, dpos) == offsetof(FontElement::LetterGeometry, dpos) &&
                  offsetof(FontElement::Letter, advance) == offsetof(FontElement::LetterGeometry, advance),
              "a letter is read as its geometry");

}  // namespace Vantor
