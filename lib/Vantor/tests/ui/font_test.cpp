/*
 * Loads font faces from memory blocks and groups them into a Font. Damaged input is made from one
 * embedded face by cutting it, patching a field or flipping bits, and a refusal must arrive as a
 * std::system_error with UnableToLoadAsset. Whether two handles share one face is decided by
 * comparing the addresses behind them. The last test covers how Font assigns its four faces to the
 * bold and italic combinations and what a copy keeps.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/fontelement.h>
#include <Vantor/ui/truetypecheck.h>
#include <vantor_kit/fontdata.h>
#include <vantor_kit/truetypewriter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace Vantor {
// Hands out the address as const void* for identity checks only; it keeps nothing alive, so a
// handle must still hold the face when addresses are compared.
struct FontElementTestAccess {
  static const void* impl(const FontElement& f) { return f.ptr.get(); }
};
}  // namespace Vantor

using namespace Vantor;
using vantor_kit::Bytes;

namespace {

FontElement faceOf(const Bytes& b) {
  return FontElement(b.data(), b.size());
}

// False covers two outcomes, a face that loaded and an error with another code. Exceptions of
// other types pass through and fail the test.
bool refusedAsAsset(const Bytes& b) {
  try {
    faceOf(b);
  } catch (const std::system_error& e) {
    return e.code() == make_error_code(SystemErrc::UnableToLoadAsset);
  }
  return false;
}

TEST(FontElement, EmptyFacesAndTheBuiltInFaces) {
  EXPECT_TRUE(FontElement().isEmpty());
  EXPECT_TRUE(FontElement(nullptr).isEmpty());
  // Every empty face is the one shared empty face; copies of a face share it too.
  EXPECT_EQ(FontElementTestAccess::impl(FontElement()), FontElementTestAccess::impl(FontElement(nullptr)));
  // A default Font has no faces of its own, so even its bold slot yields the shared empty face.
  EXPECT_EQ(FontElementTestAccess::impl(Font().face(true, false)),
            FontElementTestAccess::impl(FontElement()));
  const FontElement one(AppFonts::Roboto_Bold_ttf.data, AppFonts::Roboto_Bold_ttf.len);
  const FontElement copy = one;
  EXPECT_EQ(FontElementTestAccess::impl(copy), FontElementTestAccess::impl(one));
  EXPECT_NE(FontElementTestAccess::impl(one), FontElementTestAccess::impl(FontElement()));

  for (const AppFonts* f : {&AppFonts::Roboto_Regular_ttf, &AppFonts::Roboto_Bold_ttf,
                            &AppFonts::Roboto_Italic_ttf, &AppFonts::Roboto_BoldItalic_ttf}) {
    ASSERT_NE(f->data, nullptr);
    EXPECT_GT(f->len, 10000u);
    EXPECT_FALSE(FontElement(f->data, f->len).isEmpty());
  }
  // Four distinct faces, not one file four times.
  EXPECT_NE(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Bold_ttf.data);
  EXPECT_NE(AppFonts::Roboto_Italic_ttf.len, AppFonts::Roboto_BoldItalic_ttf.len);
}

TEST(FontElement, TheBytesAreCopied) {
  Bytes copy       = vantor_kit::embeddedFace();
  FontElement face = faceOf(copy);
  // The caller's block may go at once; the face keeps its own bytes (the sanitizers watch the rest).
  copy.assign(copy.size(), 0);
  copy.clear();
  // clear() keeps the capacity and shrink_to_fit() is only a request to release it, so the zeroing
  // above still matters if the block stays allocated.
  copy.shrink_to_fit();
  FontElement again = face;
  EXPECT_FALSE(again.isEmpty());
}

TEST(FontElement, DataThatIsNotAUsableFaceIsRefused) {
  const Bytes face = vantor_kit::embeddedFace();
  const auto cmap  = vantor_kit::tableRecordOffset(face, "cmap");
  const auto head  = vantor_kit::tableRecordOffset(face, "head");
  const auto loca  = vantor_kit::tableRecordOffset(face, "loca");
  const auto hmtx  = vantor_kit::tableRecordOffset(face, "hmtx");
  // With an offset of 0 the patches below would hit the start of the file, and a refusal would say
  // nothing about the named table.
  ASSERT_NE(cmap, 0u);
  ASSERT_NE(head, 0u);
  ASSERT_NE(loca, 0u);
  ASSERT_NE(hmtx, 0u);

  struct Case {
    const char* what;
    Bytes bytes;
  };
  // A table record is 16 bytes: tag, checksum, offset at +8 and length at +12, so each patch
  // spoils one field. In the wrapping case, 0xFFFFFFF0 plus the 54 bytes of head is 38 in 32-bit
  // arithmetic, which a naive end check would accept as inside the file.
  const Case cases[] = {
      {"no bytes", Bytes{}},
      {"shorter than the header", vantor_kit::truncatedFace(11)},
      {"directory cut", vantor_kit::truncatedFace(20)},
      {"half the face", vantor_kit::truncatedFace(face.size() / 2)},
      {"last byte missing", vantor_kit::truncatedFace(face.size() - 1)},
      {"random bytes", vantor_kit::randomBytes(4096, 7)},
      {"a collection header",
       [] {
         Bytes b = vantor_kit::embeddedFace();
         // Only the leading tag changes; the tables behind it stay intact, so the refusal has to
         // come from the tag.
         b[0] = 't', b[1] = 't', b[2] = 'c', b[3] = 'f';
         return b;
       }()},
      {"CFF outlines",
       [] {
         Bytes b = vantor_kit::embeddedFace();
         b[0] = 'O', b[1] = 'T', b[2] = 'T', b[3] = 'O';
         return b;
       }()},
      {"table count past the data", vantor_kit::patchedFace(4, 0xFFFF0000u)},
      {"cmap past the end", vantor_kit::patchedFace(cmap + 8, 0x7FFFFFF0u)},
      {"cmap longer than the data", vantor_kit::patchedFace(cmap + 12, 0x7FFFFFF0u)},
      {"head offset wraps", vantor_kit::patchedFace(head + 8, 0xFFFFFFF0u)},
      {"head too short", vantor_kit::patchedFace(head + 12, 10)},
      {"loca too short for the glyphs", vantor_kit::patchedFace(loca + 12, 4)},
      {"hmtx too short for the metrics", vantor_kit::patchedFace(hmtx + 12, 4)},
      // The last two fields of hhea: the metric format and the count of long metrics.
      {"glyphs without long horizontal metrics", vantor_kit::patchedFace(vantor_kit::tableSpan(face, "hhea").offset + 32, 0)},
  };
  for (const auto& c : cases) EXPECT_TRUE(refusedAsAsset(c.bytes)) << c.what;
}

TEST(FontElement, TruncatedAndFlippedCopiesNeverCrash) {
  const Bytes face = vantor_kit::embeddedFace();
  // Every length in the directory region, then coarse steps through the whole face.
  for (std::size_t n = 0; n < 1024; ++n) EXPECT_TRUE(refusedAsAsset(vantor_kit::truncatedFace(n))) << n;
  // An odd step makes the cuts fall on different alignments (1024, 2021, 3018). The full size is
  // excluded because the whole face would load.
  for (std::size_t n = 1024; n < face.size(); n += 997)
    EXPECT_TRUE(refusedAsAsset(vantor_kit::truncatedFace(n))) << n;
  // Flips in the directory and the tables may or may not break the face; they must never crash.
  for (std::size_t at = 0; at < 400; ++at) {
    const Bytes b = vantor_kit::bitFlippedFace(at, unsigned(at * 5));
    // refusedAsAsset does not fit here, since it returns false both for a successful load, which
    // is allowed, and for a wrong error code, which is not.
    try {
      faceOf(b);
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), make_error_code(SystemErrc::UnableToLoadAsset));
    }
  }
}

TEST(Font, SlotsSizeAndSwitches) {
  const FontElement face(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
  const FontElement none;

  const Font empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.pixelSize(), 18.f);
  EXPECT_FALSE(empty.isBold());
  EXPECT_FALSE(empty.isItalic());

  // Each face goes to its slot [bold][italic]; any empty face makes the font empty.
  struct Case {
    int emptyArg;  // which of regular, bold, italic, boldItalic is empty
    bool bold, italic;
  };
  // The constructor takes regular, bold, italic, boldItalic. With argument 2 empty, only
  // face(false, true) may be empty and the other three must be filled, so swapped bold and italic
  // slots would be noticed.
  for (const Case c :
       {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    // Rebuilt for each case, so exactly one argument is empty at a time.
    const FontElement* args[4] = {&face, &face, &face, &face};
    args[c.emptyArg]           = &none;
    const Font f(*args[0], *args[1], *args[2], *args[3]);
    EXPECT_TRUE(f.isEmpty()) << c.emptyArg;
    EXPECT_EQ(f.pixelSize(), 18.f);
    for (bool b : {false, true})
      for (bool i : {false, true})
        EXPECT_EQ(f.face(b, i).isEmpty(), b == c.bold && i == c.italic) << c.emptyArg << b << i;
  }

  Font full(face, face, face, face);
  EXPECT_FALSE(full.isEmpty());
  full.setPixelSize(24.5f);
  full.setBold(true);
  full.setItalic(true);
  const Font copy = full;
  // 24.5 differs from the default 18 and is exact in binary, so plain equality works and a copy
  // that fell back to defaults would fail.
  EXPECT_EQ(copy.pixelSize(), 24.5f);
  EXPECT_TRUE(copy.isBold());
  EXPECT_TRUE(copy.isItalic());
  EXPECT_FALSE(copy.isEmpty());
}

}  // namespace
