// Writes the first corpus of the text codec target: plain, multi-byte and broken text.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string seeds[] = {
      "Morrak",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xF4\x8F\xBF\xBF\xF4\x90\x80\x80",
      std::string("\xC0\x80\xE2\x82", 4),
      // UTF-16 units, little-endian: a pair, a lone high surrogate before a letter, a lone low one.
      std::string("\x3D\xD8\x00\xDE\x01\xD8\x61\x00\x01\xDC", 10),
  };
  int n = 0;
  for (const auto& s : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(s.data(), std::streamsize(s.size()));
    if (!out) return 1;
  }
  return 0;
}
