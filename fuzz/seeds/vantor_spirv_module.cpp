// Seed corpus: every GLSL program of the test kit as glslc compiled it, and the hand-built sample
// module with and without its optional sections.
#include <vantor_kit/shaderfixtures.h>
#include <vantor_kit/spirv_builder.h>

#include <fstream>
#include <string>

namespace {

void write(const std::string& path, const uint32_t* words, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(words), std::streamsize(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  for (auto& f : vantor_kit::shaderFixtures()) write(dir + "/" + f.name, f.words, f.bytes);
  int n = 0;
  for (bool debug : {true, false})
    for (bool annotations : {true, false}) {
      const auto s = vantor_kit::spirvSample({.debug = debug, .annotations = annotations});
      write(dir + "/sample" + std::to_string(n++), s.words.data(), s.words.size() * sizeof(uint32_t));
    }
  return 0;
}
