// Writes the first corpus of the font face target: the built-in face whole, cut short at several
// lengths, with flipped bits in its directory, random bytes, and small written faces with squares,
// triangles and composite glyphs.
#include <vantor_kit/fontdata.h>
#include <vantor_kit/truetypewriter.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const vantor_kit::Bytes face         = vantor_kit::embeddedFace();
  std::vector<vantor_kit::Bytes> seeds = {face, vantor_kit::randomBytes(512, 1)};
  for (std::size_t n : {std::size_t(12), std::size_t(300), face.size() / 4, face.size() / 2, face.size() - 1})
    seeds.push_back(vantor_kit::truncatedFace(n));
  for (std::size_t at : {std::size_t(5), std::size_t(30), std::size_t(100), std::size_t(200)})
    seeds.push_back(vantor_kit::bitFlippedFace(at, 3));
  seeds.push_back(vantor_kit::writeTrueType(vantor_kit::smallTestFace()));
  vantor_kit::TrueTypeFace composite = vantor_kit::smallTestFace();
  composite.glyphs.push_back({U'\u20AC', 500, vantor_kit::TrueTypeGlyph::Empty, 0, 0, 0, 0,
                              vantor_kit::compositeGlyph({1, 3})});
  composite.glyphs.push_back({char32_t(0xFFFF), 500, vantor_kit::TrueTypeGlyph::Empty, 0, 0, 0, 0,
                              vantor_kit::compositeGlyph({10, 2})});
  seeds.push_back(vantor_kit::writeTrueType(composite));
  int n = 0;
  for (const auto& s : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    if (!out) return 1;
  }
  return 0;
}
